// Recorded meetings, their consents and what the service makes of them.
import { apiRequest, formBody, jsonBody, query, seg } from '../../core/api';

export interface MeetingParticipant {
  name: string;
  email?: string;
  phone_e164?: string;
  contact_id?: number;
  quelle?: 'kollege' | 'kontakt';
}

export interface MeetingRecord {
  id: number | string;
  titel?: string;
  started_at?: string;
  duration_sec?: number;
  status?: 'neu' | 'transkribiert' | 'fertig' | 'fehler' | string;
  aufgaben?: unknown[] | number;
  summary?: string;
  transcript?: string;
  speakers?: { label: string; name: string }[];
  teilnehmer?: { id: number | string; name: string }[];
  einwilligungen?: { name: string; art?: string; granted_at?: string; text_version?: string }[];
  action_items?: { title: string; owner?: string; due?: string }[];
  audio_deleted_at?: string | null;
  ai_meta?: Record<string, unknown>;
}

export interface ConsentState {
  qr?: string;
  url?: string;
  version?: string;
  teilnehmer?: MeetingRecord['teilnehmer'];
  einwilligungen?: MeetingRecord['einwilligungen'];
}

const meetingPath = (id: number | string) => `/api/meetings/${seg(id)}`;
/** `{index}` for one entry, `{}` for all of them. */
const indexBody = (index?: number) => jsonBody('POST', index === undefined ? {} : { index });

export const meetingsApi = {
  meetings: (limit = 50) => apiRequest<{ meetings?: MeetingRecord[] }>(`/api/meetings${query({ limit })}`),
  meeting: (id: number | string) => apiRequest<MeetingRecord>(meetingPath(id)),
  /** The user has confirmed that everyone present agreed to the recording. */
  meetingCreate: (titel: string, startedAt: string, teilnehmer: MeetingParticipant[]) =>
    apiRequest<{ id: number | string }>(
      '/api/meetings',
      jsonBody('POST', { titel, started_at: startedAt, einwilligung_bestaetigt: true, teilnehmer }),
    ),
  meetingTeilnehmerAdd: (id: number | string, participant: MeetingParticipant) =>
    apiRequest<ConsentState>(`${meetingPath(id)}/teilnehmer`, jsonBody('POST', participant)),
  meetingTeilnehmerDel: (id: number | string, participantId: number | string) =>
    apiRequest(`${meetingPath(id)}/teilnehmer/${seg(participantId)}`, { method: 'DELETE' }),
  meetingEinwilligung: (id: number | string) => apiRequest<ConsentState>(`${meetingPath(id)}/einwilligung`),
  meetingEinwilligungMuendlich: (id: number | string, body: { participant_id: number | string }) =>
    apiRequest<ConsentState>(`${meetingPath(id)}/einwilligung`, jsonBody('POST', body)),
  meetingAudio: (id: number | string, blob: Blob, name = 'besprechung.webm') =>
    apiRequest(`${meetingPath(id)}/audio`, formBody('POST', { audio: { blob, name } })),
  meetingPatch: (id: number | string, body: { titel?: string; speakers?: { label: string; name: string }[] }) =>
    apiRequest<MeetingRecord>(meetingPath(id), jsonBody('PATCH', body)),
  meetingSummarize: (id: number | string) => apiRequest<MeetingRecord>(`${meetingPath(id)}/summarize`, jsonBody('POST', {})),
  meetingToPostkorb: (id: number | string, index?: number) =>
    apiRequest<{ indizes?: number[] }>(`${meetingPath(id)}/to-postkorb`, indexBody(index)),
  meetingToCalendar: (id: number | string, index?: number) => apiRequest(`${meetingPath(id)}/to-calendar`, indexBody(index)),
  meetingDelete: (id: number | string) => apiRequest(meetingPath(id), { method: 'DELETE' }),
  meetingStimmprobe: (id: number | string, n: number) => `${meetingPath(id)}/stimmprobe/${seg(n)}`,
};
