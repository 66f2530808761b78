// What other parts of the client may use of this module, and its descriptor:
// the "Meldungen" entry with the number of unread notices on its badge, and
// the push devices' switches in the settings' "Mitteilungen".
import type { ModuleDescriptor } from '../../core/frame/module-descriptor';
import { unreadCounter } from './counter';
import { NAV_LABEL } from './texts';

export { notificationsApi } from './api';
export type * from './api';
export { unreadCounter } from './counter';
export type { NotificationUnreadCounter } from './unread-counter';

export const loadNotificationsView = () => import('./NotificationsView').then((m) => m.NotificationsView);

export const notificationsModule: ModuleDescriptor = {
  name: 'notifications',
  gate: 'alerts',
  nav: [{ id: 'meld', label: NAV_LABEL, places: { rail: 6, tabs: 6, mobile: 6 } }],
  view: loadNotificationsView,
  settings: [{ rubric: 'mitteilungen', order: 50, mobile: 400, section: () => import('./DeviceSwitchesSection').then((m) => m.DeviceSwitchesSection) }],
  start() {
    const stop = unreadCounter.start();
    return { badges: { meld: unreadCounter.unread }, live: { 'notification.new': () => void unreadCounter.refresh() }, stop };
  },
};
