// The page's one unread counter, shared by the badge and the view that marks notices read.
import { notificationsApi } from './api';
import { createUnreadCounter } from './unread-counter';

export const unreadCounter = createUnreadCounter(() => notificationsApi.notifications(50));
