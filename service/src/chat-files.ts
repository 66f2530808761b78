/**
 * Chat attachments: the upload endpoint and the file endpoint.
 *
 * A file's type is what its bytes are, never the name or the type the
 * browser claims: only the kinds the chat offers are taken, and everything is
 * served back with that checked type. Only pictures, sound and video are
 * shown inline; every other file goes out as a download, so that nothing
 * uploaded can run as a page in the service's origin. A file is readable by
 * the members of the conversation it was uploaded to, nobody else.
 */
import path from 'node:path';
import type { FastifyInstance } from 'fastify';
import sharp from 'sharp';
import { chatCaller, chatTime, CONVERSATION_NOT_FOUND, type ChatStore } from './chat.ts';
import { HttpError, type Context } from './context.ts';
import { pictureType, PICTURE_TYPES } from './photos.ts';
import { randomToken } from './secrets.ts';

export const FILE_MAX_BYTES = 25 * 1024 * 1024;
export const FILE_TOO_LARGE = 'Die Datei ist zu groß (höchstens 25 MB).';
export const FILE_WRONG_TYPE =
  'Dieser Dateityp wird nicht angenommen (erlaubt: Bilder JPEG, PNG, GIF, WebP; PDF, Word, Excel, ZIP; MP3, MP4, OGG, WebM, M4A; Kontakt- und Kalenderdateien).';
export const PICTURE_UNREADABLE = 'Das Bild lässt sich nicht lesen.';
export const FILE_MISSING = 'Keine Datei im Formularfeld „datei“.';
export const FILE_NOT_FOUND = 'Datei nicht gefunden.';

const THUMB_EDGE = 320;
/** Larger pictures are refused before they are decoded: a small file can unpack to gigabytes. */
const PICTURE_MAX_PIXELS = 40_000_000;

export interface Sniffed {
  mime: string;
  ext: string;
}

const ascii = (b: Buffer, from: number, to: number) => b.toString('latin1', from, to);

/** Text files the chat knows (contact and calendar cards), by their first line. */
function textCard(bytes: Buffer): Sniffed | null {
  let head = bytes.subarray(0, 64).toString('utf8');
  if (head.charCodeAt(0) === 0xfeff) head = head.slice(1);
  head = head.trimStart().toUpperCase();
  if (head.startsWith('BEGIN:VCARD')) return { mime: 'text/vcard', ext: 'vcf' };
  if (head.startsWith('BEGIN:VCALENDAR')) return { mime: 'text/calendar', ext: 'ics' };
  return null;
}

/**
 * The kind of an uploaded file by its bytes. Containers that several kinds
 * share (ZIP for Word and Excel documents, the compound file for their old
 * forms, ISO media for video and sound) take the kind the name names among
 * those the bytes allow.
 */
export function sniffChatFile(bytes: Buffer, name: string): Sniffed | null {
  const ext = path.extname(name).slice(1).toLowerCase();
  const picture = pictureType(bytes);
  if (picture) return { mime: PICTURE_TYPES[picture], ext: picture };
  if (ascii(bytes, 0, 6) === 'GIF87a' || ascii(bytes, 0, 6) === 'GIF89a') return { mime: 'image/gif', ext: 'gif' };
  if (ascii(bytes, 0, 5) === '%PDF-') return { mime: 'application/pdf', ext: 'pdf' };
  if (ascii(bytes, 0, 4) === 'PK\x03\x04') {
    if (ext === 'docx') return { mime: 'application/vnd.openxmlformats-officedocument.wordprocessingml.document', ext };
    if (ext === 'xlsx') return { mime: 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet', ext };
    return { mime: 'application/zip', ext: 'zip' };
  }
  if (bytes.subarray(0, 8).equals(Buffer.from([0xd0, 0xcf, 0x11, 0xe0, 0xa1, 0xb1, 0x1a, 0xe1]))) {
    if (ext === 'xls') return { mime: 'application/vnd.ms-excel', ext };
    if (ext === 'doc') return { mime: 'application/msword', ext };
    return null;
  }
  if (ascii(bytes, 0, 3) === 'ID3' || (bytes.length >= 2 && bytes[0] === 0xff && (bytes[1]! & 0xe6) === 0xe2)) return { mime: 'audio/mpeg', ext: 'mp3' };
  if (ascii(bytes, 0, 4) === 'OggS') return { mime: 'audio/ogg', ext: 'ogg' };
  // Voice messages recorded in a browser are WebM: taken as sound.
  if (bytes.subarray(0, 4).equals(Buffer.from([0x1a, 0x45, 0xdf, 0xa3]))) return { mime: 'audio/webm', ext: 'webm' };
  if (bytes.length >= 12 && ascii(bytes, 4, 8) === 'ftyp') {
    const brand = ascii(bytes, 8, 12);
    if (brand === 'M4A ' || ext === 'm4a') return { mime: 'audio/mp4', ext: 'm4a' };
    return { mime: 'video/mp4', ext: 'mp4' };
  }
  return textCard(bytes);
}

/** What a browser may show in place: pictures, sound and video. Everything else is a download. */
export function showsInline(mime: string): boolean {
  return /^image\/(jpeg|png|gif|webp)$/.test(mime) || /^(audio|video)\//.test(mime);
}

/** The thumbnail of a picture in its own format (GIF becomes PNG), or null when the bytes are no readable picture. */
async function thumbnail(bytes: Buffer, mime: string): Promise<{ bytes: Buffer; mime: string } | null> {
  try {
    const img = sharp(bytes, { limitInputPixels: PICTURE_MAX_PIXELS, animated: false })
      .rotate()
      .resize(THUMB_EDGE, THUMB_EDGE, { fit: 'inside', withoutEnlargement: true });
    if (mime === 'image/jpeg') return { bytes: await img.jpeg({ quality: 80 }).toBuffer(), mime };
    if (mime === 'image/webp') return { bytes: await img.webp({ quality: 80 }).toBuffer(), mime };
    return { bytes: await img.png().toBuffer(), mime: 'image/png' };
  } catch {
    return null;
  }
}

/** A name fit for a header and a file system: no path, no control characters. */
export function cleanFileName(name: string): string {
  const base = name.replace(/\\/g, '/').split('/').pop() ?? '';
  // eslint-disable-next-line no-control-regex
  const clean = base.replace(/[\u0000-\u001f\u007f"]/g, '').trim().slice(0, 200);
  return clean || 'datei';
}

function contentDisposition(kind: 'inline' | 'attachment', name: string): string {
  const ascii = name.replace(/[^\x20-\x7e]/g, '_').replace(/[\\"]/g, '_');
  return `${kind}; filename="${ascii}"; filename*=UTF-8''${encodeURIComponent(name)}`;
}

interface UploadRefusal {
  status: number;
  message: string;
}

export function chatFileRoutes(app: FastifyInstance, ctx: Context, store: ChatStore): void {
  const refuse = (reply: { code: (n: number) => { send: (b: unknown) => unknown } }, r: UploadRefusal) =>
    reply.code(r.status).send({ success: false, message: r.message, error: r.message });

  app.post('/api/chat/upload', async (request, reply) => {
    const me = chatCaller(ctx.db, request);
    const fields = new Map<string, string>();
    let file: { name: string; bytes: Buffer } | null = null;
    try {
      for await (const part of request.parts({ limits: { fileSize: FILE_MAX_BYTES, files: 1, fields: 4, fieldSize: 256 } })) {
        if (part.type === 'field') {
          if (typeof part.value === 'string') fields.set(part.fieldname, part.value);
        } else if (part.fieldname === 'datei' && !file) {
          file = { name: cleanFileName(part.filename ?? ''), bytes: await part.toBuffer() };
        } else {
          part.file.resume();
        }
      }
    } catch (err) {
      const code = (err as { code?: string }).code;
      if (code === 'FST_REQ_FILE_TOO_LARGE') return refuse(reply, { status: 413, message: FILE_TOO_LARGE });
      if (code === 'FST_INVALID_MULTIPART_CONTENT_TYPE' || code === 'FST_FILES_LIMIT') return refuse(reply, { status: 400, message: FILE_MISSING });
      throw err;
    }
    const conversationId = Number(fields.get('conversation_id'));
    if (!Number.isSafeInteger(conversationId) || conversationId <= 0) throw new HttpError(404, CONVERSATION_NOT_FOUND, 'not_found');
    store.conversation(me, conversationId);
    if (!file || file.bytes.length === 0) return refuse(reply, { status: 400, message: FILE_MISSING });
    const kind = sniffChatFile(file.bytes, file.name);
    if (!kind) return refuse(reply, { status: 415, message: FILE_WRONG_TYPE });
    let thumb: { bytes: Buffer; mime: string } | null = null;
    if (kind.mime.startsWith('image/')) {
      thumb = await thumbnail(file.bytes, kind.mime);
      if (!thumb) return refuse(reply, { status: 415, message: PICTURE_UNREADABLE });
    }
    // The stored name keeps the checked extension: the one the sender typed
    // may promise another kind than the bytes are.
    const stem = path.basename(file.name, path.extname(file.name)) || 'datei';
    const name = `${stem}.${kind.ext}`;
    const filePath = `${me.tenantId}/${randomToken(12).replace(/[^A-Za-z0-9]/g, '')}.${kind.ext}`;
    ctx.db
      .prepare(
        `INSERT INTO chat_files (tenant_id, conversation_id, uploaded_by, path, name, mime, size, bytes, thumb, thumb_mime, created_at)
         VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)`,
      )
      .run(me.tenantId, conversationId, me.userId, filePath, name, kind.mime, file.bytes.length, file.bytes, thumb?.bytes ?? null, thumb?.mime ?? null, chatTime(ctx.now()));
    return { success: true, message: 'OK', datei_path: filePath, datei_name: name, datei_mime: kind.mime, datei_size: file.bytes.length };
  });

  app.get<{ Querystring: { path?: string } }>('/api/chat/file', async (request, reply) => {
    const me = chatCaller(ctx.db, request);
    const asked = typeof request.query.path === 'string' ? request.query.path : '';
    const thumbOf = /^(.*)_thumb(\.[a-z0-9]+)$/.exec(asked);
    const row = ctx.db
      .prepare(
        `SELECT f.name, f.mime, f.bytes, f.thumb, f.thumb_mime FROM chat_files f
         JOIN chat_members m ON m.conversation_id = f.conversation_id AND m.member_typ = 'user' AND m.member_id = ?
         WHERE f.tenant_id = ? AND f.path = ?`,
      )
      .get(me.userId, me.tenantId, thumbOf ? `${thumbOf[1]}${thumbOf[2]}` : asked) as
      | { name: string; mime: string; bytes: Buffer; thumb: Buffer | null; thumb_mime: string | null }
      | undefined;
    const wantsThumb = thumbOf !== null && row?.thumb != null;
    if (!row || (thumbOf && !wantsThumb)) throw new HttpError(404, FILE_NOT_FOUND, 'not_found');
    const mime = wantsThumb ? row.thumb_mime! : row.mime;
    return reply
      .header('Content-Type', mime)
      .header('Content-Disposition', contentDisposition(showsInline(mime) ? 'inline' : 'attachment', row.name))
      .header('Cache-Control', 'private, max-age=86400')
      .send(wantsThumb ? row.thumb : row.bytes);
  });
}
