// What other parts of the client may use of this module.
export { smartDevicesApi } from './api';
export type * from './api';
