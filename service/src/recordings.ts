/**
 * Call recordings: WAV files a client made of a call, kept per company in
 * the data folder for 24 hours (what the recording notice promises), served
 * back with byte ranges so that an audio element can seek. Door-bell pictures
 * of an interaction are served here too.
 */
import fs from 'node:fs';
import path from 'node:path';
import type { FastifyInstance, FastifyReply } from 'fastify';
import { HttpError, type Context } from './context.ts';
import { INTERACTION_NOT_FOUND, type InteractionStore } from './interactions.ts';

export const RECORDING_KEEP_MS = 24 * 60 * 60_000;
export const RECORDING_MAX_BYTES = 50 * 1024 * 1024;
export const RECORDING_TOO_LARGE = 'Die Aufnahme ist zu groß (höchstens 50 MB).';
export const RECORDING_WRONG_TYPE = 'Nur WAV-Aufnahmen (PCM, 16 Bit, mono, 16 kHz) werden angenommen.';
export const RECORDING_MISSING = 'Keine Aufnahme im Formularfeld „audio“ oder keine interaction_uuid.';
export const NO_RECORDING = 'Keine Aufnahme vorhanden.';

export interface WavInfo {
  sampleRate: number;
  channels: number;
  bitsPerSample: number;
  /** Where the samples begin and how many bytes they take. */
  dataOffset: number;
  dataBytes: number;
}

/**
 * Reads a RIFF/WAVE file's format from its bytes; null when it is no PCM WAV
 * whose sample data lies inside the file. Chunks other than "fmt " and
 * "data" are skipped, as writers may put "LIST" or "fact" before the data.
 */
export function readWav(bytes: Buffer): WavInfo | null {
  if (bytes.length < 44 || bytes.toString('latin1', 0, 4) !== 'RIFF' || bytes.toString('latin1', 8, 12) !== 'WAVE') return null;
  let fmt: Omit<WavInfo, 'dataOffset' | 'dataBytes'> | null = null;
  let at = 12;
  while (at + 8 <= bytes.length) {
    const id = bytes.toString('latin1', at, at + 4);
    const size = bytes.readUInt32LE(at + 4);
    const body = at + 8;
    if (id === 'fmt ') {
      if (size < 16 || body + 16 > bytes.length) return null;
      const format = bytes.readUInt16LE(body);
      const channels = bytes.readUInt16LE(body + 2);
      const sampleRate = bytes.readUInt32LE(body + 4);
      const byteRate = bytes.readUInt32LE(body + 8);
      const blockAlign = bytes.readUInt16LE(body + 12);
      const bitsPerSample = bytes.readUInt16LE(body + 14);
      if (format !== 1 || channels === 0 || bitsPerSample % 8 !== 0 || bitsPerSample === 0) return null;
      if (blockAlign !== (channels * bitsPerSample) / 8 || byteRate !== sampleRate * blockAlign) return null;
      fmt = { sampleRate, channels, bitsPerSample };
    } else if (id === 'data') {
      if (!fmt || body + size > bytes.length) return null;
      return { ...fmt, dataOffset: body, dataBytes: size };
    }
    at = body + size + (size % 2);
  }
  return null;
}

/** The format the recorder writes; anything else is refused rather than stored unplayable. */
export const isCallRecording = (w: WavInfo | null): w is WavInfo => !!w && w.sampleRate === 16_000 && w.channels === 1 && w.bitsPerSample === 16;

/**
 * A WAV answer of `size` bytes: the whole, or the one range asked for, so
 * that an audio element can seek. `bytes` gives the whole (null) or the
 * range [start, end], end included.
 */
export function sendWav(
  reply: FastifyReply,
  range: string | undefined,
  size: number,
  bytes: (range: [number, number] | null) => Buffer | NodeJS.ReadableStream,
) {
  reply.header('Accept-Ranges', 'bytes').header('Cache-Control', 'private, no-store').type('audio/wav');
  const r = byteRange(range, size);
  if (r === 'bad') return reply.code(416).header('Content-Range', `bytes */${size}`).send();
  if (r === null) return reply.header('Content-Length', size).send(bytes(null));
  const [start, end] = r;
  return reply
    .code(206)
    .header('Content-Range', `bytes ${start}-${end}/${size}`)
    .header('Content-Length', end - start + 1)
    .send(bytes(r));
}

/** One "bytes=" range of a file of `size` bytes: [start, end] inclusive, 'bad' when unsatisfiable, null for the whole file. */
export function byteRange(header: string | undefined, size: number): [number, number] | 'bad' | null {
  if (!header) return null;
  const m = /^bytes=(\d*)-(\d*)$/.exec(header.trim());
  // Several ranges at once: the whole file is a valid answer.
  if (!m) return header.includes(',') ? null : 'bad';
  const [, a, b] = m;
  if (a === '' && b === '') return 'bad';
  if (a === '') {
    const n = Number(b);
    if (n === 0 || size === 0) return 'bad';
    return [Math.max(0, size - n), size - 1];
  }
  const start = Number(a);
  const end = b === '' ? size - 1 : Math.min(Number(b), size - 1);
  if (start >= size || end < start) return 'bad';
  return [start, end];
}

const ID_PARAMS = {
  type: 'object',
  required: ['id'],
  properties: { id: { type: 'integer', minimum: 1 } },
} as const;

export interface RecordingsOptions {
  /** How often recordings older than 24 hours are deleted. */
  sweepEveryMs?: number;
}

export function recordingRoutes(app: FastifyInstance, ctx: Context, store: InteractionStore, dir: string, options: RecordingsOptions = {}): void {
  const { db } = ctx;
  // Names come from ids only: nothing a user sends reaches a path.
  const fileOf = (tenantId: number, interactionId: number) => path.join(dir, String(tenantId), `${interactionId}.wav`);

  const drop = (tenantId: number, interactionId: number) => {
    fs.rmSync(fileOf(tenantId, interactionId), { force: true });
    db.prepare('UPDATE interactions SET recording_file = NULL, recording_at = NULL WHERE id = ?').run(interactionId);
  };

  const sweep = () => {
    const old = db
      .prepare('SELECT id, tenant_id FROM interactions WHERE recording_at IS NOT NULL AND recording_at <= ?')
      .all(ctx.now() - RECORDING_KEEP_MS) as { id: number; tenant_id: number }[];
    for (const r of old) drop(r.tenant_id, r.id);
    if (old.length) app.log.info(`Aufnahmen: ${old.length} nach 24 Stunden gelöscht`);
  };
  sweep();
  const timer = setInterval(sweep, options.sweepEveryMs ?? 5 * 60_000);
  timer.unref();
  app.addHook('onClose', async () => clearInterval(timer));

  app.post('/api/recordings', async (request) => {
    const { tenantId } = request.auth!;
    let uuid: string | null = null;
    let bytes: Buffer | null = null;
    try {
      for await (const part of request.parts({ limits: { fileSize: RECORDING_MAX_BYTES, files: 1, fields: 4 } })) {
        if (part.type === 'field') {
          if (part.fieldname === 'interaction_uuid' && typeof part.value === 'string') uuid = part.value.trim();
        } else if (part.fieldname === 'audio' && bytes === null) {
          bytes = await part.toBuffer();
        } else {
          part.file.resume();
        }
      }
    } catch (err) {
      const code = (err as { code?: string }).code;
      if (code === 'FST_REQ_FILE_TOO_LARGE') throw new HttpError(413, RECORDING_TOO_LARGE);
      if (code === 'FST_INVALID_MULTIPART_CONTENT_TYPE' || code === 'FST_FILES_LIMIT' || code === 'FST_FIELDS_LIMIT') {
        throw new HttpError(400, RECORDING_MISSING);
      }
      throw err;
    }
    if (!uuid || !bytes || bytes.length === 0) throw new HttpError(400, RECORDING_MISSING);
    const wav = readWav(bytes);
    if (!isCallRecording(wav)) throw new HttpError(400, RECORDING_WRONG_TYPE);
    const row = store.byUuid(tenantId, uuid);
    if (!row) throw new HttpError(404, INTERACTION_NOT_FOUND);

    const file = fileOf(tenantId, row.id);
    fs.mkdirSync(path.dirname(file), { recursive: true });
    const temp = `${file}.${process.pid}.tmp`;
    fs.writeFileSync(temp, bytes);
    fs.renameSync(temp, file);
    db.prepare('UPDATE interactions SET recording_file = ?, recording_at = ? WHERE id = ?').run(path.basename(file), ctx.now(), row.id);
    return { id: row.id, recording_url: `/api/interactions/${row.id}/recording`, seconds: wav.dataBytes / (wav.sampleRate * 2) };
  });


  app.get<{ Params: { id: number } }>('/api/interactions/:id/recording', { schema: { params: ID_PARAMS } }, async (request, reply) => {
    const { tenantId } = request.auth!;
    const row = store.row(tenantId, request.params.id);
    if (!row) throw new HttpError(404, INTERACTION_NOT_FOUND);
    if (!row.recording_file || row.recording_at === null) throw new HttpError(404, NO_RECORDING);
    // Past its 24 hours it is gone, even when the sweeper has not come by yet.
    if (row.recording_at <= ctx.now() - RECORDING_KEEP_MS) {
      drop(tenantId, row.id);
      throw new HttpError(404, NO_RECORDING);
    }
    const file = fileOf(tenantId, row.id);
    let size: number;
    try {
      size = fs.statSync(file).size;
    } catch {
      throw new HttpError(404, NO_RECORDING);
    }
    return sendWav(reply, request.headers.range, size, (r) => (r ? fs.createReadStream(file, { start: r[0], end: r[1] }) : fs.createReadStream(file)));
  });

  app.get<{ Params: { id: number; n: number } }>(
    '/api/interactions/:id/doorshot/:n',
    {
      schema: {
        params: {
          type: 'object',
          required: ['id', 'n'],
          properties: { id: { type: 'integer', minimum: 1 }, n: { type: 'integer', minimum: 1 } },
        },
      },
    },
    async (request, reply) => {
      const row = store.row(request.auth!.tenantId, request.params.id);
      if (!row) throw new HttpError(404, INTERACTION_NOT_FOUND);
      const shot = db
        .prepare('SELECT content_type, bytes FROM interaction_door_shots WHERE interaction_id = ? AND n = ?')
        .get(row.id, request.params.n) as { content_type: string; bytes: Buffer } | undefined;
      if (!shot) throw new HttpError(404, 'Kein Klingelbild vorhanden.');
      return reply.type(shot.content_type).header('Cache-Control', 'private, max-age=3600').send(shot.bytes);
    },
  );
}
