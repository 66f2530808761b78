// Bundles the calendar widget (widget/orvocal.ts with FullCalendar) into
// dist/orvocal.js, one script for browsers that defines the page global
// OrvoCal; the service delivers it as /api/calendar/orvocal.js. The host's
// web view is Chromium 102, hence the syntax target.
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'esbuild';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
export const WIDGET_OUT = path.join(root, 'dist', 'orvocal.js');

export async function buildWidget(outfile = WIDGET_OUT) {
  await build({
    entryPoints: [path.join(root, 'widget', 'orvocal.ts')],
    outfile,
    bundle: true,
    platform: 'browser',
    format: 'iife',
    target: 'chrome100',
    minify: true,
    legalComments: 'eof',
    logLevel: 'warning',
  });
  return outfile;
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) await buildWidget();
