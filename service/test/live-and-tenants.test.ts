import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import WebSocket from 'ws';
import { Browser, startService, type Running } from './helpers.ts';

let svc: Running;
before(async () => {
  svc = await startService({ allowedOrigins: ['http://localhost:5173'] });
});
after(() => svc.close());

describe('company data', () => {
  test('each company sees its own colleagues and modules only', async () => {
    const anna = await new Browser(svc.base).login('anna@demo.test');
    const clara = await new Browser(svc.base).login('clara@nord.test');

    const demo = (await anna.get('/api/colleagues')).body;
    assert.deepEqual(
      demo.map((c: any) => [c.name, c.ext, c.display_extension]),
      [
        ['Alex Admin', '100', '100'],
        ['Anna Albers', '101', '101'],
        ['Ben Brandt', '102', '102'],
      ],
    );
    for (const c of demo) assert.deepEqual(Object.keys(c).sort(), ['display_extension', 'ext', 'id', 'name', 'photo']);
    assert.deepEqual((await clara.get('/api/colleagues')).body.map((c: any) => c.name), ['Clara Claussen']);

    assert.deepEqual((await anna.get('/api/modules')).body, { modules: ['alerts', 'calendar', 'chat', 'meetings', 'smartdevices', 'tasks'] });
    assert.deepEqual((await clara.get('/api/modules')).body, { modules: ['alerts'] });

    const me = (await clara.get('/api/me')).body;
    assert.equal(me.tenant.name, 'Nordlicht KG');
    assert.deepEqual([me.sip.username, me.sip.domain], ['101', 'nord.sip.test']);
  });

  test('the administrator of a company has the tenant_admin role', async () => {
    const admin = await new Browser(svc.base).login('admin@demo.test');
    const me = (await admin.get('/api/me')).body;
    assert.equal(me.user.role, 'tenant_admin');
    assert.equal(me.display_extension, '100');
  });

  test('devices are stored for the signed-in user and checked', async () => {
    const ben = await new Browser(svc.base).login('ben@demo.test');
    const ok = await ben.post('/api/devices', {
      platform: 'android',
      app: 'relay',
      app_version: '1.2.0',
      device_id: 'dev-1',
      push_token: 'p1',
    });
    assert.equal(ok.status, 200);
    // The same device again updates the entry and keeps the token it had.
    await ben.post('/api/devices', { platform: 'android', app_version: '1.3.0', device_id: 'dev-1', voip_token: 'v1' });
    const rows = svc.db.prepare('SELECT * FROM devices WHERE device_id = ?').all('dev-1') as any[];
    assert.equal(rows.length, 1);
    assert.deepEqual(
      [rows[0].app_version, rows[0].push_token, rows[0].voip_token],
      ['1.3.0', 'p1', 'v1'],
    );
    const me = (await ben.get('/api/me')).body;
    assert.deepEqual([rows[0].user_id, rows[0].tenant_id], [me.user.id, me.tenant.id]);

    assert.equal((await ben.post('/api/devices', { platform: 'android' })).status, 400);
  });
});

describe('live channel', () => {
  test('refuses the upgrade without a session', async () => {
    for (const headers of [{}, { cookie: 'tavrin_session=forged' }]) {
      const res = await new Promise<number>((resolve, reject) => {
        const ws = new WebSocket(svc.base.replace('http', 'ws') + '/ws', { headers });
        ws.on('unexpected-response', (_req, r) => resolve(r.statusCode!));
        ws.on('open', () => reject(new Error('upgraded without a session')));
        ws.on('error', reject);
      });
      assert.equal(res, 401);
    }
  });

  test('refuses pages from foreign origins and admits the own and configured ones', async () => {
    const ben = await new Browser(svc.base).login('ben@demo.test');
    await assert.rejects(ben.openLive({ origin: 'http://evil.test' }), /HTTP 403/);
    for (const origin of [svc.base, 'http://localhost:5173']) {
      const live = await ben.openLive({ origin });
      live.close();
    }
  });

  test('sends the company snapshot on connect and deltas of changes to that company only', async () => {
    const anna = await new Browser(svc.base).login('anna@demo.test');
    const ben = await new Browser(svc.base).login('ben@demo.test');
    const clara = await new Browser(svc.base).login('clara@nord.test');
    await ben.post('/api/me/presence', { state: 'away' });

    const benLive = await ben.openLive();
    const claraLive = await clara.openLive();
    const snap = await benLive.next((m) => m.type === 'presence.snapshot');
    assert.deepEqual(snap.entries, { '100': 'offline', '101': 'offline', '102': 'away' });
    assert.deepEqual((await claraLive.next((m) => m.type === 'presence.snapshot')).entries, { '101': 'offline' });
    // No phone system here: the call boards start empty.
    for (const live of [benLive, claraLive]) assert.deepEqual((await live.next((m) => m.type === 'callboard.snapshot')).entries, {});

    const set = await anna.post('/api/me/presence', { state: 'busy' });
    assert.deepEqual(set.body, { ok: true, state: 'busy' });
    assert.deepEqual(await benLive.next((m) => m.type === 'presence.delta'), {
      type: 'presence.delta',
      ext: '101',
      state: 'busy',
    });
    // Clara's company has an extension 101 too: she must hear nothing of it.
    await clara.post('/api/me/presence', { state: 'free' });
    assert.deepEqual(await claraLive.next((m) => m.type === 'presence.delta'), {
      type: 'presence.delta',
      ext: '101',
      state: 'free',
    });
    assert.deepEqual(claraLive.messages, []);
    assert.ok(!benLive.messages.some((m) => m.state === 'free'), 'delta crossed companies');

    // Setting the same state again is no change.
    await anna.post('/api/me/presence', { state: 'busy' });
    await anna.post('/api/me/presence', { state: 'free' });
    assert.equal((await benLive.next((m) => m.type === 'presence.delta')).state, 'free');

    const reconnect = await ben.openLive();
    assert.deepEqual((await reconnect.next((m) => m.type === 'presence.snapshot')).entries, {
      '100': 'offline',
      '101': 'free',
      '102': 'away',
    });
    for (const l of [benLive, claraLive, reconnect]) l.close();
  });

  test('rejects presence values the service does not know', async () => {
    const anna = await new Browser(svc.base).login('anna@demo.test');
    const res = await anna.post('/api/me/presence', { state: 'verfügbar' });
    assert.equal(res.status, 400);
    assert.equal(typeof res.body.error, 'string');
  });

  test('a restart finds nobody connected: states left from before read "offline"', async (t) => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tavrin-presence-'));
    t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
    const file = path.join(dir, 'service.sqlite');
    const first = await startService({ db: file });
    await (await new Browser(first.base).login('anna@demo.test')).post('/api/me/presence', { state: 'in_call' });
    await (await new Browser(first.base).login('ben@demo.test')).post('/api/me/presence', { state: 'away' });
    await first.close();

    const second = await startService({ db: file });
    t.after(() => second.close());
    const live = await (await new Browser(second.base).login('admin@demo.test')).openLive();
    const snap = await live.next((m) => m.type === 'presence.snapshot');
    assert.deepEqual(snap.entries, { '100': 'offline', '101': 'offline', '102': 'offline' });
    live.close();
  });

  test('logout closes the channels of that session', async () => {
    const ben = await new Browser(svc.base).login('ben@demo.test');
    const live = await ben.openLive();
    await ben.post('/api/auth/logout');
    assert.equal(await live.closed, 4001);
  });
});
