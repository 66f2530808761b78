// What other parts of the client may use of this module.
export { dictationApi } from './api';
export type * from './api';
