import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { ADMINS_ONLY, BAD_CHANNELS, BAD_IDS, DEVICE_NOT_FOUND, MODULE_OFF, RECIPIENT_UNKNOWN } from '../src/notifications.ts';
import { Browser, signInDemoUsers, startService, type Running } from './helpers.ts';

let svc: Running;
let anna: Browser, ben: Browser, admin: Browser, clara: Browser;
before(async () => {
  svc = await startService();
  ({ anna, ben, admin, clara } = await signInDemoUsers(svc.base));
});
after(() => svc.close());

interface Notice {
  id: number;
  title: string | null;
  body: string | null;
  level: string;
  url: string | null;
  created_at: string;
  read_at: string | null;
}

const list = async (b: Browser, query = '') => {
  const res = await b.get(`/api/my/notifications${query}`);
  assert.equal(res.status, 200, res.text);
  return res.body.notifications as Notice[];
};
const post = async (fields: Record<string, unknown>) => {
  const res = await admin.post('/api/admin/notifications', fields);
  assert.equal(res.status, 200, res.text);
  return res.body.notification as Notice;
};

describe('notices', () => {
  test('the demo gives Anna notices of several levels and targets, newest first; nobody else sees them', async () => {
    const items = await list(anna);
    assert.deepEqual(
      items.map((n) => [n.level, n.url, n.read_at === null]),
      [
        ['alarm', '/kameras', true],
        ['info', '#/kalender', true],
        ['warning', '/tasks/17', true],
        ['error', '/smarthome', true],
        ['info', '/mailbox', false],
        ['warn', 'https://status.example.org/hub', false],
      ],
    );
    for (const n of items) assert.match(n.created_at, /^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$/);
    assert.deepEqual(await list(ben), []);
    assert.deepEqual(await list(clara), []);
  });

  test('an administrator posts a notice to a colleague, whose live channel hears it; the limit cuts the list', async () => {
    const live = await ben.openLive();
    try {
      const n = await post({ to: ' BEN@demo.test ', title: 'Tür offen', body: 'Seit 10 Minuten.', level: 'Critical', url: '/kameras' });
      assert.deepEqual([n.title, n.level, n.url, n.read_at], ['Tür offen', 'critical', '/kameras', null]);
      const heard = await live.next((m) => m.type === 'notification.new');
      assert.equal(heard.notification.id, n.id);
      const bare = await post({ to: 'ben@demo.test', body: 'Nur Text' });
      assert.deepEqual([bare.title, bare.level, bare.url], [null, 'info', null]);
      assert.deepEqual(
        (await list(ben, '?limit=1')).map((x) => x.id),
        [bare.id],
      );
    } finally {
      live.close();
    }
  });

  test('posting is for administrators, to colleagues of the own company, with a title or a text', async () => {
    const cases: [Browser, Record<string, unknown>, number, string][] = [
      [anna, { to: 'ben@demo.test', title: 'x' }, 403, ADMINS_ONLY],
      [admin, { to: 'clara@nord.test', title: 'x' }, 404, RECIPIENT_UNKNOWN],
      [admin, { to: 'ben@demo.test', title: '  ', body: '' }, 400, 'Meldung ohne Titel und Text.'],
    ];
    for (const [b, body, status, error] of cases) {
      const res = await b.post('/api/admin/notifications', body);
      assert.equal(res.status, status, JSON.stringify(body));
      assert.equal(res.body.error, error);
    }
  });

  test('read marks: own unread notices only, the first mark stays; malformed lists are refused', async () => {
    const mine = await post({ to: 'ben@demo.test', title: 'Lesen' });
    const annas = (await list(anna))[0]!;
    const res = await ben.post('/api/my/notifications/read', { ids: [String(mine.id), String(annas.id), '999999'] });
    assert.deepEqual([res.status, res.body.marked], [200, 1]);
    const first = (await list(ben)).find((n) => n.id === mine.id)!.read_at;
    assert.ok(first);
    assert.equal((await list(anna))[0]!.read_at, null, "another user's notice stays unread");

    svc.advance(120_000);
    assert.equal((await ben.post('/api/my/notifications/read', { ids: [String(mine.id)] })).body.marked, 0);
    assert.equal((await list(ben)).find((n) => n.id === mine.id)!.read_at, first);

    for (const ids of [undefined, 'x', [1], ['1; DROP'], Array.from({ length: 501 }, (_, i) => String(i))]) {
      const bad = await ben.post('/api/my/notifications/read', { ids });
      assert.deepEqual([bad.status, bad.body.error], [400, BAD_IDS], JSON.stringify(ids)?.slice(0, 40));
    }
  });

  test('bad limits are refused', async () => {
    for (const limit of ['0', '201', 'abc', '-1']) assert.equal((await anna.get(`/api/my/notifications?limit=${limit}`)).status, 400, limit);
    assert.equal((await list(anna, '?limit=200')).length, 6);
  });

  test('a company without the module gets module_not_enabled on every notice route', async () => {
    const nord = svc.db.prepare("SELECT id FROM tenants WHERE slug = 'nord'").get() as { id: number };
    svc.db.prepare("DELETE FROM tenant_modules WHERE tenant_id = ? AND module = 'alerts'").run(nord.id);
    try {
      for (const res of [await clara.get('/api/my/notifications'), await clara.post('/api/my/notifications/read', { ids: ['1'] })]) {
        assert.deepEqual([res.status, res.body.code, res.body.error], [400, 'module_not_enabled', MODULE_OFF]);
      }
      // The device switches concern other modules' messages and stay.
      assert.equal((await clara.get('/api/my/notify-devices')).status, 200);
    } finally {
      svc.db.prepare("INSERT INTO tenant_modules (tenant_id, module) VALUES (?, 'alerts')").run(nord.id);
    }
  });
});

describe('notify devices', () => {
  const devices = async (b: Browser) => {
    const res = await b.get('/api/my/notify-devices');
    assert.equal(res.status, 200, res.text);
    return res.body.devices as { id: number; label: string; notify_off: string[] }[];
  };

  test('only own devices with a push token are listed; the list of switched-off channels is replaced whole', async () => {
    const [demo] = await devices(anna);
    assert.deepEqual(demo && { label: demo.label, off: demo.notify_off }, { label: 'OrvoRelay (android)', off: ['whatsapp'] });

    // A desktop registration without a push token is no push device.
    assert.equal((await ben.post('/api/devices', { platform: 'windows', device_id: 'pc-1' })).status, 200);
    assert.equal((await ben.post('/api/devices', { platform: 'ios', device_id: 'phone-1', app: 'Orvo Assist', push_token: 'tok' })).status, 200);
    const bens = await devices(ben);
    assert.deepEqual(
      bens.map((d) => [d.label, d.notify_off]),
      [['Orvo Assist (ios)', []]],
    );

    const set = async (b: Browser, id: unknown, off: unknown) => b.post('/api/my/notify-devices', { id, off });
    // Given in any order, with a repeat: stored once each, in the fixed order.
    let res = await set(anna, String(demo!.id), ['chat', 'whatsapp', 'chat']);
    assert.deepEqual([res.status, res.body.device.notify_off], [200, ['whatsapp', 'chat']]);
    assert.deepEqual((await devices(anna))[0]!.notify_off, ['whatsapp', 'chat']);
    res = await set(anna, String(demo!.id), []);
    assert.deepEqual((await devices(anna))[0]!.notify_off, []);

    const refusals: [Browser, unknown, unknown, number, string][] = [
      [ben, String(demo!.id), ['chat'], 404, DEVICE_NOT_FOUND],
      [clara, String(demo!.id), ['chat'], 404, DEVICE_NOT_FOUND],
      [anna, demo!.id, ['chat'], 404, DEVICE_NOT_FOUND],
      [anna, String(demo!.id), ['sms'], 400, BAD_CHANNELS],
      [anna, String(demo!.id), 'chat', 400, BAD_CHANNELS],
    ];
    for (const [b, id, off, status, error] of refusals) {
      res = await set(b, id, off);
      assert.deepEqual([res.status, res.body.error], [status, error], JSON.stringify([id, off]));
    }
    assert.deepEqual((await devices(anna))[0]!.notify_off, [], 'refused switches change nothing');
  });
});
