// Own presence and the colleague list.
import { apiRequest, jsonBody } from '../api';

/** One entry of GET /api/colleagues. */
export interface ColleagueRecord {
  id: number | string;
  ext: string;
  display_extension?: string | null;
  name: string;
  foto?: string | null;
  photo?: string | null;
}

/** The service's presence values. */
export type ServicePresence = 'free' | 'busy' | 'away' | 'offline';

export const presenceApi = {
  setMyPresence: (state: ServicePresence | string) => apiRequest('/api/me/presence', jsonBody('POST', { state })),
  colleagues: () => apiRequest<ColleagueRecord[]>('/api/colleagues'),
};
