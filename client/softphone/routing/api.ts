// Reachability: do-not-disturb, ringing along, forwarding, caller id, ring
// time, busy-on-busy, ring-group log-ins, block list, recording policy.
import { apiRequest, jsonBody, query, seg } from '../../core/api';

export type ForwardType = 'always' | 'busy' | 'noanswer';

export interface Enabled {
  enabled?: boolean;
}

export interface MobileRing extends Enabled {
  configured?: boolean;
  mobile_masked?: string | null;
}

export interface ClipState {
  /** E.164 number, "anonymous", or null for the line's standard number. */
  clip: string | null;
}

export interface ForwardTarget {
  number: string;
  label?: string;
  kind?: 'operator' | 'extension' | 'ring_group' | 'queue' | 'announcement' | 'ai_secretariat' | string;
}

export interface GroupLogin {
  number: string;
  name?: string;
  logged_in?: boolean;
}

export interface RingTime {
  seconds: number | null;
  default_seconds?: number;
  min?: number;
  max?: number;
}

export interface PresentableNumber {
  e164: string;
  label?: string;
  description?: string;
}

export interface BlockEntry {
  id: number | string;
  number?: string;
  label?: string;
}

export interface RecordingPolicy {
  mode?: 'all' | 'inbound' | 'outbound' | string;
  announce?: boolean;
}

const enabledSwitch = (path: string) => ({
  get: () => apiRequest<Enabled>(path),
  set: (enabled: boolean) => apiRequest(path, jsonBody('POST', { enabled })),
});

const dnd = enabledSwitch('/api/calls/dnd');
const parallel = enabledSwitch('/api/calls/parallel');
const voicemailToggle = enabledSwitch('/api/calls/voicemail-toggle');

export const callRoutingApi = {
  dndGet: dnd.get,
  dndSet: dnd.set,
  prGet: parallel.get,
  prSet: parallel.set,
  mobRingGet: () => apiRequest<MobileRing>('/api/calls/mobile-ring'),
  mobRingSet: (enabled: boolean) => apiRequest('/api/calls/mobile-ring', jsonBody('POST', { enabled })),
  vmToggleGet: voicemailToggle.get,
  vmToggleSet: voicemailToggle.set,
  bobGet: () => apiRequest<Enabled>('/api/calls/bob'),
  bobSet: (on: boolean) => apiRequest('/api/calls/bob', on ? jsonBody('POST', { enabled: true }) : { method: 'DELETE' }),
  groupLogins: () => apiRequest<{ groups?: GroupLogin[] }>('/api/calls/group-logins'),
  groupLoginSet: (group: string, enabled: boolean) => apiRequest('/api/calls/group-login', jsonBody('POST', { group, enabled })),
  recordingPolicy: () => apiRequest<RecordingPolicy>('/api/calls/recording-policy'),
  myNumbers: () => apiRequest<{ numbers?: PresentableNumber[] }>('/api/calls/numbers'),
  clipGet: () => apiRequest<ClipState>('/api/calls/clip'),
  clipSet: (clip: string) => apiRequest('/api/calls/clip', jsonBody('POST', { clip })),
  clipClear: () => apiRequest('/api/calls/clip', { method: 'DELETE' }),
  fwdGet: (type: ForwardType = 'always') => apiRequest<{ target?: string | null }>(`/api/calls/forward${query({ type })}`),
  fwdSet: (target: string, type: ForwardType = 'always') => apiRequest('/api/calls/forward', jsonBody('POST', { target, type })),
  fwdClear: (type: ForwardType = 'always') => apiRequest(`/api/calls/forward${query({ type })}`, { method: 'DELETE' }),
  fwdTargets: () => apiRequest<{ targets?: ForwardTarget[] }>('/api/calls/forward-targets'),
  ringtimeGet: () => apiRequest<RingTime>('/api/calls/ringtime'),
  ringtimeSet: (seconds: number) => apiRequest('/api/calls/ringtime', jsonBody('POST', { seconds })),
  ringtimeClear: () => apiRequest('/api/calls/ringtime', { method: 'DELETE' }),
  blocklistFor: (number: string) =>
    apiRequest<{ blocked?: boolean; entry?: BlockEntry | null }>(`/api/calls/blocklist${query({ number })}`),
  /** `label` only when it says more than the number. */
  blocklistAdd: (number: string, label?: string) =>
    apiRequest<{ item?: BlockEntry }>('/api/calls/blocklist', jsonBody('POST', label ? { number, label } : { number })),
  blocklistRemove: (id: number | string) => apiRequest(`/api/calls/blocklist/${seg(id)}`, { method: 'DELETE' }),
};
