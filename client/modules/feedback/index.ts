// What other parts of the client may use of this module.
export { feedbackApi } from './api';
export type * from './api';
