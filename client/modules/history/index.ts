// What other parts of the client may use of this module.
export { historyApi } from './api';
export type * from './api';
