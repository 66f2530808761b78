// What other parts of the client may use of this module, and its descriptor:
// the "Besprechungen" entry for companies with the module "meetings".
import type { ModuleDescriptor } from '../../core/frame/module-descriptor';
import { shellLink } from './shell-recorder';
import { NAV_LABEL } from './texts';

export { meetingsApi } from './api';
export type * from './api';

export const loadMeetingsView = () => import('./MeetingsView').then((m) => m.MeetingsView);

export const meetingsModule: ModuleDescriptor = {
  name: 'meetings',
  gate: 'meetings',
  // After "Aufgaben" in the rail and the compact tabs; in the mobile layout under "Mehr", before "Kameras".
  nav: [{ id: 'bespr', label: NAV_LABEL, places: { rail: 5, tabs: 5, more: 3 } }],
  view: loadMeetingsView,
  start() {
    // The shell's recorder reports failures even while the view is closed.
    shellLink.attach();
    return {};
  },
};
