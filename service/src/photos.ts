import fs from 'node:fs';
import path from 'node:path';
import type { FastifyInstance } from 'fastify';
import { NOT_FOUND, type ContactStore } from './contacts.ts';
import { HttpError } from './context.ts';

export const PHOTO_MAX_BYTES = 5 * 1024 * 1024;
export const PHOTO_TOO_LARGE = 'Das Foto ist zu groß (höchstens 5 MB).';
export const PHOTO_WRONG_TYPE = 'Nur Fotos im Format JPEG, PNG oder WebP werden angenommen.';
export const PHOTO_MISSING = 'Kein Foto im Formularfeld „photo“.';

/** The content type of each picture kind `pictureType` tells. */
export const PICTURE_TYPES = {
  jpg: 'image/jpeg',
  png: 'image/png',
  webp: 'image/webp',
} as const;
type Ext = keyof typeof PICTURE_TYPES;

/**
 * The picture type by the file's first bytes. The name and the type the
 * browser claims are the sender's to choose: a page renamed to ".jpg" must
 * not be served back as something a browser would run.
 */
export function pictureType(bytes: Buffer): Ext | null {
  if (bytes.length >= 3 && bytes[0] === 0xff && bytes[1] === 0xd8 && bytes[2] === 0xff) return 'jpg';
  if (bytes.subarray(0, 8).equals(Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]))) return 'png';
  if (bytes.length >= 12 && bytes.toString('latin1', 0, 4) === 'RIFF' && bytes.toString('latin1', 8, 12) === 'WEBP') return 'webp';
  return null;
}

const ID_PARAMS = {
  type: 'object',
  required: ['id'],
  properties: { id: { type: 'integer', minimum: 1 } },
} as const;

/** Contact photos as files in `dir`, named from the company's and the contact's ids only. */
export function photoRoutes(app: FastifyInstance, store: ContactStore, dir: string): void {
  fs.mkdirSync(dir, { recursive: true });
  const fileOf = (name: string) => path.join(dir, path.basename(name));
  const removeFile = (name: string | null) => {
    if (name) fs.rmSync(fileOf(name), { force: true });
  };

  app.post<{ Params: { id: number } }>('/api/contacts/:id/photo', { schema: { params: ID_PARAMS } }, async (request) => {
    const { tenantId } = request.auth!;
    const { id } = request.params;
    if (!store.row(tenantId, id)) throw new HttpError(404, NOT_FOUND);
    let bytes: Buffer | null = null;
    try {
      for await (const part of request.files({ limits: { fileSize: PHOTO_MAX_BYTES, files: 1 } })) {
        if (part.fieldname === 'photo' && bytes === null) bytes = await part.toBuffer();
        else part.file.resume();
      }
    } catch (err) {
      const code = (err as { code?: string }).code;
      if (code === 'FST_REQ_FILE_TOO_LARGE') throw new HttpError(413, PHOTO_TOO_LARGE);
      if (code === 'FST_INVALID_MULTIPART_CONTENT_TYPE' || code === 'FST_FILES_LIMIT') throw new HttpError(400, PHOTO_MISSING);
      throw err;
    }
    if (bytes === null || bytes.length === 0) throw new HttpError(400, PHOTO_MISSING);
    const ext = pictureType(bytes);
    if (ext === null) throw new HttpError(415, PHOTO_WRONG_TYPE);

    const name = `${tenantId}-${id}.${ext}`;
    const temp = fileOf(`${name}.${process.pid}.tmp`);
    fs.writeFileSync(temp, bytes);
    fs.renameSync(temp, fileOf(name));
    const before = store.row(tenantId, id);
    // Another type under another name: the old file would stay behind.
    if (before?.photo_file && before.photo_file !== name) removeFile(before.photo_file);
    const rev = store.setPhoto(tenantId, id, name, PICTURE_TYPES[ext]);
    return { rev, photo_url: `/api/contacts/${id}/photo` };
  });

  app.delete<{ Params: { id: number } }>('/api/contacts/:id/photo', { schema: { params: ID_PARAMS } }, async (request) => {
    const { tenantId } = request.auth!;
    const { id } = request.params;
    const row = store.row(tenantId, id);
    if (!row) throw new HttpError(404, NOT_FOUND);
    if (!row.photo_file) return { rev: row.rev, photo_url: null };
    const rev = store.setPhoto(tenantId, id, null, null);
    removeFile(row.photo_file);
    return { rev, photo_url: null };
  });

  app.get<{ Params: { id: number } }>('/api/contacts/:id/photo', { schema: { params: ID_PARAMS } }, async (request, reply) => {
    const row = store.row(request.auth!.tenantId, request.params.id);
    if (!row?.photo_file || !row.photo_type) throw new HttpError(404, 'Kein Foto vorhanden.');
    // Lists show the photo under its plain address: the browser asks again
    // every time and gets "not modified" until the contact changes.
    const etag = `"${row.id}-${row.rev}"`;
    reply.header('ETag', etag).header('Cache-Control', 'private, no-cache');
    if (request.headers['if-none-match'] === etag) return reply.code(304).send();
    let bytes: Buffer;
    try {
      bytes = fs.readFileSync(fileOf(row.photo_file));
    } catch {
      throw new HttpError(404, 'Kein Foto vorhanden.');
    }
    return reply.type(row.photo_type).send(bytes);
  });
}
