/**
 * Transcripts and AI call notes of interactions, and the hand-over to the
 * Brenna job system. Speech and summary engines sit behind `NoteEngine`; the
 * one shipped with the stand-in has no model and says so in every text it
 * gives, so nobody mistakes its answers for a real transcript.
 */
import fs from 'node:fs';
import path from 'node:path';
import type { FastifyInstance } from 'fastify';
import { HttpError, type Context } from './context.ts';
import {
  INTERACTION_NOT_FOUND,
  recordFor,
  viewerOf,
  type InteractionRow,
  type InteractionStore,
  type StoredNote,
  type Viewer,
} from './interactions.ts';
import { NO_RECORDING, readWav } from './recordings.ts';

export interface CallFacts {
  direction: 'in' | 'out';
  phone: string | null;
  durationSec: number | null;
}

/** What is known of a recorded meeting besides its sound. */
export interface MeetingFacts {
  titel: string;
  /** As the recording client sent it (ISO time). */
  startedAt: string;
  /** Who recorded it. */
  recordedBy: string;
  teilnehmer: string[];
  /** Participants whose consent is on file. */
  eingewilligt: string[];
}

/** A meeting's recording as stored: its bytes, the type they were checked to be, and its length when the container tells. */
export interface MeetingAudio {
  bytes: Buffer;
  mime: string;
  seconds: number | null;
}

/** A meeting's protocol as a back-end writes it (the record's `summary`, `action_items` and part of `ai_meta`). */
export interface MeetingProtocol {
  summary: string;
  action_items: { title: string; owner: string | null; due: string | null }[];
  privat: boolean;
  beschluesse: string[];
  offene_fragen: string[];
  termine: { title: string; start: string; location: string | null }[];
  /** Names mentioned in the talk. */
  teilnehmer: string[];
}

/**
 * A speech and summary back-end. Meetings need the two meeting operations;
 * a back-end without them serves call notes only.
 */
export interface NoteEngine {
  transcribe(audio: { wav: Buffer; sampleRate: number; seconds: number }, call: CallFacts): Promise<string>;
  summarize(transcript: string, call: CallFacts): Promise<StoredNote>;
  /** A transcript with one utterance per line: "[m:ss] <speaker label>: <text>". */
  transcribeMeeting?(audio: MeetingAudio, meeting: MeetingFacts): Promise<string>;
  summarizeMeeting?(transcript: string, meeting: MeetingFacts): Promise<MeetingProtocol>;
}

const clock = (s: number) => `${Math.floor(s / 60)}:${String(Math.round(s % 60)).padStart(2, '0')}`;

/** Loudness of 16-bit samples, in dB below full scale. */
export function levelDb(wav: Buffer, offset: number, bytes: number): number {
  let sum = 0;
  const n = Math.floor(bytes / 2);
  for (let i = 0; i < n; i++) {
    const v = wav.readInt16LE(offset + i * 2) / 32768;
    sum += v * v;
  }
  return n === 0 ? -Infinity : 10 * Math.log10(sum / n || 1e-12);
}

/** The stand-in: no speech recognition, no language model; it reports what it can measure. */
export const standInEngine: NoteEngine = {
  async transcribe({ wav, seconds }) {
    const info = readWav(wav);
    const db = info ? levelDb(wav, info.dataOffset, info.dataBytes) : -Infinity;
    const level = db < -50 ? 'nahezu still' : `Pegel ${Math.round(db)} dBFS`;
    return `[Stand-in ohne Spracherkennung] Die Aufnahme (${clock(seconds)} min, ${level}) wurde gespeichert, aber nicht verschriftet: dieser Testdienst hat keine Spracherkennung angebunden.`;
  },
  async summarize(transcript, call) {
    const who = call.phone ? ` mit ${call.phone}` : '';
    return {
      summary: `[Stand-in ohne KI] ${call.direction === 'out' ? 'Abgehendes' : 'Eingehendes'} Gespräch${who}${
        call.durationSec ? ` (${clock(call.durationSec)} min)` : ''
      }. Dieser Testdienst hat kein Sprachmodell angebunden; die Notiz fasst nichts zusammen.`,
      transcript,
      action_items: [],
      ai_meta: {
        is_business: true,
        category: null,
        callback_required: false,
        outcome: 'Keine Auswertung (Stand-in ohne KI)',
        appointments: [],
      },
    };
  },
};

export interface NotesOptions {
  engine?: NoteEngine;
  /** Where "to-brenna" hands calls over (a demo job system); without one it answers `available: false`. */
  brennaUrl?: string | null;
}

const ID_PARAMS = {
  type: 'object',
  required: ['id'],
  properties: { id: { type: 'integer', minimum: 1 } },
} as const;

export function noteRoutes(app: FastifyInstance, ctx: Context, store: InteractionStore, recordingsDir: string, options: NotesOptions = {}): void {
  const engine = options.engine ?? standInEngine;
  // The call as the asking user sees it: a hidden caller stays hidden in the note too.
  const facts = (r: InteractionRow, viewer: Viewer): CallFacts => {
    const seen = recordFor(r, viewer);
    return { direction: seen.direction as 'in' | 'out', phone: (seen.phone_e164 as string | null) || null, durationSec: r.duration_sec };
  };
  const rowOf = (tenantId: number, id: number) => {
    const row = store.row(tenantId, id);
    if (!row) throw new HttpError(404, INTERACTION_NOT_FOUND);
    return row;
  };

  const transcriptOf = async (row: InteractionRow, viewer: Viewer): Promise<string> => {
    if (row.transcript) return row.transcript;
    if (!row.recording_file) throw new HttpError(400, NO_RECORDING);
    let wav: Buffer;
    try {
      wav = fs.readFileSync(path.join(recordingsDir, String(row.tenant_id), `${row.id}.wav`));
    } catch {
      throw new HttpError(400, NO_RECORDING);
    }
    const info = readWav(wav);
    if (!info) throw new HttpError(400, NO_RECORDING);
    const text = await engine.transcribe({ wav, sampleRate: info.sampleRate, seconds: info.dataBytes / (info.sampleRate * 2) }, facts(row, viewer));
    store.setTexts(row.id, { transcript: text });
    return text;
  };

  app.post<{ Params: { id: number } }>('/api/interactions/:id/transcribe', { schema: { params: ID_PARAMS } }, async (request) => {
    const row = rowOf(request.auth!.tenantId, request.params.id);
    const transcript = await transcriptOf(row, viewerOf(ctx.db, request.auth!));
    return { transcript };
  });

  app.post<{ Params: { id: number } }>('/api/interactions/:id/note', { schema: { params: ID_PARAMS } }, async (request) => {
    const row = rowOf(request.auth!.tenantId, request.params.id);
    const viewer = viewerOf(ctx.db, request.auth!);
    const transcript = await transcriptOf(row, viewer);
    const note = await engine.summarize(transcript, facts(row, viewer));
    store.setTexts(row.id, { summary: note.summary, aiNote: JSON.stringify(note) });
    return note;
  });

  app.post<{ Params: { id: number } }>('/api/interactions/:id/to-brenna', { schema: { params: ID_PARAMS } }, async (request) => {
    const row = rowOf(request.auth!.tenantId, request.params.id);
    if (!options.brennaUrl) return { available: false, status: null };
    try {
      const res = await fetch(options.brennaUrl, {
        method: 'POST',
        headers: { 'content-type': 'application/json' },
        body: JSON.stringify({ interaction: recordFor(row, viewerOf(ctx.db, request.auth!)) }),
        signal: AbortSignal.timeout(5000),
      });
      await res.arrayBuffer();
      return { available: true, status: res.status };
    } catch (err) {
      request.log.warn(`brenna: Übergabe fehlgeschlagen (${(err as Error).message})`);
      return { available: false, status: null };
    }
  });
}
