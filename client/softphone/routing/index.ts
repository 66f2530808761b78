// What other parts of the client may use of this part of the softphone.
export { callRoutingApi } from './api';
export type * from './api';
