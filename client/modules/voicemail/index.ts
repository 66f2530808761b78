// What other parts of the client may use of this module, and its descriptor:
// the "Mailbox" entry with the number of new messages on its badge.
import type { ModuleDescriptor } from '../../core/frame/module-descriptor';
import { voicemailApi } from './api';
import { inboxBadge } from './inbox-badge';
import { NAV_LABEL } from './texts';

export { voicemailApi } from './api';
export type * from './api';

export const loadMailboxView = () => import('./MailboxView').then((m) => m.MailboxView);

export const voicemailModule: ModuleDescriptor = {
  name: 'voicemail',
  nav: [{ id: 'mail', label: NAV_LABEL, places: { rail: 8, tabs: 8, mobile: 7 } }],
  view: loadMailboxView,
  start() {
    inboxBadge.start(() => voicemailApi.vmMessages());
    return {
      badges: { mail: inboxBadge.count },
      live: { 'voicemail.new': () => inboxBadge.raise() },
      stop: () => inboxBadge.clear(),
    };
  },
};
