/**
 * The mailbox of a user's extension: messages callers left (new in "INBOX",
 * heard in "Old") with their audio, and the greetings the mailbox plays, one
 * active per slot. A user without an extension has no mailbox.
 *
 * Messages reach a mailbox through `depositMessage`: the company's
 * administrators (and the drop script that signs in as one) post them, as
 * the telephone system would hand over what it recorded. The owner's live
 * channels hear "voicemail.new" — nobody else's.
 */
import type { FastifyInstance, FastifyReply, FastifyRequest } from 'fastify';
import { HttpError, type Context } from './context.ts';
import { serverTimestamp, type Db } from './db.ts';
import type { LiveHub } from './live.ts';
import { readWav, sendWav } from './recordings.ts';
import { speak, SpeechUnavailable, SPEECH_MAX_CHARS, toneWav, type SpeechOptions } from './voicemail-speech.ts';

/** The situations a greeting is played in, with the title each gets by default. */
export const SLOTS: Record<string, string> = {
  unavail: 'Nicht erreichbar',
  busy: 'Besetzt',
  tempunavail: 'Vorübergehend',
  greet: 'Begrüßung',
};
export const FOLDERS = ['INBOX', 'Old'] as const;
export type Folder = (typeof FOLDERS)[number];

export const GREETING_MAX_BYTES = 10 * 1024 * 1024;
export const NO_MAILBOX = 'Keine Sprachbox zugeordnet — zu diesem Zugang ist keine Nebenstelle hinterlegt.';
export const MESSAGE_NOT_FOUND = 'Nachricht nicht gefunden.';
export const GREETING_NOT_FOUND = 'Ansage nicht gefunden.';
export const GREETING_TOO_LARGE = 'Die Ansage ist zu groß (höchstens 10 MB).';
export const AUDIO_WRONG_TYPE = 'Nur WAV-Dateien mit PCM-Ton (RIFF/WAVE, unkomprimiert) werden angenommen.';
export const AUDIO_MISSING = 'Keine WAV-Datei im Formularfeld „audio“.';
export const UNKNOWN_SLOT = `Unbekannter Slot (erlaubt: ${Object.keys(SLOTS).join(', ')}).`;
export const TEXT_MISSING = 'Kein Text für die Ansage.';
export const TEXT_TOO_LONG = `Der Text ist zu lang (höchstens ${SPEECH_MAX_CHARS} Zeichen).`;
export const ADMINS_ONLY = 'Nur Administratoren der Firma können Nachrichten in eine Sprachbox legen.';
export const RECIPIENT_UNKNOWN = 'Diesen Empfänger gibt es in der Firma nicht.';
export const CALLERID_MISSING = 'Keine Anruferkennung (callerid).';

interface MessageRow {
  id: number;
  folder: Folder;
  msg_id: number;
  callerid: string;
  orig_time: number;
  duration: number;
}

interface GreetingRow {
  id: number;
  title: string;
  slot: string;
  text: string | null;
  is_active: number;
  pushed_at: string | null;
}

const messageItem = (r: MessageRow) => ({
  folder: r.folder,
  id: String(r.msg_id),
  callerid: r.callerid,
  origtime: String(r.orig_time),
  duration: String(r.duration),
});

const greetingItem = (r: GreetingRow) => ({
  id: r.id,
  title: r.title,
  slot: r.slot,
  text: r.text,
  is_active: r.is_active === 1,
  pushed_at: r.pushed_at,
});

/** Whole seconds of sound, at least 1 for any message that has samples. */
function seconds(audio: Buffer): number {
  const w = readWav(audio)!;
  const perSecond = w.sampleRate * w.channels * (w.bitsPerSample / 8);
  return w.dataBytes === 0 ? 0 : Math.max(1, Math.round(w.dataBytes / perSecond));
}

/** The next number of a folder: numbers are never handed out twice while a message holds them. */
function nextMsgId(db: Db, userId: number, folder: Folder): number {
  const row = db.prepare('SELECT MAX(msg_id) AS n FROM voicemail_messages WHERE user_id = ? AND folder = ?').get(userId, folder) as { n: number | null };
  return row.n === null ? 0 : row.n + 1;
}

export interface NewMessage {
  callerid: string;
  /** A PCM WAV; checked by the caller. */
  audio: Buffer;
  /** Unix milliseconds. */
  at: number;
}

/** Stores a new message in the owner's INBOX and tells the owner's live channels. */
export function depositMessage(db: Db, live: LiveHub | null, owner: { tenantId: number; userId: number }, m: NewMessage) {
  const row = db.transaction(() => {
    const msgId = nextMsgId(db, owner.userId, 'INBOX');
    return db
      .prepare(
        `INSERT INTO voicemail_messages (tenant_id, user_id, folder, msg_id, callerid, orig_time, duration, audio)
         VALUES (?, ?, 'INBOX', ?, ?, ?, ?, ?) RETURNING id, folder, msg_id, callerid, orig_time, duration`,
      )
      .get(owner.tenantId, owner.userId, msgId, m.callerid, Math.floor(m.at / 1000), seconds(m.audio), m.audio) as MessageRow;
  })();
  const item = messageItem(row);
  live?.sendToUser(owner.tenantId, owner.userId, { type: 'voicemail.new', ...item });
  return item;
}

/** The signed-in user's extension, or 409: without one there is no mailbox. */
function mailboxOf(db: Db, request: FastifyRequest): { tenantId: number; userId: number } {
  const { tenantId, userId } = request.auth!;
  const row = db.prepare('SELECT ext FROM users WHERE id = ? AND tenant_id = ?').get(userId, tenantId) as { ext: string | null } | undefined;
  if (!row?.ext) throw new HttpError(409, NO_MAILBOX, 'no_mailbox');
  return { tenantId, userId };
}

interface Form {
  fields: Map<string, string>;
  audio: Buffer | null;
}

/** A multipart form with at most one file, "audio", of at most `maxBytes`. */
async function readForm(request: FastifyRequest, maxBytes: number): Promise<Form> {
  const form: Form = { fields: new Map(), audio: null };
  try {
    for await (const part of request.parts({ limits: { fileSize: maxBytes, files: 1, fields: 8, fieldSize: 4096 } })) {
      if (part.type === 'field') {
        if (typeof part.value === 'string') form.fields.set(part.fieldname, part.value);
      } else if (part.fieldname === 'audio') {
        form.audio = await part.toBuffer();
      } else {
        part.file.resume();
      }
    }
  } catch (err) {
    const code = (err as { code?: string }).code;
    if (code === 'FST_REQ_FILE_TOO_LARGE') throw new HttpError(413, GREETING_TOO_LARGE);
    if (code === 'FST_INVALID_MULTIPART_CONTENT_TYPE' || code === 'FST_FILES_LIMIT' || code === 'FST_FIELDS_LIMIT' || code === 'FST_PARTS_LIMIT') {
      throw new HttpError(400, AUDIO_MISSING);
    }
    throw err;
  }
  return form;
}

/** An uploaded file that must be a PCM WAV with sound in it. */
function checkedWav(bytes: Buffer | null): Buffer {
  if (!bytes || bytes.length === 0) throw new HttpError(400, AUDIO_MISSING);
  const wav = readWav(bytes);
  if (!wav || wav.dataBytes === 0) throw new HttpError(400, AUDIO_WRONG_TYPE);
  return bytes;
}

async function synthesise(text: string, speech: SpeechOptions): Promise<Buffer> {
  try {
    return await speak(text, speech);
  } catch (err) {
    if (err instanceof SpeechUnavailable) throw new HttpError(503, err.message, 'speech_unavailable');
    throw err;
  }
}

function sendAudio(request: FastifyRequest, reply: FastifyReply, audio: Buffer) {
  return sendWav(reply, request.headers.range, audio.length, (r) => (r ? audio.subarray(r[0], r[1] + 1) : audio));
}

const flag = (v: unknown) => v === true || v === 'true';

export interface VoicemailOptions {
  speech?: SpeechOptions;
}

export function voicemailRoutes(app: FastifyInstance, ctx: Context, options: VoicemailOptions = {}): void {
  const { db } = ctx;
  const speech = options.speech ?? {};

  const messageParams = (request: FastifyRequest): { folder: Folder; msgId: number } => {
    const { folder, id } = request.params as { folder: string; id: string };
    if (!(FOLDERS as readonly string[]).includes(folder) || !/^\d{1,9}$/.test(id)) throw new HttpError(404, MESSAGE_NOT_FOUND);
    return { folder: folder as Folder, msgId: Number(id) };
  };
  const findMessage = (request: FastifyRequest, columns: string) => {
    const { tenantId, userId } = request.auth!;
    const { folder, msgId } = messageParams(request);
    const row = db
      .prepare(`SELECT ${columns} FROM voicemail_messages WHERE tenant_id = ? AND user_id = ? AND folder = ? AND msg_id = ?`)
      .get(tenantId, userId, folder, msgId);
    if (!row) throw new HttpError(404, MESSAGE_NOT_FOUND);
    return row as MessageRow & { audio?: Buffer };
  };

  app.get('/api/calls/voicemail-messages', async (request) => {
    const { tenantId, userId } = request.auth!;
    const rows = db
      .prepare(
        `SELECT id, folder, msg_id, callerid, orig_time, duration FROM voicemail_messages
         WHERE tenant_id = ? AND user_id = ? ORDER BY folder = 'Old', orig_time DESC, id DESC`,
      )
      .all(tenantId, userId) as MessageRow[];
    return { items: rows.map(messageItem) };
  });

  app.get('/api/calls/voicemail-messages/:folder/:id/stream', async (request, reply) => {
    const row = findMessage(request, 'audio');
    return sendAudio(request, reply, row.audio!);
  });

  app.delete('/api/calls/voicemail-messages/:folder/:id', async (request) => {
    const row = findMessage(request, 'id');
    db.prepare('DELETE FROM voicemail_messages WHERE id = ?').run(row.id);
    return { ok: true };
  });

  app.post('/api/calls/voicemail-messages/:folder/:id/move', async (request) => {
    const { userId } = request.auth!;
    const moved = db.transaction(() => {
      const row = findMessage(request, 'id, folder, msg_id');
      if (row.folder === 'Old') return { folder: row.folder, id: String(row.msg_id) };
      const msgId = nextMsgId(db, userId, 'Old');
      db.prepare("UPDATE voicemail_messages SET folder = 'Old', msg_id = ? WHERE id = ?").run(msgId, row.id);
      return { folder: 'Old', id: String(msgId) };
    })();
    return { ok: true, ...moved };
  });

  // How the telephone system hands a recorded message over. Multipart:
  // "to" (the owner's e-mail), "callerid", and either the WAV in "audio" or a
  // "text" the service speaks.
  app.post('/api/admin/voicemail-messages', async (request) => {
    const { tenantId, role } = request.auth!;
    if (role !== 'tenant_admin') throw new HttpError(403, ADMINS_ONLY);
    const form = await readForm(request, GREETING_MAX_BYTES);
    const to = form.fields.get('to')?.trim().toLowerCase() ?? '';
    const owner = db.prepare('SELECT id, ext FROM users WHERE tenant_id = ? AND lower(email) = ?').get(tenantId, to) as
      | { id: number; ext: string | null }
      | undefined;
    if (!owner) throw new HttpError(404, RECIPIENT_UNKNOWN);
    if (!owner.ext) throw new HttpError(409, NO_MAILBOX, 'no_mailbox');
    const callerid = form.fields.get('callerid')?.trim() ?? '';
    if (!callerid || callerid.length > 200) throw new HttpError(400, CALLERID_MISSING);
    let audio: Buffer;
    if (form.audio) audio = checkedWav(form.audio);
    else {
      const text = form.fields.get('text')?.trim() ?? '';
      if (!text) throw new HttpError(400, AUDIO_MISSING);
      if (text.length > SPEECH_MAX_CHARS) throw new HttpError(400, TEXT_TOO_LONG);
      audio = await synthesise(text, speech);
    }
    const item = depositMessage(db, ctx.live, { tenantId, userId: owner.id }, { callerid, audio, at: ctx.now() });
    request.log.info(`Sprachbox: Nachricht ${item.id} für ${to} von ${callerid}`);
    return { item };
  });

  const greetingColumns = 'id, title, slot, text, is_active, pushed_at';

  const storeGreeting = (owner: { tenantId: number; userId: number }, g: { slot: string; title: string; text: string | null; audio: Buffer; activate: boolean }) =>
    db.transaction(() => {
      // The stand-in's mailbox is the service itself: stored is delivered.
      const stamp = serverTimestamp(ctx.now());
      if (g.activate) db.prepare('UPDATE voicemail_greetings SET is_active = 0 WHERE user_id = ? AND slot = ?').run(owner.userId, g.slot);
      const row = db
        .prepare(
          `INSERT INTO voicemail_greetings (tenant_id, user_id, slot, title, text, is_active, audio, created_at, pushed_at)
           VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING ${greetingColumns}`,
        )
        .get(owner.tenantId, owner.userId, g.slot, g.title, g.text, g.activate ? 1 : 0, g.audio, stamp, stamp) as GreetingRow;
      return greetingItem(row);
    })();

  const slotOf = (value: unknown): string => {
    const slot = value === undefined || value === null || value === '' ? 'unavail' : value;
    if (typeof slot !== 'string' || !Object.hasOwn(SLOTS, slot)) throw new HttpError(400, UNKNOWN_SLOT);
    return slot;
  };
  const titleOf = (value: unknown, slot: string): string => (typeof value === 'string' && value.trim() ? value.trim().slice(0, 100) : SLOTS[slot]!);

  app.get('/api/voicemail/greetings', async (request) => {
    const { tenantId, userId } = mailboxOf(db, request);
    const rows = db
      .prepare(`SELECT ${greetingColumns} FROM voicemail_greetings WHERE tenant_id = ? AND user_id = ? ORDER BY id DESC`)
      .all(tenantId, userId) as GreetingRow[];
    return { greetings: rows.map(greetingItem) };
  });

  app.post<{ Body: { text?: unknown; slot?: unknown; title?: unknown; activate?: unknown } }>(
    '/api/voicemail/greeting',
    { schema: { body: { type: 'object' } } },
    async (request) => {
      const owner = mailboxOf(db, request);
      const { text: rawText, slot: rawSlot, title, activate } = request.body;
      const slot = slotOf(rawSlot);
      const text = typeof rawText === 'string' ? rawText.trim() : '';
      if (!text) throw new HttpError(400, TEXT_MISSING);
      if (text.length > SPEECH_MAX_CHARS) throw new HttpError(400, TEXT_TOO_LONG);
      const audio = await synthesise(text, speech);
      return { greeting: storeGreeting(owner, { slot, title: titleOf(title, slot), text, audio, activate: flag(activate) }) };
    },
  );

  app.post('/api/voicemail/greetings/upload', async (request) => {
    const owner = mailboxOf(db, request);
    const form = await readForm(request, GREETING_MAX_BYTES);
    const audio = checkedWav(form.audio);
    const slot = slotOf(form.fields.get('slot'));
    const greeting = storeGreeting(owner, { slot, title: titleOf(form.fields.get('title'), slot), text: null, audio, activate: flag(form.fields.get('activate')) });
    return { greeting };
  });

  const findGreeting = (request: FastifyRequest, columns: string) => {
    const { tenantId, userId } = request.auth!;
    const { id } = request.params as { id: string };
    const row = /^\d{1,12}$/.test(id)
      ? db.prepare(`SELECT ${columns} FROM voicemail_greetings WHERE id = ? AND tenant_id = ? AND user_id = ?`).get(Number(id), tenantId, userId)
      : undefined;
    if (!row) throw new HttpError(404, GREETING_NOT_FOUND);
    return row as GreetingRow & { audio?: Buffer };
  };

  app.post('/api/voicemail/greeting/:id/activate', async (request) => {
    const greeting = db.transaction(() => {
      const row = findGreeting(request, 'id, slot, user_id');
      const { userId } = request.auth!;
      db.prepare('UPDATE voicemail_greetings SET is_active = 0 WHERE user_id = ? AND slot = ? AND id <> ?').run(userId, row.slot, row.id);
      db.prepare('UPDATE voicemail_greetings SET is_active = 1 WHERE id = ?').run(row.id);
      return greetingItem(db.prepare(`SELECT ${greetingColumns} FROM voicemail_greetings WHERE id = ?`).get(row.id) as GreetingRow);
    })();
    return { greeting };
  });

  app.get('/api/voicemail/greeting/:id/audio', async (request, reply) => {
    const row = findGreeting(request, 'audio');
    return sendAudio(request, reply, row.audio!);
  });
}

/** The demo's messages: spoken at seed time, so that playing one plays speech. */
const DEMO_MESSAGES: { slug: string; email: string; folder: Folder; callerid: string; agoMin: number; text: string }[] = [
  {
    slug: 'demo',
    email: 'anna@demo.test',
    folder: 'INBOX',
    callerid: '"Petra Schneider" <+493023125101>',
    agoMin: 35,
    text: 'Guten Tag Frau Albers, hier ist Petra Schneider von Schneider Haustechnik. Bitte rufen Sie mich wegen des Angebots zurück. Danke!',
  },
  {
    slug: 'demo',
    email: 'anna@demo.test',
    folder: 'INBOX',
    // As some lines present it: the number quoted in the name's place.
    callerid: '"+496990009250" <+496990009250>',
    agoMin: 190,
    text: 'Hallo, hier Weber Elektro. Die Lieferung kommt am Donnerstag gegen zehn Uhr. Auf Wiederhören.',
  },
  {
    slug: 'demo',
    email: 'anna@demo.test',
    folder: 'Old',
    callerid: '"Müller" <+4968112345>',
    agoMin: 26 * 60,
    text: 'Hier ist Müller. Ich habe Ihre Nachricht bekommen, es passt alles. Vielen Dank.',
  },
];

let demoAudio: Promise<Buffer[]> | null = null;

/**
 * The demo messages' audio, spoken once per process. Without espeak-ng the
 * demo still starts, with a beep in each message and a warning on stderr:
 * playback then works, but says nothing.
 */
export function demoVoicemailAudio(speech: SpeechOptions = {}): Promise<Buffer[]> {
  demoAudio ??= Promise.all(DEMO_MESSAGES.map((m) => speak(m.text, speech))).catch((err: unknown) => {
    if (!(err instanceof SpeechUnavailable)) throw err;
    process.emitWarning(`${err.message} Die Demo-Sprachnachrichten enthalten nur einen Ton.`);
    return DEMO_MESSAGES.map(() => toneWav());
  });
  return demoAudio;
}

/** Puts the demo messages of company `slug` into their mailboxes. */
export function seedVoicemail(db: Db, tenantId: number, slug: string, audio: Buffer[], now: number): void {
  DEMO_MESSAGES.forEach((m, i) => {
    if (m.slug !== slug) return;
    const user = db.prepare('SELECT id FROM users WHERE tenant_id = ? AND email = ?').get(tenantId, m.email) as { id: number };
    const item = depositMessage(db, null, { tenantId, userId: user.id }, { callerid: m.callerid, audio: audio[i]!, at: now - m.agoMin * 60_000 });
    if (m.folder === 'Old') {
      db.prepare("UPDATE voicemail_messages SET folder = 'Old', msg_id = ? WHERE user_id = ? AND folder = 'INBOX' AND msg_id = ?").run(
        nextMsgId(db, user.id, 'Old'),
        user.id,
        Number(item.id),
      );
    }
  });
}
