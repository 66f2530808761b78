// Entry of the stand-alone script "/vendor/orv-dictate.js": installs the page
// global `ORVDictate`. A page that includes the script twice keeps the first
// instance, and with it a session that may be running.
import { createDictate } from './dictate';

// eslint-disable-next-line @typescript-eslint/no-explicit-any
const g = globalThis as any;
if (!g.ORVDictate) g.ORVDictate = createDictate(g);
