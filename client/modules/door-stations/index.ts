// What other parts of the client may use of this module.
export { doorStationsApi } from './api';
export type * from './api';
