// Voicemail messages and greetings.
import { apiRequest, formBody, jsonBody, seg } from '../../core/api';

export interface VoicemailMessage {
  folder: 'INBOX' | 'Old' | string;
  id: string;
  callerid?: string;
  origdate?: string;
  origtime?: string;
  duration?: string;
}

export interface GreetingRecord {
  id: number | string;
  title?: string;
  slot?: string;
  text?: string | null;
  is_active?: boolean;
  pushed_at?: string | null;
}

export interface NewGreeting {
  text: string;
  slot: string;
  title: string;
  activate: boolean;
}

const messagePath = (folder: string, id: string) => `/api/calls/voicemail-messages/${seg(folder)}/${seg(id)}`;

export const voicemailApi = {
  vmMessages: () => apiRequest<{ items?: VoicemailMessage[] }>('/api/calls/voicemail-messages'),
  vmMessageStreamUrl: (folder: string, id: string) => `${messagePath(folder, id)}/stream`,
  vmMessageDelete: (folder: string, id: string) => apiRequest(messagePath(folder, id), { method: 'DELETE' }),
  /** Into the heard folder. */
  vmMessageMove: (folder: string, id: string) => apiRequest(`${messagePath(folder, id)}/move`, { method: 'POST' }),
  vmList: () => apiRequest<{ greetings?: GreetingRecord[] }>('/api/voicemail/greetings'),
  vmCreate: (body: NewGreeting) => apiRequest('/api/voicemail/greeting', jsonBody('POST', body)),
  vmActivate: (id: number | string) => apiRequest(`/api/voicemail/greeting/${seg(id)}/activate`, { method: 'POST' }),
  vmAudioUrl: (id: number | string) => `/api/voicemail/greeting/${seg(id)}/audio`,
  vmUpload: (wav: Blob, { slot, title, activate }: { slot?: string; title?: string; activate?: boolean } = {}) =>
    apiRequest(
      '/api/voicemail/greetings/upload',
      formBody('POST', {
        audio: { blob: wav, name: 'greeting.wav' },
        slot: slot || undefined,
        title: title || undefined,
        activate: activate ? 'true' : undefined,
      }),
    ),
};
