import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import Database from 'better-sqlite3';
import { md5 } from '../src/secrets.ts';
import { Browser, startService, type Running } from './helpers.ts';

const ACCOUNT = '/api/calls/intercoms/190/sip-account';

let tmp: string;
before(() => {
  tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'tavrin-station-account-'));
});
after(() => fs.rmSync(tmp, { recursive: true, force: true }));

function subscriber(sipDb: string, username: string, domain: string) {
  const kam = new Database(sipDb, { readonly: true });
  try {
    return kam.prepare('SELECT ha1, display_name FROM subscriber WHERE username = ? AND domain = ?').get(username, domain) as
      | { ha1: string; display_name: string }
      | undefined;
  } finally {
    kam.close();
  }
}

describe("a door station's SIP account", () => {
  let svc: Running;
  let sipDb: string;
  before(async () => {
    sipDb = path.join(tmp, 'subscriber.sqlite');
    svc = await startService({ sipDb });
  });
  after(() => svc.close());

  test('the registrar takes the station under its number, with the credentials its administrator is given', async () => {
    const admin = await new Browser(svc.base).login('admin@demo.test');
    const res = await admin.get(ACCOUNT);
    assert.equal(res.status, 200, res.text);
    const { password, ...rest } = res.body;
    assert.deepEqual(rest, { username: '190', domain: 'demo.sip.test', wss_url: 'ws://127.0.0.1:5066/ws', display_name: 'Haustür' });
    assert.match(password, /^[\w-]{20}$/);
    assert.deepEqual(subscriber(sipDb, '190', 'demo.sip.test'), { ha1: md5(`190:demo.sip.test:${password}`), display_name: '"Haustür"' });
    assert.equal(res.headers.get('cache-control'), 'no-store');
    assert.ok(!svc.logMessages().some((m) => m.includes(password)), 'the secret is in the log');
  });

  test('nobody else gets them: users, other companies, unknown numbers', async () => {
    const anna = await new Browser(svc.base).login('anna@demo.test');
    const clara = await new Browser(svc.base).login('clara@nord.test');
    const cases: [string, Browser, string, number][] = [
      ['a user of the company', anna, ACCOUNT, 403],
      ['not signed in', new Browser(svc.base), ACCOUNT, 401],
      ['a user of another company', clara, ACCOUNT, 403],
    ];
    for (const [what, who, url, status] of cases) {
      const res = await who.get(url);
      assert.equal(res.status, status, what);
      assert.equal(res.body.password, undefined, what);
    }
    // Made administrator of her own company: the station is still not hers.
    svc.db.prepare("UPDATE users SET role = 'tenant_admin' WHERE email = 'clara@nord.test'").run();
    assert.equal((await clara.get(ACCOUNT)).status, 404);
    const admin = await new Browser(svc.base).login('admin@demo.test');
    assert.equal((await admin.get('/api/calls/intercoms/191/sip-account')).status, 404);
  });

  test("a user's extension of the same number keeps its account in the registrar", async () => {
    const ben = await new Browser(svc.base).login('ben@demo.test');
    const own = (await ben.get('/api/me')).body.sip.password as string;
    svc.db.prepare("UPDATE sip_accounts SET username = '190' WHERE username = '102' AND tenant_id = (SELECT id FROM tenants WHERE slug = 'demo')").run();
    svc.ctx.subscribers!.syncFrom(svc.db, 'sip.test');
    assert.deepEqual(subscriber(sipDb, '190', 'demo.sip.test'), { ha1: md5(`190:demo.sip.test:${own}`), display_name: '"Ben Brandt"' });
  });
});

test('a database from before station accounts gives its demo station one at the next start', async () => {
  const file = path.join(tmp, 'old.sqlite');
  const sipDb = path.join(tmp, 'old-subscriber.sqlite');
  await (await startService({ db: file, sipDb })).close();
  const old = new Database(file);
  old.exec('ALTER TABLE door_stations DROP COLUMN sip_password');
  old.pragma(`user_version = ${(old.pragma('user_version', { simple: true }) as number) - 1}`);
  old.close();

  const svc = await startService({ db: file, sipDb });
  try {
    const { password } = (await (await new Browser(svc.base).login('admin@demo.test')).get(ACCOUNT)).body;
    assert.equal(subscriber(sipDb, '190', 'demo.sip.test')?.ha1, md5(`190:demo.sip.test:${password}`));
  } finally {
    await svc.close();
  }
});
