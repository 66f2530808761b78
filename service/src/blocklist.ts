import type { FastifyInstance } from 'fastify';
import { phoneMatchKey } from './contacts.ts';
import { HttpError, type Context } from './context.ts';
import { serverTimestamp } from './db.ts';
import { tenantSipDomain } from './sip-accounts.ts';

export const NOT_A_NUMBER = 'Das ist keine gültige Rufnummer.';

interface BlockRow {
  id: number;
  number: string;
  label: string | null;
  match_key: string;
  created_at: string;
}

/**
 * The company's block list. Numbers are compared in their match form, so
 * "0681 123" and "+49681123" are one entry; Kamailio gets each company's
 * list in its own database and refuses those callers (kamailio.cfg).
 */
export function blocklistRoutes(app: FastifyInstance, ctx: Context): void {
  const { db } = ctx;
  const COLUMNS = 'id, number, label, match_key, created_at';
  const domainOf = (tenantId: number) => {
    const { slug } = db.prepare('SELECT slug FROM tenants WHERE id = ?').get(tenantId) as { slug: string };
    return tenantSipDomain(slug, ctx.sip.baseDomain);
  };
  const byKey = db.prepare(`SELECT ${COLUMNS} FROM blocked_numbers WHERE tenant_id = ? AND match_key = ?`);

  app.get<{ Querystring: { number?: string } }>(
    '/api/calls/blocklist',
    { schema: { querystring: { type: 'object', properties: { number: { type: 'string', maxLength: 64 } } } } },
    async (request) => {
      const { tenantId } = request.auth!;
      if (request.query.number === undefined) {
        return { items: db.prepare(`SELECT ${COLUMNS} FROM blocked_numbers WHERE tenant_id = ? ORDER BY id`).all(tenantId) };
      }
      const key = phoneMatchKey(request.query.number);
      const entry = key === null ? undefined : (byKey.get(tenantId, key) as BlockRow | undefined);
      return { blocked: !!entry, entry: entry ?? null };
    },
  );

  app.post<{ Body: { number: string; label?: string | null } }>(
    '/api/calls/blocklist',
    {
      schema: {
        body: {
          type: 'object',
          required: ['number'],
          properties: { number: { type: 'string', maxLength: 64 }, label: { type: ['string', 'null'], maxLength: 200 } },
        },
      },
    },
    async (request) => {
      const { tenantId } = request.auth!;
      const number = request.body.number.trim();
      const key = phoneMatchKey(number);
      if (key === null) throw new HttpError(400, NOT_A_NUMBER);
      const item = db.transaction(() => {
        // Blocking a blocked number again keeps the entry it has.
        const present = byKey.get(tenantId, key) as BlockRow | undefined;
        if (present) return present;
        return db
          .prepare(
            `INSERT INTO blocked_numbers (tenant_id, number, match_key, label, created_at) VALUES (?, ?, ?, ?, ?)
             RETURNING ${COLUMNS}`,
          )
          .get(tenantId, number, key, request.body.label?.trim() || null, serverTimestamp(ctx.now())) as BlockRow;
      })();
      ctx.subscribers?.block(domainOf(tenantId), key);
      return { item };
    },
  );

  app.delete<{ Params: { id: number } }>(
    '/api/calls/blocklist/:id',
    { schema: { params: { type: 'object', required: ['id'], properties: { id: { type: 'integer', minimum: 1 } } } } },
    async (request) => {
      const { tenantId } = request.auth!;
      const row = db
        .prepare('DELETE FROM blocked_numbers WHERE id = ? AND tenant_id = ? RETURNING match_key')
        .get(request.params.id, tenantId) as { match_key: string } | undefined;
      if (!row) throw new HttpError(404, 'Eintrag nicht gefunden.');
      ctx.subscribers?.unblock(domainOf(tenantId), row.match_key);
      return { ok: true };
    },
  );
}
