// Creates Kamailio's tables in a SQLite file from the schema files that the
// Kamailio packages ship, unless they are there already. Both the start script
// and the service call this, possibly at the same moment: the check and the
// creation run in one write transaction.
import fs from 'node:fs';
import path from 'node:path';
import Database from 'better-sqlite3';

export const SCHEMA_DIR = '/usr/share/kamailio/db_sqlite';
const SCHEMA_FILES = ['standard-create.sql', 'auth_db-create.sql'];

/**
 * @param {string} file
 * @param {string} [schemaDir]
 */
export function ensureSubscriberSchema(file, schemaDir = SCHEMA_DIR) {
  fs.mkdirSync(path.dirname(path.resolve(file)), { recursive: true });
  const db = new Database(file);
  try {
    db.pragma('busy_timeout = 5000');
    db.exec('BEGIN IMMEDIATE');
    try {
      const present = db.prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'subscriber'").get();
      if (!present) {
        for (const name of SCHEMA_FILES) db.exec(fs.readFileSync(path.join(schemaDir, name), 'utf8'));
      }
      db.exec('COMMIT');
    } catch (err) {
      db.exec('ROLLBACK');
      throw err;
    }
  } finally {
    db.close();
  }
}
