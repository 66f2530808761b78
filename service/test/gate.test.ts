import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { Browser, rawRequest, startService, type Running } from './helpers.ts';

// With a client build and an update feed, so that their catch-all file
// routes are in the walk as well.
let tmp: string;
let svc: Running;
before(async () => {
  tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'tavrin-gate-'));
  const client = path.join(tmp, 'dist');
  fs.mkdirSync(path.join(client, 'assets'), { recursive: true });
  fs.writeFileSync(path.join(client, 'index.html'), '<!doctype html><title>Tavrin</title>');
  fs.writeFileSync(path.join(client, 'assets', 'index-3f2a9c.js'), 'console.log(1)');
  fs.mkdirSync(path.join(tmp, 'dl'));
  fs.writeFileSync(path.join(tmp, 'dl', 'latest.json'), '{"version":"0.1.6"}');
  svc = await startService({ clientDir: client, dlDir: path.join(tmp, 'dl') });
});
after(async () => {
  await svc.close();
  fs.rmSync(tmp, { recursive: true, force: true });
});

const host = () => new URL(svc.base).host;

/** A concrete path for a route pattern: parameters and wildcards filled in. */
function concrete(url: string): string {
  return url.replace(/:[^/]+/g, 'x1').replace(/\*$/, 'x1');
}

/** "/api/me" → "/%61pi/%6De": every segment's first letter percent-encoded. */
function encoded(p: string): string {
  return p.replace(/\/([A-Za-z])/g, (_m, c: string) => `/%${c.charCodeAt(0).toString(16)}`);
}

const WS_HEADERS = {
  upgrade: 'websocket',
  connection: 'Upgrade',
  'sec-websocket-key': 'dGhlIHNhbXBsZSBub25jZQ==',
  'sec-websocket-version': '13',
};

describe('sign-in as a property of each route', () => {
  test('only the sign-in routes, the client and feed files, the camera pictures and the meeting consent page answer without a session', () => {
    const open = svc
      .routes()
      .filter((r) => r.public)
      .map((r) => `${r.method} ${r.url}`)
      .sort();
    assert.deepEqual(open, [
      'GET /*',
      'GET /api/cameras/:token/snapshot',
      'GET /api/cameras/:token/stream',
      'GET /dl/*',
      'GET /door-camera/:token/snapshot.jpg',
      'GET /einwilligung',
      'HEAD /*',
      'HEAD /api/cameras/:token/snapshot',
      'HEAD /dl/*',
      'HEAD /door-camera/:token/snapshot.jpg',
      'HEAD /einwilligung',
      'POST /api/auth/login',
      'POST /api/auth/request',
      'POST /api/auth/verify',
      'POST /api/auth/verify-code',
      'POST /einwilligung',
    ]);
  });

  test('every other route refuses without a session, spelt plainly, percent-encoded or in absolute form, and logs it', async () => {
    const gated = svc.routes().filter((r) => !r.public);
    // The walk must cover the routes this test was written for, whatever is added later.
    for (const known of [
      'GET /api/me',
      'GET /api/contacts/resolve',
      'POST /api/auth/logout',
      'GET /ws',
      'PATCH /api/contacts/:id',
      'POST /api/contacts/:id/photo',
      'GET /api/contacts/:id/photo',
      'DELETE /api/calls/blocklist/:id',
      'GET /api/calls/intercoms',
      'GET /api/resolve/by-phone',
    ]) {
      assert.ok(gated.some((r) => `${r.method} ${r.url}` === known), known);
    }
    for (const route of gated) {
      const p = concrete(route.url);
      for (const target of [p, encoded(p), `http://${host()}${p}`, `http://${host()}${encoded(p)}`, `${p}?phone=1`]) {
        const headers: Record<string, string> = route.websocket ? { ...WS_HEADERS } : {};
        const body = route.method === 'POST' ? '{}' : '';
        if (body) headers['content-type'] = 'application/json';
        const before = svc.logMessages().length;
        const res = await rawRequest(svc.base, `${route.method} ${target} HTTP/1.1`, headers, body);
        assert.equal(res.status, 401, `${route.method} ${target}`);
        const logged = svc.logMessages().slice(before);
        assert.ok(
          logged.some((m) => m.startsWith(`${route.method} ${target} 401 `)),
          `${route.method} ${target} missing from the log: ${JSON.stringify(logged)}`,
        );
      }
    }
  });

  test('unknown addresses under /api/ do not tell without a session that they do not exist', async () => {
    for (const p of ['/api/not-built-yet', '/%61pi/not-built-yet', '/API/me', '/api']) {
      assert.equal((await rawRequest(svc.base, `GET ${p} HTTP/1.1`)).status, 401, p);
    }
    const ben = await new Browser(svc.base).login('ben@demo.test');
    assert.equal((await ben.get('/api/not-built-yet')).status, 404);
  });

  test('a session opens the same routes in every spelling', async () => {
    const ben = await new Browser(svc.base).login('ben@demo.test');
    for (const target of ['/api/me', '/%61pi/me', `http://${host()}/api/me`]) {
      const res = await rawRequest(svc.base, `GET ${target} HTTP/1.1`, { cookie: ben.cookieHeader });
      assert.equal(res.status, 200, target);
      assert.equal(JSON.parse(res.body).user.email, 'ben@demo.test');
    }
    const upgrade = await rawRequest(svc.base, 'GET /%77s HTTP/1.1', { ...WS_HEADERS, cookie: ben.cookieHeader });
    assert.equal(upgrade.status, 101);
  });
});

describe('cross-site requests', () => {
  test('every state-changing route refuses a foreign page, with or without a session, and changes nothing', async () => {
    const ben = await new Browser(svc.base).login('ben@demo.test');
    const changing = svc.routes().filter((r) => ['POST', 'PUT', 'PATCH', 'DELETE'].includes(r.method));
    assert.ok(changing.some((r) => r.url === '/api/auth/logout'));
    const qrBefore = svc.db.prepare("SELECT COUNT(*) AS n FROM login_tokens WHERE kind = 'qr'").get();
    for (const route of changing) {
      for (const page of [
        { origin: 'http://evil.test' } as Record<string, string>,
        { origin: `http://${host()}.evil.test` },
        { origin: 'null' },
        // Without Origin the Referer tells where the request came from.
        { referer: 'http://evil.test/page' },
        // The right host on another scheme is another origin.
        { origin: `https://${host()}` },
      ]) {
        for (const cookie of [ben.cookieHeader, undefined]) {
          const headers: Record<string, string> = { 'content-type': 'text/plain', ...page, ...(cookie ? { cookie } : {}) };
          const res = await rawRequest(svc.base, `${route.method} ${concrete(route.url)} HTTP/1.1`, headers, '{}');
          assert.equal(res.status, 403, `${route.method} ${route.url} ${JSON.stringify(page)} ${cookie ? 'signed in' : ''}`);
          assert.deepEqual(JSON.parse(res.body), { error: 'Herkunft nicht erlaubt.' });
        }
      }
    }
    assert.equal((await ben.get('/api/me')).status, 200, 'a foreign logout ended the session');
    assert.deepEqual(svc.db.prepare("SELECT COUNT(*) AS n FROM login_tokens WHERE kind = 'qr'").get(), qrBefore);
  });

  test('the own origin is the one the browser addressed, by IP or by name', async () => {
    const ben = await new Browser(svc.base).login('ben@demo.test');
    const { port } = new URL(svc.base);
    const post = (hostHeader: string, page: Record<string, string>) =>
      rawRequest(
        svc.base,
        'POST /api/me/presence HTTP/1.1',
        { host: hostHeader, 'content-type': 'application/json', cookie: ben.cookieHeader, ...page },
        '{"state":"away"}',
      );
    for (const [hostHeader, page, status] of [
      [`127.0.0.1:${port}`, { origin: `http://127.0.0.1:${port}` }, 200],
      [`localhost:${port}`, { origin: `http://localhost:${port}` }, 200],
      [`localhost:${port}`, { referer: `http://localhost:${port}/einstellungen` }, 200],
      // Requests without any page origin come from no browser page.
      [`127.0.0.1:${port}`, {}, 200],
      [`localhost:${port}`, { origin: `http://127.0.0.1:${port}` }, 403],
      [`127.0.0.1:${port}`, { origin: `http://127.0.0.1:${Number(port) + 1}` }, 403],
      // A Host that would make another URL out of the own origin.
      [`evil.test/@127.0.0.1:${port}`, { origin: `http://evil.test` }, 403],
    ] as const) {
      assert.equal((await post(hostHeader, page)).status, status, `${hostHeader} ${JSON.stringify(page)}`);
    }
  });

  test('configured page origins are trusted like the own one', async (t) => {
    const dev = await startService({ allowedOrigins: ['http://localhost:5173'] });
    t.after(() => dev.close());
    const ben = await new Browser(dev.base).login('ben@demo.test');
    const set = await ben.request('POST', '/api/me/presence', { state: 'busy' }, { origin: 'http://localhost:5173' });
    assert.equal(set.status, 200);
    const foreign = await ben.request('POST', '/api/me/presence', { state: 'busy' }, { origin: 'http://localhost:5174' });
    assert.equal(foreign.status, 403);
  });

  test('the session cookie keeps SameSite=Lax', async () => {
    const res = await new Browser(svc.base).post('/api/auth/login', { email: 'ben@demo.test', password: 'test-pw-7' });
    assert.match(res.setCookies[0]!, /; SameSite=Lax/);
  });
});

describe('headers on every answer', () => {
  test('nosniff and a frame-ancestors policy on API, error, page, file and feed answers', async () => {
    const ben = await new Browser(svc.base).login('ben@demo.test');
    for (const [p, status, cookie] of [
      ['/api/me', 200, ben.cookieHeader],
      ['/api/me', 401, undefined],
      ['/api/not-built-yet', 404, ben.cookieHeader],
      ['/', 200, undefined],
      ['/einstellungen', 200, undefined],
      ['/assets/index-3f2a9c.js', 200, undefined],
      ['/assets/gone.js', 404, undefined],
      ['/dl/latest.json', 200, undefined],
    ] as const) {
      const res = await fetch(svc.base + p, { headers: cookie ? { cookie } : {} });
      assert.equal(res.status, status, p);
      assert.equal(res.headers.get('x-content-type-options'), 'nosniff', p);
      assert.equal(res.headers.get('content-security-policy'), "frame-ancestors 'self'", p);
    }
    const refused = await rawRequest(svc.base, 'POST /api/auth/logout HTTP/1.1', { origin: 'http://evil.test' });
    assert.equal(refused.headers['x-content-type-options'], 'nosniff');
    assert.equal(refused.headers['content-security-policy'], "frame-ancestors 'self'");
  });
});
