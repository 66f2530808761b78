/**
 * Recorded meetings of a company: the record, its participants, speakers
 * and consents, the uploaded recording (checked by its bytes, at most
 * 32 MB) and the processing that turns it into a transcript and a protocol
 * in the background, "neu" → "transkribiert" → "fertig" (or "fehler"),
 * through the speech and summary back-end of the call notes. The recording
 * is deleted once the protocol is done; transcript and protocol stay.
 *
 * The company needs the tenant module "meetings"; else 403 "module_not_enabled".
 * Every meeting is found within the signed-in user's company only: another
 * company's id answers as not found.
 */
import fs from 'node:fs';
import path from 'node:path';
import type { FastifyInstance, FastifyRequest } from 'fastify';
import { requireModule, type CalDavServer } from './caldav.ts';
import { CONSENT_VERSION, NAME_MAX, consentPageRoutes, consentQr, consentUrl, type ConsentMeeting } from './consent.ts';
import { HttpError, type Context } from './context.ts';
import { serverTimestamp, type Db } from './db.ts';
import { STAND_IN_SPEAKER, meetingAudioKind, meetingAudioSeconds, standInMeetingEngine, standInProtocol, standInTranscript } from './meetings-engine.ts';
import { handoverRoutes } from './meetings-handover.ts';
import { standInEngine, type MeetingFacts, type NoteEngine } from './notes.ts';
import { readWav, sendWav } from './recordings.ts';
import { randomToken } from './secrets.ts';

export const MODULE = 'meetings';
export const MEETING_MAX_BYTES = 32 * 1024 * 1024;
export const MEETING_NOT_FOUND = 'Besprechung nicht gefunden.';
export const AUDIO_TOO_LARGE = 'Die Aufnahme ist zu groß (mehr als 32 MB). Bitte in kürzeren Abschnitten aufnehmen.';
export const AUDIO_WRONG_TYPE = 'Nur Tonaufnahmen als MP4/M4A, WebM, Ogg oder WAV werden angenommen.';
export const AUDIO_MISSING = 'Keine Aufnahme im Formularfeld „audio“.';
export const AUDIO_EMPTY = 'Es wurde nichts aufgenommen.';
export const AUDIO_TAKEN = 'Zu dieser Besprechung gibt es schon eine Aufnahme.';
export const CONSENT_NOT_CONFIRMED = 'Vor der Aufnahme muss bestätigt sein, dass alle Anwesenden einverstanden sind.';
export const BAD_START = 'Ungültige Startzeit (started_at als ISO-Zeit).';
export const BAD_PARTICIPANT = `Ungültiger Teilnehmer (name: 1 bis ${NAME_MAX} Zeichen).`;
export const PARTICIPANT_NOT_FOUND = 'Teilnehmer nicht gefunden.';
export const NO_TRANSCRIPT = 'Noch kein Transkript vorhanden.';
export const STILL_PROCESSING = 'Die Besprechung wird gerade verarbeitet.';
export const NO_MEETING_ENGINE = 'Das angebundene Auswertungssystem kann keine Besprechungen verarbeiten.';
export const NO_SAMPLE = 'Keine Hörprobe vorhanden.';

const TITLE_MAX = 200;
const MAX_PARTICIPANTS = 100;
const SAMPLE_SECONDS = 5;

const SCHEMA = `
-- Recorded meetings. audio_file: the recording in the data folder (named
-- from ids) until the protocol is done; audio_deleted_at then.
-- consent_token: the secret part of the consent page's address. JSON
-- columns are written by the service only. Ids are never used again: work
-- still under way for a deleted meeting must not land in a new one.
CREATE TABLE IF NOT EXISTS meetings (
  id                INTEGER PRIMARY KEY AUTOINCREMENT,
  tenant_id         INTEGER NOT NULL REFERENCES tenants(id) ON DELETE CASCADE,
  created_by        INTEGER REFERENCES users(id) ON DELETE SET NULL,
  titel             TEXT NOT NULL,
  started_at        TEXT NOT NULL,
  duration_sec      INTEGER,
  status            TEXT NOT NULL DEFAULT 'neu' CHECK (status IN ('neu', 'transkribiert', 'fertig', 'fehler')),
  audio_file        TEXT,
  audio_mime        TEXT,
  audio_bytes       INTEGER,
  audio_deleted_at  TEXT,
  transcript        TEXT,
  summary           TEXT,
  action_items      TEXT NOT NULL DEFAULT '[]',
  ai_meta           TEXT NOT NULL DEFAULT '{}',
  consent_token     TEXT NOT NULL UNIQUE,
  created_at        TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS meetings_tenant ON meetings (tenant_id, started_at DESC, id DESC);
CREATE TABLE IF NOT EXISTS meeting_participants (
  id           INTEGER PRIMARY KEY,
  meeting_id   INTEGER NOT NULL REFERENCES meetings(id) ON DELETE CASCADE,
  name         TEXT NOT NULL,
  email        TEXT,
  phone_e164   TEXT,
  contact_id   INTEGER,
  quelle       TEXT
);
CREATE INDEX IF NOT EXISTS meeting_participants_meeting ON meeting_participants (meeting_id);
-- art: 'elektronisch' (confirmed by the person on the consent page) or
-- 'muendlich' (noted by the user). name_key: the name trimmed and
-- lower-cased, as consents are matched to participants.
CREATE TABLE IF NOT EXISTS meeting_consents (
  id            INTEGER PRIMARY KEY,
  meeting_id    INTEGER NOT NULL REFERENCES meetings(id) ON DELETE CASCADE,
  name          TEXT NOT NULL,
  name_key      TEXT NOT NULL,
  art           TEXT NOT NULL CHECK (art IN ('elektronisch', 'muendlich')),
  granted_at    TEXT NOT NULL,
  text_version  TEXT NOT NULL,
  UNIQUE (meeting_id, name_key)
);
-- Speaker labels of the transcript with the names given to them; n numbers
-- the voice samples, sample is a short WAV cut from the recording.
CREATE TABLE IF NOT EXISTS meeting_speakers (
  meeting_id  INTEGER NOT NULL REFERENCES meetings(id) ON DELETE CASCADE,
  label       TEXT NOT NULL,
  name        TEXT NOT NULL DEFAULT '',
  n           INTEGER NOT NULL,
  sample      BLOB,
  PRIMARY KEY (meeting_id, label)
);
`;

export interface MeetingRow {
  id: number;
  tenant_id: number;
  created_by: number | null;
  titel: string;
  started_at: string;
  duration_sec: number | null;
  status: 'neu' | 'transkribiert' | 'fertig' | 'fehler';
  audio_file: string | null;
  audio_mime: string | null;
  audio_bytes: number | null;
  audio_deleted_at: string | null;
  transcript: string | null;
  summary: string | null;
  action_items: string;
  ai_meta: string;
  consent_token: string;
  created_at: string;
}

export interface ActionItem {
  title: string;
  owner: string | null;
  due: string | null;
}

export type AiMeta = Record<string, unknown>;

const nameKey = (name: string) => name.trim().toLowerCase();

function json<T>(text: string | null, fallback: T): T {
  try {
    return text ? (JSON.parse(text) as T) : fallback;
  } catch {
    return fallback;
  }
}

/** One line of a transcript: "[time] speaker: text". */
const UTTERANCE = /^\[(\d{1,2}:\d{2}(?::\d{2})?)\]\s+([^:]{1,60}):/;

const clockSeconds = (t: string) => t.split(':').reduce((s, part) => s * 60 + Number(part), 0);

/** The speaker labels of a transcript in the order they first speak, with that time. */
export function speakerLabels(transcript: string): { label: string; at: number }[] {
  const out: { label: string; at: number }[] = [];
  for (const line of transcript.split('\n')) {
    const m = UTTERANCE.exec(line.trimEnd());
    if (!m) continue;
    const label = m[2]!.trim();
    if (label && !out.some((s) => s.label === label)) out.push({ label, at: clockSeconds(m[1]!) });
  }
  return out;
}

/** 16-bit PCM samples as a WAV file. */
export function pcmWav(pcm: Buffer, sampleRate: number, channels: number): Buffer {
  const frame = channels * 2;
  const head = Buffer.alloc(44);
  head.write('RIFF', 0, 'latin1');
  head.writeUInt32LE(36 + pcm.length, 4);
  head.write('WAVEfmt ', 8, 'latin1');
  head.writeUInt32LE(16, 16);
  head.writeUInt16LE(1, 20);
  head.writeUInt16LE(channels, 22);
  head.writeUInt32LE(sampleRate, 24);
  head.writeUInt32LE(sampleRate * frame, 28);
  head.writeUInt16LE(frame, 32);
  head.writeUInt16LE(16, 34);
  head.write('data', 36, 'latin1');
  head.writeUInt32LE(pcm.length, 40);
  return Buffer.concat([head, pcm]);
}

/** `seconds` of 16-bit PCM from `at` as a WAV file of its own; null for anything else. */
export function wavClip(wav: Buffer, at: number, seconds: number): Buffer | null {
  const w = readWav(wav);
  if (!w || w.bitsPerSample !== 16) return null;
  const frame = w.channels * 2;
  const from = Math.min(w.dataBytes, Math.floor(at * w.sampleRate) * frame);
  const bytes = Math.min(w.dataBytes - from, Math.floor(seconds * w.sampleRate) * frame);
  if (bytes <= 0) return null;
  return pcmWav(wav.subarray(w.dataOffset + from, w.dataOffset + from + bytes), w.sampleRate, w.channels);
}

/** The meetings of the companies, their people and consents, as stored. */
export class MeetingStore {
  constructor(
    readonly db: Db,
    readonly now: () => number,
    readonly dir: string,
  ) {
    db.exec(SCHEMA);
  }

  /** Names come from ids only: nothing a user sends reaches a path. */
  audioPath(row: Pick<MeetingRow, 'tenant_id' | 'id'>): string {
    return path.join(this.dir, String(row.tenant_id), `${row.id}.audio`);
  }

  row(tenantId: number, id: number): MeetingRow {
    const row = this.db.prepare('SELECT * FROM meetings WHERE id = ? AND tenant_id = ?').get(id, tenantId) as MeetingRow | undefined;
    if (!row) throw new HttpError(404, MEETING_NOT_FOUND);
    return row;
  }

  /** Any company's meeting, for the background work; null once deleted. */
  byId(id: number): MeetingRow | null {
    return (this.db.prepare('SELECT * FROM meetings WHERE id = ?').get(id) as MeetingRow | undefined) ?? null;
  }

  participants(meetingId: number): { id: number; name: string }[] {
    return this.db.prepare('SELECT id, name FROM meeting_participants WHERE meeting_id = ? ORDER BY id').all(meetingId) as { id: number; name: string }[];
  }

  consents(meetingId: number): { name: string; art: string; granted_at: string; text_version: string }[] {
    return this.db
      .prepare('SELECT name, art, granted_at, text_version FROM meeting_consents WHERE meeting_id = ? ORDER BY granted_at, id')
      .all(meetingId) as { name: string; art: string; granted_at: string; text_version: string }[];
  }

  addParticipant(meetingId: number, p: ParticipantEntry): number {
    return Number(
      this.db
        .prepare('INSERT INTO meeting_participants (meeting_id, name, email, phone_e164, contact_id, quelle) VALUES (?, ?, ?, ?, ?, ?)')
        .run(meetingId, p.name, p.email, p.phone_e164, p.contact_id, p.quelle).lastInsertRowid,
    );
  }

  /**
   * Records a consent for `name`. The person's own confirmation replaces a
   * noted oral one; an oral one never replaces anything. Returns the time it
   * was granted.
   */
  consent(meetingId: number, name: string, art: 'elektronisch' | 'muendlich'): string {
    const at = serverTimestamp(this.now());
    const key = nameKey(name);
    const had = this.db.prepare('SELECT art, granted_at FROM meeting_consents WHERE meeting_id = ? AND name_key = ?').get(meetingId, key) as
      | { art: string; granted_at: string }
      | undefined;
    if (had && (had.art === 'elektronisch' || art === 'muendlich')) return had.granted_at;
    this.db
      .prepare(
        `INSERT INTO meeting_consents (meeting_id, name, name_key, art, granted_at, text_version) VALUES (?, ?, ?, ?, ?, ?)
         ON CONFLICT (meeting_id, name_key) DO UPDATE SET name = excluded.name, art = excluded.art, granted_at = excluded.granted_at, text_version = excluded.text_version`,
      )
      .run(meetingId, name.trim(), key, art, at, CONSENT_VERSION);
    return at;
  }

  speakers(meetingId: number): { label: string; name: string; n: number; has_sample: number }[] {
    return this.db
      .prepare('SELECT label, name, n, sample IS NOT NULL AS has_sample FROM meeting_speakers WHERE meeting_id = ? ORDER BY n')
      .all(meetingId) as { label: string; name: string; n: number; has_sample: number }[];
  }

  aiMeta(row: MeetingRow): AiMeta {
    const meta = json<AiMeta>(row.ai_meta, {});
    return meta && typeof meta === 'object' && !Array.isArray(meta) ? meta : {};
  }

  setAiMeta(id: number, meta: AiMeta): void {
    this.db.prepare('UPDATE meetings SET ai_meta = ? WHERE id = ?').run(JSON.stringify(meta), id);
  }

  actionItems(row: MeetingRow): ActionItem[] {
    const items = json<unknown>(row.action_items, []);
    return Array.isArray(items) ? (items as ActionItem[]) : [];
  }

  /** What the list and the whole record both carry. */
  #head(row: MeetingRow) {
    return { id: row.id, titel: row.titel, started_at: row.started_at, duration_sec: row.duration_sec, status: row.status, audio_deleted_at: row.audio_deleted_at };
  }

  /** The whole record as the client reads it. */
  record(row: MeetingRow) {
    const speakers = this.speakers(row.id);
    const items = this.actionItems(row);
    return {
      ...this.#head(row),
      aufgaben: items,
      summary: row.summary,
      transcript: row.transcript,
      speakers: speakers.map((s) => ({ label: s.label, name: s.name })),
      teilnehmer: this.participants(row.id),
      einwilligungen: this.consents(row.id),
      action_items: items,
      ai_meta: { ...this.aiMeta(row), stimmproben: speakers.filter((s) => s.has_sample).map((s) => ({ label: s.label, n: s.n })) },
    };
  }

  /** A list row: the task count instead of the tasks, no texts. */
  listRecord(row: MeetingRow) {
    const meta = this.aiMeta(row);
    return {
      ...this.#head(row),
      aufgaben: this.actionItems(row).length,
      ai_meta: { ...(meta.error ? { error: meta.error } : {}), ...(meta.privat ? { privat: true } : {}) },
    };
  }

  facts(row: MeetingRow): MeetingFacts {
    const by = row.created_by ? (this.db.prepare('SELECT name FROM users WHERE id = ?').get(row.created_by) as { name: string } | undefined) : undefined;
    return {
      titel: row.titel,
      startedAt: row.started_at,
      recordedBy: by?.name ?? 'unbekannt',
      teilnehmer: this.participants(row.id).map((p) => p.name),
      eingewilligt: this.consents(row.id).map((c) => c.name),
    };
  }

  deleteAudio(row: MeetingRow): void {
    fs.rmSync(this.audioPath(row), { force: true });
    this.db.prepare('UPDATE meetings SET audio_file = NULL, audio_deleted_at = ? WHERE id = ?').run(serverTimestamp(this.now()), row.id);
  }

  delete(row: MeetingRow): void {
    fs.rmSync(this.audioPath(row), { force: true });
    this.db.prepare('DELETE FROM meetings WHERE id = ?').run(row.id);
  }
}

export interface ParticipantEntry {
  name: string;
  email: string | null;
  phone_e164: string | null;
  contact_id: number | null;
  quelle: 'kollege' | 'kontakt' | null;
}

/** A participant entry from a request; 400 for one without a usable name. */
export function participantEntry(raw: unknown): ParticipantEntry {
  const p = (raw && typeof raw === 'object' ? raw : {}) as Record<string, unknown>;
  const name = typeof p.name === 'string' ? p.name.trim() : '';
  if (!name || name.length > NAME_MAX) throw new HttpError(400, BAD_PARTICIPANT);
  const text = (v: unknown, max: number) => (typeof v === 'string' && v.trim() && v.length <= max ? v.trim() : null);
  return {
    name,
    email: text(p.email, 320),
    phone_e164: text(p.phone_e164, 32),
    contact_id: Number.isSafeInteger(p.contact_id) && (p.contact_id as number) > 0 ? (p.contact_id as number) : null,
    quelle: p.quelle === 'kollege' || p.quelle === 'kontakt' ? p.quelle : null,
  };
}

type Job = { id: number; kind: 'all' | 'protocol' };

/**
 * Works through uploaded recordings one at a time, in the background: the
 * transcript, then the protocol, then the recording is deleted. Failures
 * leave the meeting in "fehler" with the reason in `ai_meta.error`.
 */
export class MeetingPipeline {
  readonly #queue: Job[] = [];
  #running: Promise<void> | null = null;
  #closed = false;

  constructor(
    readonly store: MeetingStore,
    readonly engine: NoteEngine,
    readonly log: FastifyInstance['log'],
  ) {}

  enqueue(job: Job): void {
    if (this.#closed) return;
    this.#queue.push(job);
    if (!this.#running) this.#running = new Promise<void>((resolve) => setImmediate(resolve)).then(() => this.#drain());
  }

  /**
   * Stops taking work. A back-end call under way is not waited for (it may
   * never answer); its answer is dropped, and the meeting is taken up again
   * at the next start.
   */
  close(): void {
    this.#closed = true;
    this.#queue.length = 0;
  }

  /** Meetings a stopped service left half done: their recording or transcript is still there to work on. */
  resume(): number {
    const rows = this.store.db
      .prepare("SELECT id, status FROM meetings WHERE (status = 'neu' AND audio_file IS NOT NULL) OR (status = 'transkribiert' AND transcript IS NOT NULL) ORDER BY id")
      .all() as { id: number; status: string }[];
    for (const r of rows) this.enqueue({ id: r.id, kind: r.status === 'neu' ? 'all' : 'protocol' });
    return rows.length;
  }

  async #drain(): Promise<void> {
    for (let job = this.#queue.shift(); job && !this.#closed; job = this.#queue.shift()) {
      try {
        await this.#run(job);
      } catch (err) {
        this.#fail(job.id, err);
      }
    }
    this.#running = null;
  }

  #fail(id: number, err: unknown): void {
    if (this.#closed) return;
    const row = this.store.byId(id);
    if (!row) return;
    const message = err instanceof Error && err.message ? err.message : 'Kein näherer Grund bekannt.';
    this.log.warn(`Besprechung ${id}: Auswertung fehlgeschlagen (${message})`);
    this.store.db.prepare("UPDATE meetings SET status = 'fehler' WHERE id = ?").run(id);
    this.store.setAiMeta(id, { ...this.store.aiMeta(row), error: { message } });
  }

  async #run(job: Job): Promise<void> {
    const { store, engine } = this;
    let row = store.byId(job.id);
    if (!row) return;
    if (!engine.transcribeMeeting || !engine.summarizeMeeting) throw new Error(NO_MEETING_ENGINE);
    if (job.kind === 'all') {
      if (!row.audio_file) return;
      const bytes = fs.readFileSync(store.audioPath(row));
      const transcript = await engine.transcribeMeeting({ bytes, mime: row.audio_mime ?? '', seconds: row.duration_sec }, store.facts(row));
      if (this.#closed || !(row = store.byId(job.id))) return;
      store.db.transaction(() => {
        store.db.prepare("UPDATE meetings SET transcript = ?, status = 'transkribiert' WHERE id = ?").run(transcript, job.id);
        this.#speakers(job.id, transcript, row!.audio_mime === 'audio/wav' ? bytes : null);
      })();
      row = store.byId(job.id)!;
    }
    if (row.transcript === null) throw new Error(NO_TRANSCRIPT);
    const p = await engine.summarizeMeeting(row.transcript, store.facts(row));
    if (this.#closed || !(row = store.byId(job.id))) return;
    const { error: _old, ...kept } = store.aiMeta(row);
    const meta = { ...kept, privat: p.privat, beschluesse: p.beschluesse, offene_fragen: p.offene_fragen, termine: p.termine, teilnehmer: p.teilnehmer };
    store.db
      .prepare("UPDATE meetings SET summary = ?, action_items = ?, ai_meta = ?, status = 'fertig' WHERE id = ?")
      .run(p.privat ? null : p.summary, JSON.stringify(p.action_items), JSON.stringify(meta), job.id);
    if (row.audio_file) store.deleteAudio(row);
    this.log.info(`Besprechung ${job.id}: Protokoll fertig, Aufnahme gelöscht`);
  }

  /** New labels of the transcript, each with a voice sample from where it first speaks when the recording allows one. */
  #speakers(id: number, transcript: string, wav: Buffer | null): void {
    const db = this.store.db;
    const have = new Set(this.store.speakers(id).map((s) => s.label));
    let n = (db.prepare('SELECT COALESCE(MAX(n), 0) AS n FROM meeting_speakers WHERE meeting_id = ?').get(id) as { n: number }).n;
    for (const { label, at } of speakerLabels(transcript)) {
      if (have.has(label)) continue;
      const sample = wav ? wavClip(wav, at, SAMPLE_SECONDS) : null;
      db.prepare('INSERT INTO meeting_speakers (meeting_id, label, name, n, sample) VALUES (?, ?, ?, ?, ?)').run(id, label, '', ++n, sample);
    }
  }
}

export interface MeetingOptions {
  /** Speech and summary back-end; default: the stand-in, which says it is one. */
  engine?: NoteEngine;
  /** Radicale, where handed-over tasks and dates go; default from the environment. */
  caldav?: CalDavServer | null;
}

const ID = { type: 'integer', minimum: 1 } as const;
const ID_PARAMS = { params: { type: 'object', required: ['id'], properties: { id: ID } } } as const;

export function meetingRoutes(app: FastifyInstance, ctx: Context, dir: string, options: MeetingOptions = {}): MeetingStore {
  const store = new MeetingStore(ctx.db, ctx.now, dir);
  const engine: NoteEngine = options.engine ?? { ...standInEngine, ...standInMeetingEngine };
  const pipeline = new MeetingPipeline(store, engine, app.log);
  app.addHook('onClose', async () => pipeline.close());
  const resumed = pipeline.resume();
  if (resumed) app.log.info(`Besprechungen: ${resumed} unterbrochene Auswertungen wieder aufgenommen`);

  const tenantOf = (request: FastifyRequest): number => {
    const { tenantId } = request.auth!;
    requireModule(ctx.db, tenantId, MODULE);
    return tenantId;
  };
  const meetingOf = (request: FastifyRequest): MeetingRow => store.row(tenantOf(request), (request.params as { id: number }).id);

  const consentState = async (row: MeetingRow) => {
    const url = consentUrl(ctx, row.consent_token);
    return { qr: await consentQr(url), url, version: CONSENT_VERSION, teilnehmer: store.participants(row.id), einwilligungen: store.consents(row.id) };
  };

  void app.register(async (scope) => {
    consentPageRoutes(scope, {
      byToken(token): ConsentMeeting | null {
        const row = ctx.db.prepare('SELECT * FROM meetings WHERE consent_token = ?').get(token) as MeetingRow | undefined;
        if (!row) return null;
        const tenant = ctx.db.prepare('SELECT name FROM tenants WHERE id = ?').get(row.tenant_id) as { name: string };
        return {
          id: row.id,
          tenantName: tenant.name,
          titel: row.titel,
          startedAt: row.started_at,
          audioDeletedAt: row.audio_deleted_at,
          teilnehmer: store.participants(row.id).map((p) => p.name),
          eingewilligt: store.consents(row.id).map((c) => c.name),
        };
      },
      confirm(meetingId, name) {
        return ctx.db.transaction(() => {
          const known = store.participants(meetingId).some((p) => nameKey(p.name) === nameKey(name));
          if (!known) store.addParticipant(meetingId, { name, email: null, phone_e164: null, contact_id: null, quelle: null });
          return store.consent(meetingId, name, 'elektronisch');
        })();
      },
    });
  });

  app.get('/api/meetings', async (request) => {
    const tenantId = tenantOf(request);
    const raw = Number((request.query as { limit?: string }).limit ?? 50);
    const limit = Number.isInteger(raw) && raw > 0 ? Math.min(raw, 200) : 50;
    const rows = ctx.db.prepare('SELECT * FROM meetings WHERE tenant_id = ? ORDER BY started_at DESC, id DESC LIMIT ?').all(tenantId, limit) as MeetingRow[];
    return { meetings: rows.map((r) => store.listRecord(r)) };
  });

  app.get('/api/meetings/:id', { schema: ID_PARAMS }, async (request) => store.record(meetingOf(request)));

  app.post('/api/meetings', { schema: { body: { type: 'object' } } }, async (request, reply) => {
    const tenantId = tenantOf(request);
    const b = request.body as Record<string, unknown>;
    if (b.einwilligung_bestaetigt !== true) throw new HttpError(400, CONSENT_NOT_CONFIRMED);
    const startedAt = typeof b.started_at === 'string' && b.started_at.length <= 40 && !Number.isNaN(Date.parse(b.started_at)) ? b.started_at : null;
    if (!startedAt) throw new HttpError(400, BAD_START);
    const titel = typeof b.titel === 'string' ? b.titel.trim().slice(0, TITLE_MAX) : '';
    const raw = b.teilnehmer ?? [];
    if (!Array.isArray(raw) || raw.length > MAX_PARTICIPANTS) throw new HttpError(400, BAD_PARTICIPANT);
    const people = raw.map(participantEntry);
    const id = ctx.db.transaction(() => {
      const id = Number(
        ctx.db
          .prepare('INSERT INTO meetings (tenant_id, created_by, titel, started_at, consent_token, created_at) VALUES (?, ?, ?, ?, ?, ?)')
          .run(tenantId, request.auth!.userId, titel, startedAt, randomToken(24), serverTimestamp(ctx.now())).lastInsertRowid,
      );
      const seen = new Set<string>();
      for (const p of people) if (!seen.has(nameKey(p.name)) && seen.add(nameKey(p.name))) store.addParticipant(id, p);
      return id;
    })();
    return reply.code(201).send({ id });
  });

  app.post('/api/meetings/:id/audio', { schema: ID_PARAMS }, async (request, reply) => {
    const row = meetingOf(request);
    if (row.audio_file || row.audio_deleted_at) throw new HttpError(409, AUDIO_TAKEN);
    let bytes: Buffer | null = null;
    try {
      for await (const part of request.parts({ limits: { fileSize: MEETING_MAX_BYTES, files: 1, fields: 4 } })) {
        if (part.type === 'file' && part.fieldname === 'audio' && bytes === null) bytes = await part.toBuffer();
        else if (part.type === 'file') part.file.resume();
      }
    } catch (err) {
      const code = (err as { code?: string }).code;
      if (code === 'FST_REQ_FILE_TOO_LARGE') throw new HttpError(413, AUDIO_TOO_LARGE);
      if (code === 'FST_INVALID_MULTIPART_CONTENT_TYPE' || code === 'FST_FILES_LIMIT' || code === 'FST_FIELDS_LIMIT') throw new HttpError(400, AUDIO_MISSING);
      throw err;
    }
    if (!bytes) throw new HttpError(400, AUDIO_MISSING);
    if (bytes.length === 0) throw new HttpError(400, AUDIO_EMPTY);
    const kind = meetingAudioKind(bytes);
    if (!kind) throw new HttpError(400, AUDIO_WRONG_TYPE);
    const seconds = meetingAudioSeconds(bytes, kind);
    const file = store.audioPath(row);
    fs.mkdirSync(path.dirname(file), { recursive: true });
    const temp = `${file}.${process.pid}.tmp`;
    fs.writeFileSync(temp, bytes);
    // Two uploads at once: the first to get here keeps its recording.
    const took = ctx.db
      .prepare(
        "UPDATE meetings SET audio_file = ?, audio_mime = ?, audio_bytes = ?, duration_sec = COALESCE(?, duration_sec), status = 'neu' WHERE id = ? AND audio_file IS NULL AND audio_deleted_at IS NULL",
      )
      .run(path.basename(file), kind.mime, bytes.length, seconds === null ? null : Math.round(seconds), row.id).changes;
    if (!took) {
      fs.rmSync(temp, { force: true });
      throw new HttpError(409, AUDIO_TAKEN);
    }
    fs.renameSync(temp, file);
    pipeline.enqueue({ id: row.id, kind: 'all' });
    request.log.info(`Besprechung ${row.id}: Aufnahme erhalten (${kind.mime}, ${bytes.length} Bytes)`);
    return reply.code(201).send({ id: row.id, status: 'neu' });
  });

  app.patch('/api/meetings/:id', { schema: { ...ID_PARAMS, body: { type: 'object' } } }, async (request) => {
    const row = meetingOf(request);
    const b = request.body as { titel?: unknown; speakers?: unknown };
    ctx.db.transaction(() => {
      if (typeof b.titel === 'string' && b.titel.trim()) ctx.db.prepare('UPDATE meetings SET titel = ? WHERE id = ?').run(b.titel.trim().slice(0, TITLE_MAX), row.id);
      if (Array.isArray(b.speakers)) {
        const set = ctx.db.prepare('UPDATE meeting_speakers SET name = ? WHERE meeting_id = ? AND label = ?');
        for (const s of b.speakers.slice(0, 100) as { label?: unknown; name?: unknown }[]) {
          if (s && typeof s.label === 'string' && typeof s.name === 'string') set.run(s.name.trim().slice(0, NAME_MAX), row.id, s.label);
        }
      }
    })();
    return store.record(store.row(row.tenant_id, row.id));
  });

  app.post('/api/meetings/:id/summarize', { schema: ID_PARAMS }, async (request) => {
    const row = meetingOf(request);
    if (row.status === 'neu' || row.status === 'transkribiert') throw new HttpError(409, STILL_PROCESSING);
    // A transcript that failed is made again from the recording, which is kept until a protocol is done.
    const redo = row.transcript === null && row.audio_file !== null;
    if (row.transcript === null && !redo) throw new HttpError(400, NO_TRANSCRIPT);
    const { error: _old, ...meta } = store.aiMeta(row);
    ctx.db.prepare('UPDATE meetings SET status = ?, ai_meta = ? WHERE id = ?').run(redo ? 'neu' : 'transkribiert', JSON.stringify(meta), row.id);
    pipeline.enqueue({ id: row.id, kind: redo ? 'all' : 'protocol' });
    return store.record(store.row(row.tenant_id, row.id));
  });

  app.delete('/api/meetings/:id', { schema: ID_PARAMS }, async (request, reply) => {
    store.delete(meetingOf(request));
    return reply.code(204).send();
  });

  app.get('/api/meetings/:id/einwilligung', { schema: ID_PARAMS }, async (request) => consentState(meetingOf(request)));

  app.post('/api/meetings/:id/einwilligung', { schema: { ...ID_PARAMS, body: { type: 'object' } } }, async (request) => {
    const row = meetingOf(request);
    const pid = Number((request.body as { participant_id?: unknown }).participant_id);
    const p = store.participants(row.id).find((x) => x.id === pid);
    if (!p) throw new HttpError(404, PARTICIPANT_NOT_FOUND);
    store.consent(row.id, p.name, 'muendlich');
    return consentState(row);
  });

  app.post('/api/meetings/:id/teilnehmer', { schema: { ...ID_PARAMS, body: { type: 'object' } } }, async (request) => {
    const row = meetingOf(request);
    const p = participantEntry(request.body);
    if (!store.participants(row.id).some((x) => nameKey(x.name) === nameKey(p.name))) {
      if (store.participants(row.id).length >= MAX_PARTICIPANTS) throw new HttpError(400, BAD_PARTICIPANT);
      store.addParticipant(row.id, p);
    }
    return consentState(row);
  });

  app.delete(
    '/api/meetings/:id/teilnehmer/:pid',
    { schema: { params: { type: 'object', required: ['id', 'pid'], properties: { id: ID, pid: ID } } } },
    async (request, reply) => {
      const row = meetingOf(request);
      const { changes } = ctx.db.prepare('DELETE FROM meeting_participants WHERE id = ? AND meeting_id = ?').run((request.params as { pid: number }).pid, row.id);
      if (!changes) throw new HttpError(404, PARTICIPANT_NOT_FOUND);
      return reply.code(204).send();
    },
  );

  app.get(
    '/api/meetings/:id/stimmprobe/:n',
    { schema: { params: { type: 'object', required: ['id', 'n'], properties: { id: ID, n: ID } } } },
    async (request, reply) => {
      const row = meetingOf(request);
      const s = ctx.db.prepare('SELECT sample FROM meeting_speakers WHERE meeting_id = ? AND n = ? AND sample IS NOT NULL').get(row.id, (request.params as { n: number }).n) as
        | { sample: Buffer }
        | undefined;
      if (!s) throw new HttpError(404, NO_SAMPLE);
      return sendWav(reply, request.headers.range, s.sample.length, (r) => (r ? s.sample.subarray(r[0], r[1] + 1) : s.sample));
    },
  );

  handoverRoutes(app, ctx, store, options.caldav);
  return store;
}

/**
 * Demo GmbH's finished meeting: Anna's team meeting of yesterday as the
 * stand-in processed it, from a recording of tones whose passages it
 * measured; the recording is gone, a voice sample stays. Runs inside the
 * seed's transaction, before the routes exist.
 */
export function seedDemoMeeting(db: Db, tenantId: number, now: number): void {
  db.exec(SCHEMA);
  const anna = db.prepare("SELECT id, name FROM users WHERE tenant_id = ? AND email = 'anna@demo.test'").get(tenantId) as { id: number; name: string } | undefined;
  if (!anna) return;
  const rate = 16_000;
  const samples: number[] = [];
  [1, 4, 1.5, 6, 2, 3.5, 1].forEach((seconds, i) => {
    for (let k = 0; k < Math.round(seconds * rate); k++) samples.push(i % 2 ? Math.round(7000 * Math.sin((2 * Math.PI * (220 + 60 * i) * k) / rate)) : 0);
  });
  const wav = pcmWav(Buffer.from(new Int16Array(samples).buffer), rate, 1);
  const seconds = samples.length / rate;
  const start = new Date(now - 86_400_000);
  start.setUTCHours(9, 0, 0, 0);
  const startedAt = start.toISOString();
  const teilnehmer: ParticipantEntry[] = [
    { name: 'Ben Brandt', email: 'ben@demo.test', phone_e164: null, contact_id: null, quelle: 'kollege' },
    { name: 'Petra Schneider', email: null, phone_e164: null, contact_id: null, quelle: 'kontakt' },
  ];
  const transcript = standInTranscript({ bytes: wav, mime: 'audio/wav', seconds });
  const p = standInProtocol(transcript, { titel: 'Teambesprechung', startedAt, recordedBy: anna.name, teilnehmer: teilnehmer.map((t) => t.name), eingewilligt: ['Ben Brandt'] });
  const meta = { privat: p.privat, beschluesse: p.beschluesse, offene_fragen: p.offene_fragen, termine: p.termine, teilnehmer: p.teilnehmer };
  const id = Number(
    db
      .prepare(
        `INSERT INTO meetings (tenant_id, created_by, titel, started_at, duration_sec, status, audio_deleted_at, transcript, summary, action_items, ai_meta, consent_token, created_at)
         VALUES (?, ?, 'Teambesprechung', ?, ?, 'fertig', ?, ?, ?, ?, ?, ?, ?)`,
      )
      .run(tenantId, anna.id, startedAt, Math.round(seconds), serverTimestamp(now), transcript, p.summary, JSON.stringify(p.action_items), JSON.stringify(meta), randomToken(24), serverTimestamp(now))
      .lastInsertRowid,
  );
  for (const t of teilnehmer) {
    db.prepare('INSERT INTO meeting_participants (meeting_id, name, email, phone_e164, contact_id, quelle) VALUES (?, ?, ?, ?, ?, ?)').run(id, t.name, t.email, t.phone_e164, t.contact_id, t.quelle);
  }
  db.prepare("INSERT INTO meeting_consents (meeting_id, name, name_key, art, granted_at, text_version) VALUES (?, 'Ben Brandt', 'ben brandt', 'elektronisch', ?, ?)").run(
    id,
    serverTimestamp(start.getTime() + 60_000),
    CONSENT_VERSION,
  );
  const first = speakerLabels(transcript)[0];
  db.prepare('INSERT INTO meeting_speakers (meeting_id, label, name, n, sample) VALUES (?, ?, ?, 1, ?)').run(id, STAND_IN_SPEAKER, anna.name, first ? wavClip(wav, first.at, SAMPLE_SECONDS) : null);
}
