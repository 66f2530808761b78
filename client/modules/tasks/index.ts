// What other parts of the client may use of this module.
export { tasksApi } from './api';
export type * from './api';
