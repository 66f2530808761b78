// The building's devices that the company's hub connects.
import { apiRequest, jsonBody, seg } from '../../core/api';

export type SmartCommand =
  | { action: 'on' | 'off' | 'open' | 'close' | 'stop' }
  | { capKey: 'light' | 'cover' | 'climate' | 'climate_mode'; value: unknown }
  | { preset_key: string }
  | Record<string, never>;

export interface SmartBoard {
  rooms?: { id: number | string; name?: string; sort_order?: number; devices?: Record<string, unknown>[] }[];
  unassigned?: Record<string, unknown>[];
  sources?: { id: number | string; label?: string; status?: string }[];
}

export const smartDevicesApi = {
  smartBoard: () => apiRequest<SmartBoard>('/api/smartdevices/board'),
  smartStates: () => apiRequest<{ states?: Record<string, { state?: unknown }> }>('/api/smartdevices/states'),
  smartAction: (id: number | string, command: SmartCommand = {}) =>
    apiRequest(`/api/smartdevices/${seg(id)}/action`, jsonBody('POST', command)),
};
