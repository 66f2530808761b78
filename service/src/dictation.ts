/**
 * Dictation: a recording made in the browser is turned into text, and a
 * dictated text can be tidied (punctuation, spelling). Both go through
 * `DictationEngine`; the stand-in shipped here has no speech recognition and
 * no language model, and its answers say so, so nobody takes them for real
 * results. Nothing is stored: the recording lives only for the request.
 */
import type { FastifyInstance, FastifyRequest } from 'fastify';
import { HttpError } from './context.ts';

export const DICTATION_MAX_BYTES = 25 * 1024 * 1024;
export const POLISH_MAX_CHARS = 20_000;
export const POLISH_MODELS = ['haiku', 'sonnet'] as const;
export type PolishModel = (typeof POLISH_MODELS)[number];

export const RECORDING_MISSING = 'Keine Aufnahme im Formularfeld „audio“.';
export const RECORDING_TOO_LARGE = 'Die Aufnahme ist zu groß (höchstens 25 MB).';
export const RECORDING_WRONG_TYPE = 'Die Aufnahme ist in keinem bekannten Tonformat (WebM, Ogg, MP4 oder WAV).';
export const LANGUAGE_UNKNOWN = 'Unbekannte Sprache.';
export const TEXT_MISSING = 'Kein Text zum Verbessern.';
export const TEXT_TOO_LONG = `Der Text ist zu lang (höchstens ${POLISH_MAX_CHARS} Zeichen).`;
export const MODEL_UNKNOWN = `Unbekanntes Modell (erlaubt: ${POLISH_MODELS.join(', ')}).`;

export interface Recording {
  bytes: Buffer;
  /** The container found in the bytes ("audio/webm", "audio/ogg", "audio/mp4", "audio/wav"). */
  mime: string;
  /** A language tag such as "de-DE". */
  lang: string;
}

/** A speech-to-text and text-improvement back-end. */
export interface DictationEngine {
  transcribe(recording: Recording): Promise<string>;
  polish(text: string, model: PolishModel): Promise<string>;
}

const ascii = (b: Buffer, from: number, to: number) => (b.length >= to ? b.toString('latin1', from, to) : '');

/** The container of a recording by its first bytes; null for anything else. */
export function recordingType(bytes: Buffer): string | null {
  if (bytes.length >= 4 && bytes.readUInt32BE(0) === 0x1a45dfa3) return 'audio/webm';
  if (ascii(bytes, 0, 4) === 'OggS') return 'audio/ogg';
  if (ascii(bytes, 4, 8) === 'ftyp') return 'audio/mp4';
  if (ascii(bytes, 0, 4) === 'RIFF' && ascii(bytes, 8, 12) === 'WAVE') return 'audio/wav';
  return null;
}

const STAND_IN_AI = '[Stand-in ohne KI] ';
const sizeText = (n: number) => (n < 1024 ? `${n} Bytes` : `${Math.round(n / 1024)} KB`);

/**
 * The stand-in. Its "improvement" is only what rules can do without a model
 * (spaces, capital letters at sentence starts, a closing full stop), and it
 * marks the text; a second pass does not stack the mark.
 */
export const standInDictation: DictationEngine = {
  async transcribe({ bytes, mime, lang }) {
    const kind = mime.replace('audio/', '').toUpperCase();
    return `[Stand-in ohne Spracherkennung] Aufnahme erhalten (${kind}, ${sizeText(bytes.length)}, Sprache ${lang}), aber nicht verschriftet: dieser Testdienst hat keine Spracherkennung angebunden.`;
  },
  async polish(text) {
    let body = text.startsWith(STAND_IN_AI) ? text.slice(STAND_IN_AI.length) : text;
    body = body.replace(/\s+/g, ' ').trim();
    body = body.replace(/(^|[.!?]\s+)(\p{Ll})/gu, (_m, lead: string, c: string) => lead + c.toUpperCase());
    if (!/[.!?…]$/.test(body)) body += '.';
    return STAND_IN_AI + body;
  },
};

const LANG = /^[a-z]{2,3}(?:-[A-Z]{2})?$/;

async function readRecording(request: FastifyRequest): Promise<{ bytes: Buffer | null; lang: string }> {
  let bytes: Buffer | null = null;
  let lang = '';
  try {
    for await (const part of request.parts({ limits: { fileSize: DICTATION_MAX_BYTES, files: 1, fields: 8, fieldSize: 256 } })) {
      if (part.type === 'field') {
        if (part.fieldname === 'lang' && typeof part.value === 'string') lang = part.value.trim();
      } else if (part.fieldname === 'audio') {
        bytes = await part.toBuffer();
      } else {
        part.file.resume();
      }
    }
  } catch (err) {
    const code = (err as { code?: string }).code;
    if (code === 'FST_REQ_FILE_TOO_LARGE') throw new HttpError(413, RECORDING_TOO_LARGE);
    if (code === 'FST_INVALID_MULTIPART_CONTENT_TYPE' || code === 'FST_FILES_LIMIT' || code === 'FST_FIELDS_LIMIT' || code === 'FST_PARTS_LIMIT') {
      throw new HttpError(400, RECORDING_MISSING);
    }
    throw err;
  }
  return { bytes, lang };
}

const POLISH_BODY = {
  type: 'object',
  required: ['text', 'model'],
  properties: { text: { type: 'string' }, model: { type: 'string' } },
} as const;

export function dictationRoutes(app: FastifyInstance, engine: DictationEngine = standInDictation): void {
  app.post('/api/dictate/transcribe', async (request) => {
    const { bytes, lang } = await readRecording(request);
    if (!bytes || bytes.length === 0) throw new HttpError(400, RECORDING_MISSING);
    const mime = recordingType(bytes);
    if (!mime) throw new HttpError(415, RECORDING_WRONG_TYPE);
    if (lang && !LANG.test(lang)) throw new HttpError(400, LANGUAGE_UNKNOWN);
    const text = await engine.transcribe({ bytes, mime, lang: lang || 'de-DE' });
    return { text: text.trim() };
  });

  app.post<{ Body: { text: string; model: string } }>('/api/dictate/polish', { schema: { body: POLISH_BODY } }, async (request) => {
    const { text, model } = request.body;
    if (!(POLISH_MODELS as readonly string[]).includes(model)) throw new HttpError(400, MODEL_UNKNOWN);
    if (!text.trim()) throw new HttpError(400, TEXT_MISSING);
    if (text.length > POLISH_MAX_CHARS) throw new HttpError(413, TEXT_TOO_LONG);
    return { text: (await engine.polish(text.trim(), model as PolishModel)).trim() };
  });
}
