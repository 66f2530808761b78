// What other parts of the client may use of this module.
export { chatApi } from './api';
export type * from './api';
