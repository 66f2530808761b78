// What other parts of the client may use of this module.
export { camerasApi } from './api';
export type * from './api';
