// What other parts of the client may use of this module.
export { dictationApi } from './api';
export type * from './api';
export { DICTATE_LOAD_FAILED, loadDictate, type ORVDictateApi, type SessionOptions } from './loader';
