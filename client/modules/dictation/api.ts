// Server-side transcription and text improvement for dictation.
import { apiRequest, formBody, jsonBody } from '../../core/api';

export const dictationApi = {
  /** The file is named "diktat.webm" whatever the recording's type. */
  transcribeDictation: (audio: Blob, lang?: string | null) =>
    apiRequest<{ text?: string }>('/api/dictate/transcribe', formBody('POST', { audio: { blob: audio, name: 'diktat.webm' }, lang: lang ?? '' })),
  polishDictation: (text: string, model: string) => apiRequest<{ text?: string }>('/api/dictate/polish', jsonBody('POST', { text, model })),
};
