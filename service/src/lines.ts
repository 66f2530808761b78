// The company's outgoing lines: a client puts a line's prefix in front of the
// number it dials, and the registrar takes it off again and notes the line
// (kamailio.cfg, route[LINE]). The service keeps the lines per company and
// writes them into Kamailio's database at start-up.
import Database from 'better-sqlite3';
import type { FastifyInstance } from 'fastify';
import { ensureSubscriberSchema, LINES_TABLE } from '../kamailio/subscriber-schema.mjs';
import type { Context } from './context.ts';
import type { Db } from './db.ts';
import { tenantSipDomain } from './sip-accounts.ts';

/** Demo lines by company. Prefixes are no extension or target number of theirs. */
export const DEMO_LINES: Record<string, { prefix: string; label: string }[]> = {
  demo: [
    { prefix: '71', label: 'Zentrale' },
    { prefix: '72', label: 'Vertrieb' },
  ],
};

/** Seeds a company's lines (inside the caller's transaction). */
export function seedLines(db: Db, tenantId: number, slug: string): void {
  const insert = db.prepare('INSERT INTO call_lines (tenant_id, prefix, label, position) VALUES (?, ?, ?, ?)');
  (DEMO_LINES[slug] ?? []).forEach((l, i) => insert.run(tenantId, l.prefix, l.label, i));
}

function linesOf(db: Db, tenantId: number): { prefix: string; label: string }[] {
  return db.prepare('SELECT prefix, label FROM call_lines WHERE tenant_id = ? ORDER BY position, id').all(tenantId) as {
    prefix: string;
    label: string;
  }[];
}

/** Makes Kamailio's line table hold exactly the companies' lines. */
export function syncLines(sipDb: string, db: Db, baseDomain: string): void {
  ensureSubscriberSchema(sipDb);
  const sip = new Database(sipDb);
  try {
    sip.pragma('busy_timeout = 5000');
    const tenants = db.prepare('SELECT id, slug FROM tenants').all() as { id: number; slug: string }[];
    const insert = sip.prepare(`INSERT OR REPLACE INTO ${LINES_TABLE} (domain, prefix, label) VALUES (?, ?, ?)`);
    sip.transaction(() => {
      sip.prepare(`DELETE FROM ${LINES_TABLE}`).run();
      for (const t of tenants) {
        // A line without prefix is the standard line: nothing to take off.
        for (const l of linesOf(db, t.id)) if (l.prefix) insert.run(tenantSipDomain(t.slug, baseDomain), l.prefix, l.label);
      }
    })();
  } finally {
    sip.close();
  }
}

export function lineRoutes(app: FastifyInstance, ctx: Context): void {
  app.get('/api/calls/lines', async (request) => ({ lines: linesOf(ctx.db, request.auth!.tenantId) }));
}
