// What other parts of the client may use of this module, and its descriptor:
// the "Diktat" entry, last in the rail and in the mobile "Mehr" list after the
// team panel. Every company has it: the page needs nothing from the service
// until someone asks for a transcript or an improvement.
import type { ModuleDescriptor } from '../../core/frame/module-descriptor';
import { NAV_LABEL } from './texts';

export const dictationModule: ModuleDescriptor = {
  name: 'dictation',
  nav: [{ id: 'v2c', label: NAV_LABEL, places: { rail: 11, more: 2 } }],
  view: () => import('./DictationView').then((m) => m.DictationView),
};

export { dictationApi } from './api';
export type * from './api';
export { DICTATE_LOAD_FAILED, loadDictate, type ORVDictateApi, type SessionOptions } from './loader';
