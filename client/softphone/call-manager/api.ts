// Ring groups and outgoing lines of the call manager.
import { apiRequest } from '../../core/api';

export interface RingGroups {
  groups?: unknown[];
  member_exts?: string[];
  /** "**" when absent. */
  pickup_code?: string;
}

export interface OutgoingLine {
  prefix: string;
  label: string;
}

export const callManagerApi = {
  myRingGroups: () => apiRequest<RingGroups>('/api/me/ring-groups'),
  lines: () => apiRequest<{ lines?: OutgoingLine[] }>('/api/calls/lines'),
};
