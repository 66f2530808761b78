// Cameras the service relays, and the door opener.
import { apiRequest, jsonBody, query, seg } from '../../core/api';

export interface CameraRecord {
  id: number | string;
  name?: string;
  /** Path segment of the camera's picture addresses. */
  access_token: string;
  has_stream?: boolean;
  offline?: boolean;
  linked_intercom_number?: string | null;
}

export const camerasApi = {
  cameras: () => apiRequest<{ items?: CameraRecord[] }>('/api/cameras'),
  /** `t` defeats picture caches. */
  cameraSnapshotUrl: (token: string, t: number | string = 0) => `/api/cameras/${seg(token)}/snapshot${query({ _t: String(t) })}`,
  cameraStreamUrl: (token: string, t: number | string = 0) => `/api/cameras/${seg(token)}/stream${query({ _t: String(t) })}`,
  intercomOpen: (number: string) => apiRequest('/api/calls/intercom-open', jsonBody('POST', { number })),
};
