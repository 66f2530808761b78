// What other parts of the client may use of this module, and its descriptor:
// the "Chat" entry with the unread total on its badge, shown until the
// service refuses the chat.
import type { ModuleDescriptor } from '../../core/frame/module-descriptor';
import { chatApi } from './api';
import { NAV_LABEL } from './texts';
import { chatUnread } from './unread-counter';

export { chatApi } from './api';
export type * from './api';
export { chatUnread } from './unread-counter';
export type { ChatUnreadCounter } from './unread-counter';

export const loadChatView = () => import('./ChatView').then((m) => m.ChatView);

export const chatModule: ModuleDescriptor = {
  name: 'chat',
  availability: 'until-refused',
  nav: [{ id: 'chat', label: NAV_LABEL, places: { rail: 2, tabs: 2, mobile: 3 } }],
  view: loadChatView,
  start() {
    chatUnread.start(() => chatApi.chatRpc<{ total?: number }>('get_unread_total'));
    return {
      badges: { chat: chatUnread.unread },
      available: chatUnread.available,
      live: { 'chat.message': () => chatUnread.refresh() },
      stop: () => chatUnread.stop(),
    };
  },
};
