/**
 * Feedback tickets: fault reports, wishes and questions sent from inside the
 * client, each with an optional picture of the window. Every company counts
 * its own tickets from 1, so the number a user is told is the one the
 * company's support speaks of.
 *
 * The picture arrives as a JPEG data address. Its bytes must decode as a
 * JPEG of a bounded size before anything is stored: a report is no way to
 * park arbitrary files on the service. The company's administrators read the
 * tickets back (GET /api/admin/feedback/:nr and its screenshot).
 */
import type { FastifyError, FastifyInstance, FastifyReply, FastifyRequest } from 'fastify';
import sharp from 'sharp';
import { HttpError, type Context } from './context.ts';
import { serverTimestamp, type Db } from './db.ts';

export const TYPES = ['bug', 'feature', 'frage'] as const;
export type FeedbackType = (typeof TYPES)[number];
export const TITLE_MAX = 200;
export const DESCRIPTION_MAX = 8000;
export const SCREENSHOT_MAX_BYTES = 8 * 1024 * 1024;
/** A window picture is at most about 1 600 px wide; anything far beyond that is no screenshot. */
const SCREENSHOT_MAX_PIXELS = 5000 * 5000;
const DATA_PREFIX = 'data:image/jpeg;base64,';
// Base64 of the largest picture, the texts and the context fit easily.
const BODY_LIMIT = Math.ceil(SCREENSHOT_MAX_BYTES / 3) * 4 + 256 * 1024;

export const BAD_TYPE = `Ungültige Art der Meldung (typ: ${TYPES.join(', ')}).`;
export const BAD_TITLE = `Der Titel fehlt oder ist zu lang (1 bis ${TITLE_MAX} Zeichen).`;
export const BAD_DESCRIPTION = `Die Beschreibung ist zu lang (höchstens ${DESCRIPTION_MAX} Zeichen).`;
export const BAD_CONTEXT = 'Ungültiger Kontext der Meldung.';
export const SCREENSHOT_TOO_LARGE = 'Der Screenshot ist zu groß (höchstens 8 MB).';
export const SCREENSHOT_NOT_JPEG = 'Der Screenshot ist kein lesbares JPEG-Bild.';
export const ADMINS_ONLY = 'Nur Administratoren der Firma können Meldungen lesen.';
export const TICKET_NOT_FOUND = 'Ticket nicht gefunden.';
export const NO_SCREENSHOT = 'Dieses Ticket hat keinen Screenshot.';

/** The context keys the client sends, each a short text. */
const CONTEXT_KEYS = ['surface', 'version', 'view', 'nav', 'url', 'viewport'] as const;
const CONTEXT_MAX = 2000;

export interface TicketRow {
  nr: number;
  user_id: number;
  typ: FeedbackType;
  titel: string;
  beschreibung: string;
  context: string;
  screenshot_width: number | null;
  screenshot_height: number | null;
  created_at: string;
}

/**
 * The picture's bytes, when the address is a base64 JPEG that decodes whole
 * (a cut-off file fails too). Throws the German error to show otherwise.
 */
export async function checkScreenshot(address: string): Promise<{ bytes: Buffer; width: number; height: number }> {
  if (!address.startsWith(DATA_PREFIX)) throw new HttpError(400, SCREENSHOT_NOT_JPEG);
  const body = address.slice(DATA_PREFIX.length);
  if (body.length > Math.ceil(SCREENSHOT_MAX_BYTES / 3) * 4) throw new HttpError(400, SCREENSHOT_TOO_LARGE);
  // Node's decoder skips what is not base64; a strict check keeps a text with a picture inside from passing.
  if (!/^[A-Za-z0-9+/]*={0,2}$/.test(body) || body.length % 4 !== 0) throw new HttpError(400, SCREENSHOT_NOT_JPEG);
  const bytes = Buffer.from(body, 'base64');
  if (bytes.length > SCREENSHOT_MAX_BYTES) throw new HttpError(400, SCREENSHOT_TOO_LARGE);
  if (bytes.length < 3 || bytes[0] !== 0xff || bytes[1] !== 0xd8 || bytes[2] !== 0xff) throw new HttpError(400, SCREENSHOT_NOT_JPEG);
  try {
    const img = sharp(bytes, { failOn: 'warning', limitInputPixels: SCREENSHOT_MAX_PIXELS });
    const meta = await img.metadata();
    if (meta.format !== 'jpeg' || !meta.width || !meta.height) throw new Error('not a JPEG');
    // Decodes every pixel: the header alone says nothing about the rest.
    await img.stats();
    return { bytes, width: meta.width, height: meta.height };
  } catch {
    throw new HttpError(400, SCREENSHOT_NOT_JPEG);
  }
}

/** Stores a ticket under the company's next number. */
export function fileTicket(
  db: Db,
  owner: { tenantId: number; userId: number },
  t: { typ: FeedbackType; titel: string; beschreibung: string; context: Record<string, string>; screenshot: { bytes: Buffer; width: number; height: number } | null; at: number },
): number {
  // One statement: the next number is read and taken at once, so two reports at the same moment get two numbers.
  const row = db
    .prepare(
      `INSERT INTO feedback_tickets (tenant_id, nr, user_id, typ, titel, beschreibung, context, screenshot, screenshot_width, screenshot_height, created_at)
       SELECT ?, COALESCE(MAX(nr), 0) + 1, ?, ?, ?, ?, ?, ?, ?, ?, ? FROM feedback_tickets WHERE tenant_id = ?
       RETURNING nr`,
    )
    .get(
      owner.tenantId,
      owner.userId,
      t.typ,
      t.titel,
      t.beschreibung,
      JSON.stringify(t.context),
      t.screenshot?.bytes ?? null,
      t.screenshot?.width ?? null,
      t.screenshot?.height ?? null,
      serverTimestamp(t.at),
      owner.tenantId,
    ) as { nr: number };
  return row.nr;
}

function readContext(raw: unknown): Record<string, string> {
  if (raw === undefined || raw === null) return {};
  if (typeof raw !== 'object' || Array.isArray(raw)) throw new HttpError(400, BAD_CONTEXT);
  const out: Record<string, string> = {};
  for (const key of CONTEXT_KEYS) {
    const v = (raw as Record<string, unknown>)[key];
    if (v === undefined || v === null) continue;
    if (typeof v !== 'string' || v.length > CONTEXT_MAX) throw new HttpError(400, BAD_CONTEXT);
    out[key] = v;
  }
  return out;
}

const NR_PARAMS = { type: 'object', required: ['nr'], properties: { nr: { type: 'integer', minimum: 1 } } } as const;

export function feedbackRoutes(app: FastifyInstance, ctx: Context): void {
  const { db } = ctx;

  // The route takes more than the service's usual body limit; past its own, the sender hears why in German.
  // Every other error goes on to the service's own handler.
  const tooLarge = (err: FastifyError, _request: FastifyRequest, reply: FastifyReply) => {
    if (err.code === 'FST_ERR_CTP_BODY_TOO_LARGE') return reply.code(413).send({ error: SCREENSHOT_TOO_LARGE });
    throw err;
  };

  app.post<{ Body: { typ?: unknown; titel?: unknown; beschreibung?: unknown; screenshot?: unknown; context?: unknown } }>(
    '/api/feedback',
    { bodyLimit: BODY_LIMIT, errorHandler: tooLarge, schema: { body: { type: 'object' } } },
    async (request) => {
      const { tenantId, userId } = request.auth!;
      const b = request.body;
      if (typeof b.typ !== 'string' || !(TYPES as readonly string[]).includes(b.typ)) throw new HttpError(400, BAD_TYPE);
      const titel = typeof b.titel === 'string' ? b.titel.trim() : '';
      if (!titel || titel.length > TITLE_MAX) throw new HttpError(400, BAD_TITLE);
      if (b.beschreibung !== undefined && b.beschreibung !== null && typeof b.beschreibung !== 'string') throw new HttpError(400, BAD_DESCRIPTION);
      const beschreibung = (b.beschreibung ?? '').trim();
      if (beschreibung.length > DESCRIPTION_MAX) throw new HttpError(400, BAD_DESCRIPTION);
      const context = readContext(b.context);
      if (b.screenshot !== undefined && b.screenshot !== null && typeof b.screenshot !== 'string') throw new HttpError(400, SCREENSHOT_NOT_JPEG);
      const screenshot = b.screenshot ? await checkScreenshot(b.screenshot) : null;
      const nr = fileTicket(db, { tenantId, userId }, { typ: b.typ as FeedbackType, titel, beschreibung, context, screenshot, at: ctx.now() });
      request.log.info(`Feedback-Ticket ${nr} (${b.typ})${screenshot ? ` mit Screenshot ${screenshot.width}×${screenshot.height}` : ''}`);
      return { ticket_nr: nr };
    },
  );

  const ticketOf = (request: FastifyRequest<{ Params: { nr: number } }>) => {
    const { tenantId, role } = request.auth!;
    if (role !== 'tenant_admin') throw new HttpError(403, ADMINS_ONLY);
    const row = db
      .prepare(
        `SELECT nr, user_id, typ, titel, beschreibung, context, screenshot_width, screenshot_height, created_at
         FROM feedback_tickets WHERE tenant_id = ? AND nr = ?`,
      )
      .get(tenantId, request.params.nr) as TicketRow | undefined;
    if (!row) throw new HttpError(404, TICKET_NOT_FOUND);
    return { tenantId, row };
  };

  app.get<{ Params: { nr: number } }>('/api/admin/feedback/:nr', { schema: { params: NR_PARAMS } }, async (request) => {
    const { row } = ticketOf(request);
    const { screenshot_width, screenshot_height, context, ...rest } = row;
    return {
      ticket: {
        ...rest,
        context: JSON.parse(context) as Record<string, string>,
        screenshot: screenshot_width ? { width: screenshot_width, height: screenshot_height, url: `/api/admin/feedback/${row.nr}/screenshot` } : null,
      },
    };
  });

  app.get<{ Params: { nr: number } }>('/api/admin/feedback/:nr/screenshot', { schema: { params: NR_PARAMS } }, async (request, reply) => {
    const { tenantId, row } = ticketOf(request);
    const pic = db.prepare('SELECT screenshot FROM feedback_tickets WHERE tenant_id = ? AND nr = ?').get(tenantId, row.nr) as { screenshot: Buffer | null };
    if (!pic.screenshot) throw new HttpError(404, NO_SCREENSHOT);
    return reply.type('image/jpeg').header('Cache-Control', 'private, no-store').send(pic.screenshot);
  });
}
