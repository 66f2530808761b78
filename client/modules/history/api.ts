// The call history: interactions, recordings, transcripts and AI notes.
import { apiRequest, formBody, jsonBody, query, seg } from '../../core/api';

export interface InteractionRecord {
  id: number;
  direction?: 'in' | 'out';
  missed?: boolean;
  started_at?: string;
  ended_at?: string | null;
  duration_sec?: number | null;
  disposition?: string | null;
  contact_id?: number | null;
  contact_name?: string | null;
  phone_e164?: string | null;
  line_name?: string | null;
  answered_by_ext?: string | null;
  answered_by_name?: string | null;
  source_ext?: string | null;
  dest_ext?: string | null;
  voicemail_at?: string | null;
  voicemail_box?: string | null;
  door_shots?: number | null;
  recording_path?: string | null;
  recording_url?: string | null;
  transcript?: string | null;
  summary?: string | null;
}

export interface InteractionPage {
  interactions?: InteractionRecord[];
  next_cursor?: { started_at: string; id: number } | null;
  has_more?: boolean;
}

export interface InteractionQuery {
  limit?: number;
  before_ts?: string;
  before_id?: number | string;
  q?: string;
  /** "all" is the service's default and is not sent. */
  scope?: 'mine' | 'all' | string;
  contact_id?: number | string;
}

export interface NewInteraction {
  direction: 'in' | 'out';
  phone: string;
  started_at: string;
  duration_sec: number;
  interaction_uuid: string;
}

export interface AiNoteResult {
  summary?: string;
  transcript?: string;
  action_items?: unknown[];
  actionItems?: unknown[];
  ai_meta?: Record<string, unknown>;
}

function note(id: number | string) {
  return apiRequest<AiNoteResult>(`/api/interactions/${seg(id)}/note`, { method: 'POST' });
}

export const historyApi = {
  /** A bare number is the page size. */
  interactions: (options: number | InteractionQuery = {}) => {
    const o = typeof options === 'number' ? { limit: options } : options;
    return apiRequest<InteractionPage>(
      `/api/interactions${query({
        limit: o.limit ?? 50,
        before_ts: o.before_ts,
        before_id: o.before_id,
        q: o.q,
        scope: o.scope === 'all' ? undefined : o.scope,
        contact_id: o.contact_id,
      })}`,
    );
  },
  createInteraction: (body: NewInteraction) => apiRequest<{ id: number }>('/api/interactions', jsonBody('POST', body)),
  uploadRecording: (uuid: string, wav: Blob) =>
    apiRequest('/api/recordings', formBody('POST', { interaction_uuid: uuid, audio: { blob: wav, name: `${uuid}.wav` } })),
  note,
  summarizeInteraction: note,
  transcribe: (id: number | string) =>
    apiRequest<{ transcript?: string; text?: string }>(`/api/interactions/${seg(id)}/transcribe`, { method: 'POST' }),
  toBrenna: (id: number | string) =>
    apiRequest<{ available?: boolean; status?: number }>(`/api/interactions/${seg(id)}/to-brenna`, { method: 'POST' }),
  recordingUrl: (id: number | string) => `/api/interactions/${seg(id)}/recording`,
  /** n counts from 1. */
  doorShotUrl: (id: number | string, n: number) => `/api/interactions/${seg(id)}/doorshot/${seg(n)}`,
};
