// What other parts of the client may use of this module, and its descriptor:
// the "Smart Home" entry for companies with the module "smartdevices".
import type { ModuleDescriptor } from '../../core/frame/module-descriptor';
import { NAV_LABEL } from './texts';

export { smartDevicesApi } from './api';
export type * from './api';

export const loadSmartHomeView = () => import('./SmartHomeView').then((m) => m.SmartHomeView);

export const smartHomeModule: ModuleDescriptor = {
  name: 'smart-home',
  gate: 'smartdevices',
  // After "Kameras": in the rail, the compact tabs and the mobile "Mehr" list; a sheet outside the full layout.
  nav: [{ id: 'sh', label: NAV_LABEL, places: { rail: 10, tabs: 10, more: 5 }, sheet: true }],
  view: loadSmartHomeView,
};
