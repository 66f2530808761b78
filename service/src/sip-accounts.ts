import Database from 'better-sqlite3';
import { BLOCKLIST_TABLE, ensureSubscriberSchema } from '../kamailio/subscriber-schema.mjs';
import type { Db } from './db.ts';
import { md5, randomToken } from './secrets.ts';

// The last label must begin with a letter: SIP stacks parse "demo.127.0.0.1"
// as neither a host name nor an address.
const BASE_DOMAIN = /^(?=.{1,200}$)([a-z0-9]([a-z0-9-]*[a-z0-9])?\.)*[a-z]([a-z0-9-]*[a-z0-9])?$/;

export function isSipBaseDomain(name: string): boolean {
  return BASE_DOMAIN.test(name);
}

/**
 * Each company has its own SIP domain, "<slug>.<base domain>", so that its
 * extensions can be the SIP user names without clashing with another
 * company's. The registrar serves exactly these domains.
 */
export function tenantSipDomain(slug: string, baseDomain: string): string {
  return `${slug}.${baseDomain}`.toLowerCase();
}

/**
 * A user's name as the SIP display name Kamailio puts into the From header of
 * the user's calls: a complete quoted-string, or '' for none (the callee then
 * shows the extension). Kamailio copies the value into the header as it is, so
 * it is made safe here: control characters (a line break would end the header
 * and start one of the name's choosing) become spaces, '"' and '\' are
 * escaped.
 */
export function sipDisplayName(name: string): string {
  const text = name
    .replace(/[\u0000-\u001f\u007f]/g, ' ')
    .replace(/\s+/g, ' ')
    .trim();
  return text ? `"${text.replace(/["\\]/g, '\\$&')}"` : '';
}

/**
 * Kamailio's `subscriber` table in its own SQLite file. Only the HA1 digests
 * are written (realm = the company's SIP domain), never the password itself:
 * the registrar needs nothing else to check a digest. `display_name` is the
 * user's name, which Kamailio presents as the caller's: every softphone sends
 * the same fixed display name.
 */
export class SubscriberTable {
  readonly #db: Database.Database;
  readonly #upsert: Database.Statement;
  readonly #block: Database.Statement;
  readonly #unblock: Database.Statement;

  constructor(file: string) {
    ensureSubscriberSchema(file);
    this.#db = new Database(file);
    this.#db.pragma('busy_timeout = 5000');
    this.#upsert = this.#db.prepare(`
      INSERT INTO subscriber (username, domain, password, ha1, ha1b, display_name) VALUES (?, ?, '', ?, ?, ?)
      ON CONFLICT (username, domain) DO UPDATE
        SET password = '', ha1 = excluded.ha1, ha1b = excluded.ha1b, display_name = excluded.display_name`);
    this.#block = this.#db.prepare(`INSERT OR IGNORE INTO ${BLOCKLIST_TABLE} (domain, caller) VALUES (?, ?)`);
    this.#unblock = this.#db.prepare(`DELETE FROM ${BLOCKLIST_TABLE} WHERE domain = ? AND caller = ?`);
  }

  /** Kamailio refuses calls from `matchKey` (see phoneMatchKey) to the phones of `domain`. */
  block(domain: string, matchKey: string): void {
    this.#block.run(domain, matchKey);
  }

  unblock(domain: string, matchKey: string): void {
    this.#unblock.run(domain, matchKey);
  }

  put(username: string, domain: string, password: string, name: string): void {
    const realm = domain;
    this.#upsert.run(
      username,
      domain,
      md5(`${username}:${realm}:${password}`),
      md5(`${username}@${domain}:${realm}:${password}`),
      sipDisplayName(name),
    );
  }

  /**
   * Makes the table hold exactly the SIP accounts of the service database
   * (all companies: users and door stations), with the users' and stations'
   * current names, and the block list the
   * blocked numbers of every company. Rows of an earlier naming or base
   * domain go: they would otherwise stay valid credentials nobody hands out
   * any more.
   */
  syncFrom(db: Db, baseDomain: string): number {
    const rows = db
      .prepare(
        `SELECT s.username, s.password, t.slug, u.name FROM sip_accounts s
           JOIN tenants t ON t.id = s.tenant_id JOIN users u ON u.id = s.user_id`,
      )
      .all() as { username: string; password: string; slug: string; name: string }[];
    // Door stations register under their number like a phone. A user's
    // extension of the same number keeps its account: the station's would
    // otherwise take over the user's calls.
    const stations = db
      .prepare(
        `SELECT d.number AS username, d.sip_password AS password, t.slug, d.display_name AS name FROM door_stations d
           JOIN tenants t ON t.id = d.tenant_id
          WHERE d.sip_password IS NOT NULL
            AND NOT EXISTS (SELECT 1 FROM sip_accounts s WHERE s.tenant_id = d.tenant_id AND s.username = d.number)`,
      )
      .all() as typeof rows;
    const blocked = db
      .prepare('SELECT b.match_key, t.slug FROM blocked_numbers b JOIN tenants t ON t.id = b.tenant_id')
      .all() as { match_key: string; slug: string }[];
    this.#db.transaction(() => {
      this.#db.prepare('DELETE FROM subscriber').run();
      for (const r of [...rows, ...stations]) this.put(r.username, tenantSipDomain(r.slug, baseDomain), r.password, r.name);
      this.#db.prepare(`DELETE FROM ${BLOCKLIST_TABLE}`).run();
      for (const b of blocked) this.block(tenantSipDomain(b.slug, baseDomain), b.match_key);
    })();
    return rows.length + stations.length;
  }

  close(): void {
    this.#db.close();
  }
}

/** Creates the SIP account of a user: the extension, in the company's SIP domain. */
export function createSipAccount(
  db: Db,
  subscribers: SubscriberTable | null,
  user: { id: number; tenant_id: number; ext: string; name: string },
  domain: string,
): { username: string; password: string } {
  const username = user.ext;
  const password = randomToken(15);
  db.prepare('INSERT INTO sip_accounts (user_id, tenant_id, username, password) VALUES (?, ?, ?, ?)').run(
    user.id,
    user.tenant_id,
    username,
    password,
  );
  subscribers?.put(username, domain, password, user.name);
  return { username, password };
}
