// Creates Kamailio's tables in a SQLite file from the schema files that the
// Kamailio packages ship, unless they are there already, and adds what the
// service keeps there besides: the caller names, the companies' blocked
// callers and the users' call routing. Both the start script and the service
// call this, possibly at the same moment: the checks and the changes run in
// one write transaction.
import fs from 'node:fs';
import path from 'node:path';
import Database from 'better-sqlite3';

export const SCHEMA_DIR = '/usr/share/kamailio/db_sqlite';
const SCHEMA_FILES = ['standard-create.sql', 'auth_db-create.sql'];
export const BLOCKLIST_TABLE = 'tavrin_blocklist';
export const ROUTING_TABLE = 'tavrin_routing';
export const TARGETS_TABLE = 'tavrin_targets';
export const MEMBERS_TABLE = 'tavrin_members';
export const LINES_TABLE = 'tavrin_lines';

/**
 * @param {string} file
 * @param {string} [schemaDir]
 */
export function ensureSubscriberSchema(file, schemaDir = SCHEMA_DIR) {
  fs.mkdirSync(path.dirname(path.resolve(file)), { recursive: true });
  const db = new Database(file);
  try {
    db.pragma('busy_timeout = 5000');
    // Kamailio reads while the service writes: with a write-ahead log its
    // readers never find the file locked (a locked read would let a blocked
    // caller through).
    db.pragma('journal_mode = WAL');
    db.exec('BEGIN IMMEDIATE');
    try {
      const present = db.prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'subscriber'").get();
      if (!present) {
        for (const name of SCHEMA_FILES) db.exec(fs.readFileSync(path.join(schemaDir, name), 'utf8'));
      }
      // Kamailio loads it at authentication to present the caller's name
      // (a file from before it existed gets it here): without the column
      // every authentication would fail.
      const columns = /** @type {{ name: string }[]} */ (db.prepare('PRAGMA table_info(subscriber)').all());
      if (!columns.some((c) => c.name === 'display_name')) {
        db.exec("ALTER TABLE subscriber ADD COLUMN display_name VARCHAR(256) DEFAULT '' NOT NULL");
      }
      // The callers each company's phones refuse, by the company's SIP domain
      // and the caller's number in the form the service compares numbers in
      // (kamailio.cfg brings the caller's user part into the same form).
      db.exec(`CREATE TABLE IF NOT EXISTS ${BLOCKLIST_TABLE} (
        domain VARCHAR(64) NOT NULL,
        caller VARCHAR(64) NOT NULL,
        PRIMARY KEY (domain, caller)
      )`);
      // Each user's routing settings by SIP domain and extension (no row:
      // the call simply rings): do-not-disturb, the forwarding targets per
      // condition ('' for none), the ring time before "no answer" forwards
      // (milliseconds), busy-on-busy, and the presented number (an own
      // number, 'anonymous', or '' for the extension).
      db.exec(`CREATE TABLE IF NOT EXISTS ${ROUTING_TABLE} (
        domain        VARCHAR(64) NOT NULL,
        ext           VARCHAR(32) NOT NULL,
        dnd           INTEGER NOT NULL DEFAULT 0,
        fwd_always    VARCHAR(32) NOT NULL DEFAULT '',
        fwd_busy      VARCHAR(32) NOT NULL DEFAULT '',
        fwd_noanswer  VARCHAR(32) NOT NULL DEFAULT '',
        ring_ms       INTEGER NOT NULL DEFAULT 25000,
        bob           INTEGER NOT NULL DEFAULT 0,
        clip          VARCHAR(32) NOT NULL DEFAULT '',
        PRIMARY KEY (domain, ext)
      )`);
      // The company's numbers that ring a set of extensions (operator, ring
      // groups, queues, announcements …) and their logged-in members.
      db.exec(`CREATE TABLE IF NOT EXISTS ${TARGETS_TABLE} (
        domain  VARCHAR(64) NOT NULL,
        number  VARCHAR(32) NOT NULL,
        PRIMARY KEY (domain, number)
      )`);
      db.exec(`CREATE TABLE IF NOT EXISTS ${MEMBERS_TABLE} (
        domain  VARCHAR(64) NOT NULL,
        number  VARCHAR(32) NOT NULL,
        ext     VARCHAR(32) NOT NULL,
        PRIMARY KEY (domain, number, ext)
      )`);
      // Each company's outgoing lines by prefix: the registrar takes the
      // prefix off a dialled number and notes the line's label.
      db.exec(`CREATE TABLE IF NOT EXISTS ${LINES_TABLE} (
        domain  VARCHAR(64) NOT NULL,
        prefix  VARCHAR(16) NOT NULL,
        label   VARCHAR(64) NOT NULL,
        PRIMARY KEY (domain, prefix)
      )`);
      db.exec('COMMIT');
    } catch (err) {
      db.exec('ROLLBACK');
      throw err;
    }
  } finally {
    db.close();
  }
}
