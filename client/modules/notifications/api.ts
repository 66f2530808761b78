// The notice history and the push devices' channel switches.
import { apiRequest, jsonBody, query } from '../../core/api';

export interface NotificationRecord {
  id: number | string;
  title?: string;
  body?: string;
  level?: string;
  url?: string | null;
  created_at?: string;
  read_at?: string | null;
}

export type NotifyChannel = 'whatsapp' | 'chat';

export interface NotifyDeviceRecord {
  id: number | string;
  label?: string;
  notify_off?: NotifyChannel[];
}

export const notificationsApi = {
  notifications: (limit = 50) => apiRequest<{ notifications?: NotificationRecord[] }>(`/api/my/notifications${query({ limit })}`),
  notificationsRead: (ids: (number | string)[]) =>
    apiRequest('/api/my/notifications/read', jsonBody('POST', { ids: ids.map((id) => String(id)) })),
  notifyDevices: () => apiRequest<{ devices?: NotifyDeviceRecord[] }>('/api/my/notify-devices'),
  /** `off` is the full list of switched-off channels. */
  notifyDeviceSet: (id: number | string, off: NotifyChannel[]) =>
    apiRequest('/api/my/notify-devices', jsonBody('POST', { id: String(id), off })),
};
