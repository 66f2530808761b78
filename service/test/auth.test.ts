import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import jsQRModule from 'jsqr';
import { PNG } from 'pngjs';
import { Browser, PASSWORD, startService, type Running } from './helpers.ts';

const MINUTE = 60_000;
// A CommonJS module whose types claim an ES default export.
const jsQR = jsQRModule.default;

let svc: Running;
before(async () => {
  svc = await startService();
});
after(() => svc.close());

function lastLogged(prefix: 'Anmeldecode' | 'Anmeldelink', email: string, service = svc): string {
  const line = service
    .logMessages()
    .filter((m) => m.startsWith(`${prefix} für ${email}: `))
    .at(-1);
  assert.ok(line, `no "${prefix}" for ${email} in the log`);
  return line.slice(`${prefix} für ${email}: `.length).split(' ')[0]!;
}

async function requestCode(browser: Browser, email: string): Promise<{ code: string; link: string }> {
  const res = await browser.post('/api/auth/request', { email });
  assert.equal(res.status, 200, res.text);
  assert.deepEqual(res.body, { ok: true, delivered: false });
  return { code: lastLogged('Anmeldecode', email), link: lastLogged('Anmeldelink', email) };
}

async function meEmail(browser: Browser): Promise<string | number> {
  const res = await browser.get('/api/me');
  return res.status === 200 ? res.body.user.email : res.status;
}

describe('password sign-in', () => {
  test('sets an httpOnly, SameSite=Lax session cookie that loads the session record', async () => {
    const b = new Browser(svc.base);
    const res = await b.post('/api/auth/login', { email: ' Anna@Demo.TEST ', password: PASSWORD });
    assert.equal(res.status, 200);
    assert.equal(res.setCookies.length, 1);
    const cookie = res.setCookies[0]!;
    assert.match(cookie, /^tavrin_session=[A-Za-z0-9_-]{40,};/);
    assert.match(cookie, /; HttpOnly/);
    assert.match(cookie, /; SameSite=Lax/);
    assert.match(cookie, /; Path=\//);
    assert.doesNotMatch(cookie, /Secure/, 'plain http must not get a Secure cookie');

    const me = await b.get('/api/me');
    assert.equal(me.status, 200);
    assert.equal(me.headers.get('cache-control'), 'no-store');
    assert.deepEqual(me.body.user, {
      id: me.body.user.id,
      email: 'anna@demo.test',
      name: 'Anna Albers',
      role: 'user',
      ext: '101',
      display_extension: '101',
      tenant_id: me.body.tenant.id,
    });
    assert.equal(me.body.display_extension, '101');
    assert.equal(me.body.tenant.name, 'Demo GmbH');
    const { sip, native_sip } = me.body;
    assert.equal(sip.username, '101');
    assert.match(sip.password, /^[A-Za-z0-9_-]{16,}$/);
    assert.equal(sip.domain, 'demo.sip.test');
    assert.equal(sip.wss_url, 'ws://127.0.0.1:5066/ws');
    assert.equal(sip.display_extension, '101');
    assert.deepEqual(native_sip, { user: '101', pass: sip.password, domain: 'demo.sip.test', port: 5060 });
  });

  test('the cookie is Secure when the request came over https', async () => {
    const proxied = await startService({ trustProxy: true });
    try {
      const b = new Browser(proxied.base);
      const res = await b.request('POST', '/api/auth/login', { email: 'ben@demo.test', password: PASSWORD }, {
        'x-forwarded-proto': 'https',
      });
      assert.equal(res.status, 200);
      assert.match(res.setCookies[0]!, /; Secure/);
    } finally {
      await proxied.close();
    }
  });

  for (const [what, email, password] of [
    ['a wrong password', 'anna@demo.test', 'nope'],
    ['an unknown address', 'nobody@demo.test', PASSWORD],
    ['an empty password', 'anna@demo.test', ''],
  ] as const) {
    test(`refuses ${what} with 401 and no cookie`, async () => {
      const b = new Browser(svc.base);
      const res = await b.post('/api/auth/login', { email, password });
      assert.equal(res.status, 401);
      assert.deepEqual(res.body, { error: 'falsche Anmeldedaten' });
      assert.equal(res.setCookies.length, 0);
      assert.equal(await meEmail(b), 401);
    });
  }

  test('a body without the fields is a 400 with an error text', async () => {
    const res = await new Browser(svc.base).post('/api/auth/login', { email: 'anna@demo.test' });
    assert.equal(res.status, 400);
    assert.equal(typeof res.body.error, 'string');
  });
});

describe('e-mail code', () => {
  test('the code from the log signs in once', async () => {
    const b = new Browser(svc.base);
    const { code } = await requestCode(b, 'ben@demo.test');
    assert.match(code, /^\d{6}$/);
    const res = await b.post('/api/auth/verify-code', { email: 'ben@demo.test', code });
    assert.equal(res.status, 200);
    assert.equal(await meEmail(b), 'ben@demo.test');

    const again = await new Browser(svc.base).post('/api/auth/verify-code', { email: 'ben@demo.test', code });
    assert.equal(again.status, 401);
  });

  test('an unknown address gets the same answer and no code', async () => {
    const before = svc.logMessages().length;
    const res = await new Browser(svc.base).post('/api/auth/request', { email: 'ghost@demo.test' });
    assert.deepEqual(res.body, { ok: true, delivered: false });
    assert.ok(!svc.logMessages().slice(before).some((m) => m.includes('ghost@demo.test:')));
  });

  test('is valid for 15 minutes', async (t) => {
    const s = await startService();
    t.after(() => s.close());
    const b = new Browser(s.base);
    const code = async () => {
      await b.post('/api/auth/request', { email: 'anna@demo.test' });
      return lastLogged('Anmeldecode', 'anna@demo.test', s);
    };
    const fresh = await code();
    s.advance(15 * MINUTE - 1000);
    assert.equal((await b.post('/api/auth/verify-code', { email: 'anna@demo.test', code: fresh })).status, 200);

    const stale = await code();
    s.advance(15 * MINUTE);
    const res = await b.post('/api/auth/verify-code', { email: 'anna@demo.test', code: stale });
    assert.equal(res.status, 401);
    assert.deepEqual(res.body, { error: 'Code stimmt nicht oder ist abgelaufen.' });
  });

  test('five wrong codes answer 429 and burn the code until a new one is requested', async (t) => {
    const s = await startService();
    t.after(() => s.close());
    const b = new Browser(s.base);
    const email = 'admin@demo.test';
    await b.post('/api/auth/request', { email });
    const code = lastLogged('Anmeldecode', email, s);
    const wrong = code === '000000' ? '111111' : '000000';

    const statuses = [];
    for (let i = 0; i < 5; i++) statuses.push((await b.post('/api/auth/verify-code', { email, code: wrong })).status);
    assert.deepEqual(statuses, [401, 401, 401, 401, 429]);
    const locked = await b.post('/api/auth/verify-code', { email, code });
    assert.equal(locked.status, 429);
    assert.match(locked.body.error, /too_many/);

    await b.post('/api/auth/request', { email });
    const next = lastLogged('Anmeldecode', email, s);
    assert.equal((await b.post('/api/auth/verify-code', { email, code: next })).status, 200);
  });

  test('requesting codes again and again is limited, so the attempt limit holds', async (t) => {
    const s = await startService();
    t.after(() => s.close());
    const b = new Browser(s.base);
    const statuses = [];
    for (let i = 0; i < 6; i++) statuses.push((await b.post('/api/auth/request', { email: 'ben@demo.test' })).status);
    assert.deepEqual(statuses, [200, 200, 200, 200, 200, 429]);
    s.advance(15 * MINUTE + 1000);
    assert.equal((await b.post('/api/auth/request', { email: 'ben@demo.test' })).status, 200);
  });
});

describe('e-mail link', () => {
  test('points at /auth with the token, which signs in once', async () => {
    const { link } = await requestCode(new Browser(svc.base), 'anna@demo.test');
    const url = new URL(link);
    assert.equal(url.origin, 'http://tavrin.test:8080');
    assert.equal(url.pathname, '/auth');
    const token = url.searchParams.get('token')!;
    assert.match(token, /^[A-Za-z0-9_-]{16,}$/);

    const phone = new Browser(svc.base);
    assert.equal((await phone.post('/api/auth/verify', { token })).status, 200);
    assert.equal(await meEmail(phone), 'anna@demo.test');
    assert.equal((await new Browser(svc.base).post('/api/auth/verify', { token })).status, 401);
  });

  test('expires with the code', async (t) => {
    const s = await startService();
    t.after(() => s.close());
    await new Browser(s.base).post('/api/auth/request', { email: 'anna@demo.test' });
    const token = new URL(lastLogged('Anmeldelink', 'anna@demo.test', s)).searchParams.get('token');
    s.advance(15 * MINUTE + 1);
    assert.equal((await new Browser(s.base).post('/api/auth/verify', { token })).status, 401);
  });

  test('the token does not appear in the request log', async (t) => {
    const s = await startService();
    t.after(() => s.close());
    await new Browser(s.base).post('/api/auth/request', { email: 'ben@demo.test' });
    const token = new URL(lastLogged('Anmeldelink', 'ben@demo.test', s)).searchParams.get('token')!;
    const before = s.logMessages().length;
    await new Browser(s.base).get(`/api/auth/verify?token=${token}`);
    assert.ok(s.logMessages().length > before);
    assert.ok(!s.logMessages().slice(before).some((m) => m.includes(token)));
  });
});

describe('pairing QR', () => {
  async function decode(png: Buffer): Promise<string> {
    const img = PNG.sync.read(png);
    const qr = jsQR(new Uint8ClampedArray(img.data), img.width, img.height, { inversionAttempts: 'dontInvert' });
    assert.ok(qr, 'picture holds no QR code');
    return qr.data;
  }

  test('the picture carries a sign-in link for its owner that works once', async () => {
    const desk = await new Browser(svc.base).login('ben@demo.test');
    const created = await desk.post('/api/auth/qr');
    assert.equal(created.status, 200);
    assert.equal(created.body.expires_in, 120);
    assert.match(created.body.qr, /^\/api\/auth\/qr\/[A-Za-z0-9_-]+\.png$/);

    const res = await fetch(svc.base + created.body.qr, { headers: { cookie: desk.cookieHeader } });
    assert.equal(res.status, 200);
    assert.equal(res.headers.get('content-type'), 'image/png');
    const text = await decode(Buffer.from(await res.arrayBuffer()));
    const url = new URL(text);
    assert.equal(url.pathname, '/auth');
    const token = url.searchParams.get('token')!;

    const phone = new Browser(svc.base);
    assert.equal((await phone.post('/api/auth/verify', { token })).status, 200);
    assert.equal(await meEmail(phone), 'ben@demo.test');
    assert.equal((await new Browser(svc.base).post('/api/auth/verify', { token })).status, 401);
  });

  test("another user's session does not get the picture", async () => {
    const desk = await new Browser(svc.base).login('ben@demo.test');
    const { qr } = (await desk.post('/api/auth/qr')).body;
    for (const email of ['anna@demo.test', 'clara@nord.test']) {
      const other = await new Browser(svc.base).login(email);
      assert.equal((await other.get(qr)).status, 404, email);
    }
  });

  test('expires after expires_in seconds', async (t) => {
    const s = await startService();
    t.after(() => s.close());
    const desk = await new Browser(s.base).login('anna@demo.test');
    const { qr } = (await desk.post('/api/auth/qr')).body;
    const png = Buffer.from(await (await fetch(s.base + qr, { headers: { cookie: desk.cookieHeader } })).arrayBuffer());
    const token = new URL(await decode(png)).searchParams.get('token');
    s.advance(121_000);
    assert.equal((await new Browser(s.base).post('/api/auth/verify', { token })).status, 401);
    assert.equal((await desk.get(qr)).status, 404);
  });
});

describe('sessions', () => {
  test('logout ends the session on the server, not only in the browser', async () => {
    const b = await new Browser(svc.base).login('anna@demo.test');
    const stolen = b.cookieHeader;
    const res = await b.post('/api/auth/logout');
    assert.equal(res.status, 200);
    assert.match(res.setCookies[0]!, /^tavrin_session=;.*Expires=Thu, 01 Jan 1970/);
    assert.equal(b.cookies.size, 0);
    const replay = await fetch(svc.base + '/api/me', { headers: { cookie: stolen } });
    assert.equal(replay.status, 401);
  });

  test('sessions expire after 30 days', async (t) => {
    const s = await startService();
    t.after(() => s.close());
    const b = await new Browser(s.base).login('anna@demo.test');
    s.advance(29 * 24 * 60 * MINUTE);
    assert.equal(await meEmail(b), 'anna@demo.test');
    s.advance(2 * 24 * 60 * MINUTE);
    assert.equal(await meEmail(b), 401);
  });

  test('every API route but sign-in answers 401 without a valid session', async () => {
    const routes: [string, string, unknown?][] = [
      ['GET', '/api/me'],
      ['GET', '/api/modules'],
      ['GET', '/api/colleagues'],
      ['POST', '/api/me/presence', { state: 'busy' }],
      ['POST', '/api/devices', { platform: 'android', device_id: 'x' }],
      ['POST', '/api/auth/qr'],
      ['GET', '/api/auth/qr/whatever.png'],
      ['POST', '/api/auth/logout'],
      ['GET', '/api/not-built-yet'],
      ['GET', '/API/me'],
    ];
    for (const cookie of [undefined, 'tavrin_session=forged-value-xyz']) {
      for (const [method, path, body] of routes) {
        const b = new Browser(svc.base);
        const res = await b.request(method, path, body, cookie ? { cookie } : {});
        assert.equal(res.status, 401, `${method} ${path} with ${cookie ?? 'no cookie'}`);
        assert.equal(typeof res.body.error, 'string');
      }
    }
  });
});
