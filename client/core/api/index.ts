// The service's request layer and the session operations. Feature operations
// live with the part of the client that owns them (modules/<name>/api.ts,
// softphone/<part>/api.ts, core/presence/api.ts) and are built on these.
export { API_BASE, ApiError, apiRequest, authRequest, formBody, jsonBody, query, seg } from './request';
export type { ApiInit, AuthInit, Json, QueryValue } from './request';
export { authApi, sessionApi } from './session';
export type * from './session';
