// What other parts of the client may use of this module.
export { contactsApi } from './api';
export type * from './api';
