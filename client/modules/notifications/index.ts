// What other parts of the client may use of this module.
export { notificationsApi } from './api';
export type * from './api';
