// The one `api` object: every service operation, each file owned by the part
// of the client that uses it. Modules add behaviour, not endpoints.
import { callManagerApi } from './call-manager';
import { callRoutingApi } from './call-routing';
import { calendarTasksApi } from './calendar-tasks';
import { camerasApi } from './cameras';
import { chatApi } from './chat';
import { contactsApi } from './contacts';
import { dictationApi } from './dictation';
import { doorStationsApi } from './door-stations';
import { feedbackApi } from './feedback';
import { historyApi } from './history';
import { meetingsApi } from './meetings';
import { notificationsApi } from './notifications';
import { presenceApi } from './presence';
import { sessionApi } from './session';
import { smartDevicesApi } from './smart-devices';
import { voicemailApi } from './voicemail';

export const api = {
  ...sessionApi,
  ...presenceApi,
  ...callManagerApi,
  ...callRoutingApi,
  ...contactsApi,
  ...historyApi,
  ...camerasApi,
  ...doorStationsApi,
  ...chatApi,
  ...meetingsApi,
  ...voicemailApi,
  ...calendarTasksApi,
  ...notificationsApi,
  ...smartDevicesApi,
  ...feedbackApi,
  ...dictationApi,
};

export type Api = typeof api;

export { ApiError, apiRequest, authRequest } from './request';
export { authApi } from './session';
export type * from './session';
export type * from './presence';
export type * from './call-manager';
export type * from './call-routing';
export type * from './contacts';
export type * from './history';
export type * from './cameras';
export type * from './door-stations';
export type * from './chat';
export type * from './meetings';
export type * from './voicemail';
export type * from './calendar-tasks';
export type * from './notifications';
export type * from './smart-devices';
export type * from './feedback';
export type * from './dictation';
