// What Kamailio needs of the users' routing settings, written into its own
// database (the subscriber file) the moment a setting changes: the registrar
// reads these rows for every call it routes (kamailio.cfg, route[ROUTING]),
// so a switch applies to the very next call without any reload.
import Database from 'better-sqlite3';
import { ensureSubscriberSchema, MEMBERS_TABLE, ROUTING_TABLE, TARGETS_TABLE } from '../kamailio/subscriber-schema.mjs';
import type { Db } from './db.ts';
import { tenantSipDomain } from './sip-accounts.ts';

/** The ring time that applies while the user has set none. */
export const DEFAULT_RING_SECONDS = 25;

/** One user's row as Kamailio reads it; null when every setting is at its default. */
export interface RoutingRow {
  dnd: number;
  fwd_always: string;
  fwd_busy: string;
  fwd_noanswer: string;
  ring_ms: number;
  bob: number;
  clip: string;
}

/** The row for a user from the service's tables, or null for plain routing. */
export function routingRowOf(db: Db, userId: number): RoutingRow | null {
  const s = db.prepare('SELECT dnd, clip, ring_seconds, bob FROM call_routing WHERE user_id = ?').get(userId) as
    | { dnd: number; clip: string | null; ring_seconds: number | null; bob: number }
    | undefined;
  const forwards = Object.fromEntries(
    (db.prepare('SELECT type, target FROM call_forwards WHERE user_id = ?').all(userId) as { type: string; target: string }[]).map(
      (f) => [f.type, f.target],
    ),
  );
  const row: RoutingRow = {
    dnd: s?.dnd ? 1 : 0,
    fwd_always: forwards.always ?? '',
    fwd_busy: forwards.busy ?? '',
    fwd_noanswer: forwards.noanswer ?? '',
    ring_ms: (s?.ring_seconds ?? DEFAULT_RING_SECONDS) * 1000,
    bob: s?.bob ? 1 : 0,
    clip: s?.clip ?? '',
  };
  const plain =
    !row.dnd && !row.fwd_always && !row.fwd_busy && !row.fwd_noanswer && !row.bob && !row.clip;
  return plain ? null : row;
}

export class RoutingTable {
  readonly #db: Database.Database;
  readonly #put: Database.Statement;
  readonly #drop: Database.Statement;

  constructor(file: string) {
    ensureSubscriberSchema(file);
    this.#db = new Database(file);
    this.#db.pragma('busy_timeout = 5000');
    this.#put = this.#db.prepare(`
      INSERT INTO ${ROUTING_TABLE} (domain, ext, dnd, fwd_always, fwd_busy, fwd_noanswer, ring_ms, bob, clip)
      VALUES (@domain, @ext, @dnd, @fwd_always, @fwd_busy, @fwd_noanswer, @ring_ms, @bob, @clip)
      ON CONFLICT (domain, ext) DO UPDATE SET dnd = excluded.dnd, fwd_always = excluded.fwd_always,
        fwd_busy = excluded.fwd_busy, fwd_noanswer = excluded.fwd_noanswer, ring_ms = excluded.ring_ms,
        bob = excluded.bob, clip = excluded.clip`);
    this.#drop = this.#db.prepare(`DELETE FROM ${ROUTING_TABLE} WHERE domain = ? AND ext = ?`);
  }

  /** Writes one user's routing (null: plain routing, no row). */
  putUser(domain: string, ext: string, row: RoutingRow | null): void {
    if (row) this.#put.run({ domain, ext, ...row });
    else this.#drop.run(domain, ext);
  }

  /** Replaces a company's target numbers and their logged-in members. */
  putTargets(domain: string, targets: { number: string; members: string[] }[]): void {
    this.#db.transaction(() => {
      this.#db.prepare(`DELETE FROM ${TARGETS_TABLE} WHERE domain = ?`).run(domain);
      this.#db.prepare(`DELETE FROM ${MEMBERS_TABLE} WHERE domain = ?`).run(domain);
      const target = this.#db.prepare(`INSERT INTO ${TARGETS_TABLE} (domain, number) VALUES (?, ?)`);
      const member = this.#db.prepare(`INSERT OR IGNORE INTO ${MEMBERS_TABLE} (domain, number, ext) VALUES (?, ?, ?)`);
      for (const t of targets) {
        target.run(domain, t.number);
        for (const ext of t.members) member.run(domain, t.number, ext);
      }
    })();
  }

  /** Makes the tables hold exactly what the service database says, for every company. */
  syncFrom(db: Db, baseDomain: string): void {
    const users = db
      .prepare('SELECT u.id, u.ext, t.slug FROM users u JOIN tenants t ON t.id = u.tenant_id WHERE u.ext IS NOT NULL')
      .all() as { id: number; ext: string; slug: string }[];
    const tenants = db.prepare('SELECT id, slug FROM tenants').all() as { id: number; slug: string }[];
    this.#db.transaction(() => {
      // Rows of companies or extensions that are gone go too.
      for (const table of [ROUTING_TABLE, TARGETS_TABLE, MEMBERS_TABLE]) this.#db.prepare(`DELETE FROM ${table}`).run();
      for (const u of users) this.putUser(tenantSipDomain(u.slug, baseDomain), u.ext, routingRowOf(db, u.id));
      for (const t of tenants) this.putTargets(tenantSipDomain(t.slug, baseDomain), targetsOf(db, t.id));
    })();
  }

  close(): void {
    this.#db.close();
  }
}

/** A company's target numbers with the extensions of their logged-in members. */
export function targetsOf(db: Db, tenantId: number): { number: string; members: string[] }[] {
  const rows = db
    .prepare(
      `SELECT t.number, u.ext FROM call_targets t
         LEFT JOIN call_target_members m ON m.target_id = t.id AND m.logged_in = 1
         LEFT JOIN users u ON u.id = m.user_id
       WHERE t.tenant_id = ? ORDER BY t.number`,
    )
    .all(tenantId) as { number: string; ext: string | null }[];
  const byNumber = new Map<string, string[]>();
  for (const r of rows) {
    const members = byNumber.get(r.number) ?? [];
    if (r.ext) members.push(r.ext);
    byNumber.set(r.number, members);
  }
  return [...byNumber].map(([number, members]) => ({ number, members }));
}
