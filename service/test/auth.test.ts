import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import jsQRModule from 'jsqr';
import { PNG } from 'pngjs';
import { MAX_CODE_REQUESTS_PER_CLIENT, MAX_LIVE_QR_PER_SESSION, PASSWORD_WINDOW_MS } from '../src/auth.ts';
import { Browser, PASSWORD, postFrom, startService, type Running } from './helpers.ts';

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

async function requestCode(browser: Browser, email: string, service = svc): Promise<{ code: string; link: string }> {
  const res = await browser.post('/api/auth/request', { email });
  assert.equal(res.status, 200, res.text);
  assert.deepEqual(res.body, { ok: true, delivered: false });
  return { code: lastLogged('Anmeldecode', email, service), link: lastLogged('Anmeldelink', email, service) };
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

describe('password guessing', () => {
  const login = (s: Running, from: string, email: string, password: string) =>
    postFrom(s.base, from, '/api/auth/login', { email, password });

  test('the 11th wrong password within a minute is refused even when right; after the lock the owner gets in from a fresh address', async (t) => {
    const s = await startService();
    t.after(() => s.close());
    const statuses = [];
    for (let i = 0; i < 10; i++) statuses.push((await login(s, '127.0.0.2', 'anna@demo.test', `guess-${i}`)).status);
    assert.deepEqual(statuses, Array(10).fill(401));
    // Answered like a wrong password, from the guesser's address and from any other.
    for (const from of ['127.0.0.2', '127.0.0.3']) {
      const res = await login(s, from, 'anna@demo.test', PASSWORD);
      assert.deepEqual([res.status, res.body], [401, { error: 'falsche Anmeldedaten' }], from);
    }
    // Other accounts are not affected.
    assert.equal((await login(s, '127.0.0.3', 'ben@demo.test', PASSWORD)).status, 200);

    s.advance(PASSWORD_WINDOW_MS + 1);
    assert.equal((await login(s, '127.0.0.3', 'anna@demo.test', PASSWORD)).status, 200);
  });

  test('a lock ends although the guessing goes on, and the next one lasts longer', async (t) => {
    const s = await startService();
    t.after(() => s.close());
    const guess = async (n: number) => {
      for (let i = 0; i < n; i++) await login(s, `127.0.1.${i % 5}`, 'ben@demo.test', 'wrong');
    };
    await guess(10);
    s.advance(30_000);
    await guess(20); // refused unchecked: does not prolong the lock
    s.advance(PASSWORD_WINDOW_MS - 30_000 + 1);
    assert.equal((await login(s, '127.0.0.9', 'ben@demo.test', PASSWORD)).status, 200);

    await guess(10);
    s.advance(PASSWORD_WINDOW_MS + 1);
    assert.equal((await login(s, '127.0.0.9', 'ben@demo.test', PASSWORD)).status, 401, 'the second lock was not longer');
    s.advance(PASSWORD_WINDOW_MS);
    assert.equal((await login(s, '127.0.0.9', 'ben@demo.test', PASSWORD)).status, 200);
  });

  test('one address guessing at many accounts is slowed as well', async (t) => {
    const s = await startService();
    t.after(() => s.close());
    for (let i = 0; i < 30; i++) await login(s, '127.0.0.4', `user${i}@demo.test`, 'wrong');
    assert.equal((await login(s, '127.0.0.4', 'ben@demo.test', PASSWORD)).status, 401);
    assert.equal((await login(s, '127.0.0.5', 'ben@demo.test', PASSWORD)).status, 200);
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

  test('five wrong codes answer 429 and burn every live code until a new one is requested', async (t) => {
    const s = await startService();
    t.after(() => s.close());
    const b = new Browser(s.base);
    const email = 'admin@demo.test';
    await b.post('/api/auth/request', { email });
    const first = lastLogged('Anmeldecode', email, s);
    await b.post('/api/auth/request', { email });
    const code = lastLogged('Anmeldecode', email, s);
    const wrong = ['000000', '111111', '222222'].find((c) => c !== code && c !== first)!;

    const statuses = [];
    for (let i = 0; i < 5; i++) statuses.push((await b.post('/api/auth/verify-code', { email, code: wrong })).status);
    assert.deepEqual(statuses, [401, 401, 401, 401, 429]);
    for (const burnt of [first, code]) {
      const locked = await b.post('/api/auth/verify-code', { email, code: burnt });
      assert.equal(locked.status, 429);
      assert.match(locked.body.error, /too_many/);
    }

    await b.post('/api/auth/request', { email });
    const next = lastLogged('Anmeldecode', email, s);
    assert.equal((await b.post('/api/auth/verify-code', { email, code: next })).status, 200);
  });

  test('a new request does not take away the code and link the owner already has', async (t) => {
    const s = await startService();
    t.after(() => s.close());
    const owner = new Browser(s.base);
    const { code, link } = await requestCode(owner, 'ben@demo.test', s);
    // Anyone can ask for codes to someone else's address.
    for (let i = 0; i < 6; i++) {
      assert.equal((await postFrom(s.base, `127.0.2.${i}`, '/api/auth/request', { email: 'ben@demo.test' })).status, 200);
    }
    assert.equal((await owner.post('/api/auth/verify-code', { email: 'ben@demo.test', code })).status, 200);
    const phone = new Browser(s.base);
    assert.equal((await phone.post('/api/auth/verify', { token: new URL(link).searchParams.get('token') })).status, 200);
  });

  test('an account gets at most five codes in 15 minutes, so the attempt limit holds', async (t) => {
    const s = await startService();
    t.after(() => s.close());
    const codes = () => s.logMessages().filter((m) => m.startsWith('Anmeldecode für ben@demo.test: ')).length;
    for (let i = 0; i < 7; i++) {
      const res = await postFrom(s.base, `127.0.3.${i}`, '/api/auth/request', { email: 'ben@demo.test' });
      assert.deepEqual([res.status, res.body], [200, { ok: true, delivered: false }]);
    }
    assert.equal(codes(), 5);
    s.advance(15 * MINUTE + 1000);
    await postFrom(s.base, '127.0.3.9', '/api/auth/request', { email: 'ben@demo.test' });
    assert.equal(codes(), 6);
  });

  test('existing and unknown addresses get the same answers, also once a client has asked too often', async (t) => {
    const s = await startService();
    t.after(() => s.close());
    for (let i = 0; i < MAX_CODE_REQUESTS_PER_CLIENT + 2; i++) {
      const known = await postFrom(s.base, '127.0.4.1', '/api/auth/request', { email: 'anna@demo.test' });
      const unknown = await postFrom(s.base, '127.0.4.2', '/api/auth/request', { email: 'nobody@demo.test' });
      assert.deepEqual(known, unknown, `request ${i + 1}`);
      assert.equal(known.status, i < MAX_CODE_REQUESTS_PER_CLIENT ? 200 : 429, `request ${i + 1}`);
    }
    // Other clients are not held up by one that asks too often.
    assert.equal((await postFrom(s.base, '127.0.4.3', '/api/auth/request', { email: 'anna@demo.test' })).status, 200);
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

describe('pairing QR limits', () => {
  async function tokenOf(s: Running, desk: Browser, qr: string): Promise<string> {
    const res = await fetch(s.base + qr, { headers: { cookie: desk.cookieHeader } });
    const img = PNG.sync.read(Buffer.from(await res.arrayBuffer()));
    const code = jsQR(new Uint8ClampedArray(img.data), img.width, img.height, { inversionAttempts: 'dontInvert' });
    return new URL(code!.data).searchParams.get('token')!;
  }

  test(`a session has at most ${MAX_LIVE_QR_PER_SESSION} live codes: a new one retires the oldest`, async (t) => {
    const s = await startService();
    t.after(() => s.close());
    const desk = await new Browser(s.base).login('anna@demo.test');
    const other = await new Browser(s.base).login('anna@demo.test');
    const otherQr = (await other.post('/api/auth/qr')).body.qr as string;
    const made: { qr: string; token: string }[] = [];
    for (let i = 0; i < MAX_LIVE_QR_PER_SESSION + 1; i++) {
      const { qr } = (await desk.post('/api/auth/qr')).body;
      made.push({ qr, token: await tokenOf(s, desk, qr) });
    }
    const [oldest, ...kept] = made;
    assert.equal((await desk.get(oldest!.qr)).status, 404);
    assert.equal((await new Browser(s.base).post('/api/auth/verify', { token: oldest!.token })).status, 401);
    for (const { token } of kept) assert.equal((await new Browser(s.base).post('/api/auth/verify', { token })).status, 200);
    // Another session's code is its own business.
    assert.equal((await other.get(otherQr)).status, 200);
  });

  test('signing out retires the codes the session showed', async (t) => {
    const s = await startService();
    t.after(() => s.close());
    const desk = await new Browser(s.base).login('ben@demo.test');
    const token = await tokenOf(s, desk, (await desk.post('/api/auth/qr')).body.qr);
    await desk.post('/api/auth/logout');
    assert.equal((await new Browser(s.base).post('/api/auth/verify', { token })).status, 401);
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

  test('every API route but sign-in answers 401 with a forged or ended session', async () => {
    const b = await new Browser(svc.base).login('anna@demo.test');
    const ended = b.cookieHeader;
    await b.post('/api/auth/logout');
    for (const cookie of [ended, 'tavrin_session=forged-value-xyz']) {
      for (const [method, path, body] of [
        ['GET', '/api/me'],
        ['POST', '/api/me/presence', { state: 'busy' }],
        ['POST', '/api/auth/qr'],
      ] as [string, string, unknown?][]) {
        const res = await new Browser(svc.base).request(method, path, body, { cookie });
        assert.equal(res.status, 401, `${method} ${path} with ${cookie}`);
        assert.equal(typeof res.body.error, 'string');
      }
    }
  });
});

describe('expired sign-in state', () => {
  const count = (s: Running) =>
    Object.fromEntries(
      ['sessions', 'login_tokens', 'login_codes', 'login_requests'].map((table) => [
        table,
        (s.db.prepare(`SELECT COUNT(*) AS n FROM ${table}`).get() as { n: number }).n,
      ]),
    );

  async function leaveState(s: Running): Promise<void> {
    const desk = await new Browser(s.base).login('anna@demo.test');
    await desk.post('/api/auth/qr');
    await new Browser(s.base).post('/api/auth/request', { email: 'ben@demo.test' });
  }

  test('is removed at start', async (t) => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tavrin-purge-'));
    t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
    const file = path.join(dir, 'service.sqlite');
    const first = await startService({ db: file });
    await leaveState(first);
    assert.deepEqual(count(first), { sessions: 1, login_tokens: 2, login_codes: 1, login_requests: 1 });
    await first.close();

    const later = Date.now() + 31 * 24 * 60 * MINUTE;
    const second = await startService({ db: file, now: () => later });
    t.after(() => second.close());
    assert.deepEqual(count(second), { sessions: 0, login_tokens: 0, login_codes: 0, login_requests: 0 });
  });

  test('is removed while the service runs', async (t) => {
    const s = await startService({ purgeEveryMs: 20 });
    t.after(() => s.close());
    await leaveState(s);
    s.advance(31 * 24 * 60 * MINUTE);
    const deadline = Date.now() + 3000;
    while ((count(s).sessions ?? 0) > 0 && Date.now() < deadline) await new Promise((r) => setTimeout(r, 20));
    assert.deepEqual(count(s), { sessions: 0, login_tokens: 0, login_codes: 0, login_requests: 0 });
  });
});
