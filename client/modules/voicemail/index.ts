// What other parts of the client may use of this module.
export { voicemailApi } from './api';
export type * from './api';
