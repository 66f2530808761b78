import Database from 'better-sqlite3';
import { ensureSubscriberSchema } from '../kamailio/subscriber-schema.mjs';
import type { Db } from './db.ts';
import { md5, randomToken } from './secrets.ts';

/**
 * Kamailio's `subscriber` table in its own SQLite file. Only the HA1 digests
 * are written (realm = SIP domain), never the password itself: the registrar
 * needs nothing else to check a digest.
 */
export class SubscriberTable {
  readonly #db: Database.Database;
  readonly #upsert: Database.Statement;

  constructor(
    file: string,
    readonly domain: string,
  ) {
    ensureSubscriberSchema(file);
    this.#db = new Database(file);
    this.#db.pragma('busy_timeout = 5000');
    this.#upsert = this.#db.prepare(`
      INSERT INTO subscriber (username, domain, password, ha1, ha1b) VALUES (?, ?, '', ?, ?)
      ON CONFLICT (username, domain) DO UPDATE SET password = '', ha1 = excluded.ha1, ha1b = excluded.ha1b`);
  }

  put(username: string, password: string): void {
    const realm = this.domain;
    this.#upsert.run(
      username,
      this.domain,
      md5(`${username}:${realm}:${password}`),
      md5(`${username}@${this.domain}:${realm}:${password}`),
    );
  }

  /** Writes every SIP account of the service database (all companies). */
  syncFrom(db: Db): number {
    const rows = db.prepare('SELECT username, password FROM sip_accounts').all() as { username: string; password: string }[];
    this.#db.transaction(() => {
      for (const r of rows) this.put(r.username, r.password);
    })();
    return rows.length;
  }

  close(): void {
    this.#db.close();
  }
}

/**
 * Creates the SIP account of a user: "<company>-<extension>", which is what
 * the registrar's dial plan and the client's own-extension rule expect.
 */
export function createSipAccount(
  db: Db,
  subscribers: SubscriberTable | null,
  user: { id: number; tenant_id: number; ext: string },
  tenantSlug: string,
): { username: string; password: string } {
  const username = `${tenantSlug}-${user.ext}`;
  const password = randomToken(15);
  db.prepare('INSERT INTO sip_accounts (user_id, tenant_id, username, password) VALUES (?, ?, ?, ?)').run(
    user.id,
    user.tenant_id,
    username,
    password,
  );
  subscribers?.put(username, password);
  return { username, password };
}
