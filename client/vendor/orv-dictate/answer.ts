// What a transcription endpoint answers, read the ways such services write it.

export type ServerResult = { text: string } | { code: 'server' | 'no-speech' };

const textOf = (v: unknown): string => (typeof v === 'string' ? v.trim() : '');

/** `{text}` or `{data: {text}}` give the text; `{error}` or a non-empty `{errors}` say the server failed; anything else heard nothing. */
export function readServerAnswer(body: unknown): ServerResult {
  const b = body && typeof body === 'object' ? (body as Record<string, unknown>) : {};
  const data = b['data'] && typeof b['data'] === 'object' ? (b['data'] as Record<string, unknown>) : {};
  const text = textOf(b['text']) || textOf(data['text']);
  if (text) return { text };
  const errors = b['errors'];
  if (b['error'] || (Array.isArray(errors) && errors.length > 0)) return { code: 'server' };
  return { code: 'no-speech' };
}

/** The file name the upload gets, from the recording's type. */
export function uploadName(type: string): string {
  if (type.includes('mp4')) return 'diktat.m4a';
  if (type.includes('ogg')) return 'diktat.ogg';
  return 'diktat.webm';
}
