// What other parts of the client may use of this module.
export { meetingsApi } from './api';
export type * from './api';
