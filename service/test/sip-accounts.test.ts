import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import Database from 'better-sqlite3';
import { SCHEMA_DIR } from '../kamailio/subscriber-schema.mjs';
import { md5 } from '../src/secrets.ts';
import { Browser, startService } from './helpers.ts';

let tmp: string;
before(() => {
  tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'tavrin-sip-accounts-'));
});
after(() => fs.rmSync(tmp, { recursive: true, force: true }));

/** Turns a seeded database back into the form earlier versions wrote: "<company>-<extension>" names, unique everywhere. */
function makeOldStyle(file: string): void {
  const db = new Database(file);
  db.exec(`
    CREATE TABLE old_accounts AS SELECT s.user_id, s.tenant_id, t.slug || '-' || s.username AS username, s.password
      FROM sip_accounts s JOIN tenants t ON t.id = s.tenant_id;
    DROP TABLE sip_accounts;
    CREATE TABLE sip_accounts (
      user_id    INTEGER PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
      tenant_id  INTEGER NOT NULL REFERENCES tenants(id) ON DELETE CASCADE,
      username   TEXT NOT NULL UNIQUE,
      password   TEXT NOT NULL
    );
    INSERT INTO sip_accounts SELECT * FROM old_accounts;
    DROP TABLE old_accounts;
    PRAGMA user_version = 0;
  `);
  db.close();
}

describe('SIP accounts', () => {
  test('a database from before company domains starts with the extensions as user names', async () => {
    const file = path.join(tmp, 'old.sqlite');
    const sipDb = path.join(tmp, 'subscriber.sqlite');
    const first = await startService({ db: file, sipDb });
    const before = (await (await new Browser(first.base).login('anna@demo.test')).get('/api/me')).body.sip;
    await first.close();
    makeOldStyle(file);
    // What the registrar held then: a stale account in the old shared domain.
    const kam = new Database(sipDb);
    kam.prepare("INSERT INTO subscriber (username, domain, ha1) VALUES ('demo-101', 'sip.test', 'x')").run();
    kam.close();

    const svc = await startService({ db: file, sipDb });
    try {
      for (const [email, domain] of [
        ['anna@demo.test', 'demo.sip.test'],
        ['clara@nord.test', 'nord.sip.test'],
      ] as const) {
        const sip = (await (await new Browser(svc.base).login(email)).get('/api/me')).body.sip;
        assert.deepEqual([sip.username, sip.domain], ['101', domain], email);
        if (email === 'anna@demo.test') assert.equal(sip.password, before.password, 'the SIP password changed');
      }
      const rows = new Database(sipDb, { readonly: true })
        .prepare('SELECT username, domain, ha1 FROM subscriber ORDER BY domain, username')
        .all() as { username: string; domain: string; ha1: string }[];
      assert.deepEqual(
        rows.map((r) => `${r.username}@${r.domain}`),
        ['100@demo.sip.test', '101@demo.sip.test', '102@demo.sip.test', '190@demo.sip.test', '101@nord.sip.test'],
      );
      assert.equal(rows[1]!.ha1, md5(`101:demo.sip.test:${before.password}`));
    } finally {
      await svc.close();
    }
  });

  test("a subscriber file from before caller names gets each user's name as a quoted display name", async () => {
    const sipDb = path.join(tmp, 'names.sqlite');
    const kam = new Database(sipDb);
    for (const name of ['standard-create.sql', 'auth_db-create.sql']) kam.exec(fs.readFileSync(path.join(SCHEMA_DIR, name), 'utf8'));
    kam.close();

    const svc = await startService({ sipDb });
    try {
      const rows = new Database(sipDb, { readonly: true })
        .prepare('SELECT username, domain, display_name FROM subscriber ORDER BY domain, username')
        .all() as { username: string; domain: string; display_name: string }[];
      assert.deepEqual(
        rows.map((r) => `${r.username}@${r.domain} ${r.display_name}`),
        [
          '100@demo.sip.test "Alex Admin"',
          '101@demo.sip.test "Anna Albers"',
          '102@demo.sip.test "Ben Brandt"',
          '190@demo.sip.test "Haustür"',
          '101@nord.sip.test "Clara Claussen"',
        ],
      );
    } finally {
      await svc.close();
    }
  });

  test('the SIP base domain must be a host name', async () => {
    for (const sipDomain of ['127.0.0.1', 'bad domain', 'x.-y']) {
      await assert.rejects(startService({ sipDomain }), /not a host name/, sipDomain);
    }
  });
});
