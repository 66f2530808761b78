// What other parts of the client may use of this module.
export { calendarApi } from './api';
export type * from './api';
