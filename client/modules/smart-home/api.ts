// The building's devices that the company's hub connects.
import { apiRequest, jsonBody, seg } from '../../core/api';

export type SmartCommand =
  | { action: 'on' | 'off' | 'open' | 'close' | 'stop' }
  | { capKey: 'light' | 'cover' | 'climate' | 'climate_mode'; value: unknown }
  | { preset_key: string }
  | Record<string, never>;

export interface SmartCapability {
  type?: string;
  uiComponent?: string;
  setable?: boolean;
}

/** What the hub reports of a device; every part may be missing. */
export interface SmartDeviceState {
  switch?: { on?: boolean; brightness?: number | null };
  cover?: { state?: string | null; position?: number | null };
  climate?: { mode?: string | null; current?: number | null; target?: number | null };
  binary?: { on?: boolean };
  sensor?: { value?: unknown; unit?: string | null };
}

export interface SmartDeviceRecord {
  id: number | string;
  name?: string;
  device_class?: string | null;
  object_type?: string | null;
  capabilities?: SmartCapability[] | null;
  state?: SmartDeviceState | null;
  source_id?: number | string | null;
  adapter?: string | null;
  /** Gates: their presets. */
  actions?: { key: string; label?: string | null }[] | null;
}

export interface SmartSource {
  id: number | string;
  label?: string | null;
  status?: string | null;
}

export interface SmartBoard {
  rooms?: { id: number | string; name?: string; sort_order?: number | null; devices?: SmartDeviceRecord[] }[];
  unassigned?: SmartDeviceRecord[];
  sources?: SmartSource[];
}

export const smartDevicesApi = {
  smartBoard: () => apiRequest<SmartBoard>('/api/smartdevices/board'),
  smartStates: () => apiRequest<{ states?: Record<string, { state?: SmartDeviceState | null }> }>('/api/smartdevices/states'),
  smartAction: (id: number | string, command: SmartCommand = {}) =>
    apiRequest(`/api/smartdevices/${seg(id)}/action`, jsonBody('POST', command)),
};
