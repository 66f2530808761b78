import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { startService, type Running } from './helpers.ts';

let tmp: string;
let svc: Running;
before(async () => {
  tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'tavrin-static-'));
  const client = path.join(tmp, 'dist');
  fs.mkdirSync(path.join(client, 'assets'), { recursive: true });
  fs.writeFileSync(path.join(client, 'index.html'), '<!doctype html><title>Tavrin</title>');
  fs.writeFileSync(path.join(client, 'sw.js'), 'self.addEventListener("fetch", () => {});');
  fs.writeFileSync(path.join(client, 'manifest.webmanifest'), '{}');
  fs.writeFileSync(path.join(client, 'assets', 'index-3f2a9c.js'), 'console.log(1)');
  fs.mkdirSync(path.join(tmp, 'dl'));
  fs.writeFileSync(path.join(tmp, 'dl', 'latest.json'), '{"version":"0.1.6"}');
  fs.writeFileSync(path.join(tmp, 'secret.txt'), 'outside');
  svc = await startService({ clientDir: client, dlDir: path.join(tmp, 'dl') });
});
after(async () => {
  await svc.close();
  fs.rmSync(tmp, { recursive: true, force: true });
});

async function get(base: string, p: string) {
  const res = await fetch(base + p);
  return { status: res.status, cache: res.headers.get('cache-control'), type: res.headers.get('content-type'), text: await res.text() };
}

describe('web client files', () => {
  test('serve with the right caching and fall back to the page for client routes', async () => {
    const cases: [string, number, string | null, RegExp][] = [
      ['/', 200, 'no-cache', /<title>Tavrin/],
      ['/?v=0.1.5', 200, 'no-cache', /<title>Tavrin/],
      ['/index.html', 200, 'no-cache', /<title>Tavrin/],
      ['/auth?token=abcdefghijklmnopqrstuvwxyz', 200, 'no-cache', /<title>Tavrin/],
      ['/settings/profile', 200, 'no-cache', /<title>Tavrin/],
      ['/sw.js', 200, 'no-cache', /addEventListener/],
      ['/manifest.webmanifest', 200, 'no-cache', /\{\}/],
      ['/assets/index-3f2a9c.js', 200, 'public, max-age=31536000, immutable', /console/],
      ['/assets/gone-123.js', 404, null, /Nicht gefunden/],
      ['/..%2fsecret.txt', 404, null, /.*/],
      ['/dl/latest.json', 200, 'no-cache', /0\.1\.6/],
      ['/dl/other-thing', 404, null, /Nicht gefunden/],
    ];
    for (const [p, status, cache, body] of cases) {
      const res = await get(svc.base, p);
      assert.equal(res.status, status, p);
      if (cache) assert.equal(res.cache, cache, p);
      assert.match(res.text, body, p);
      assert.doesNotMatch(res.text, /outside/, p);
    }
  });

  test('without a client build or feed folder the API still runs and /dl/ is absent', async (t) => {
    const bare = await startService({ clientDir: path.join(tmp, 'nope'), dlDir: null });
    t.after(() => bare.close());
    assert.equal((await get(bare.base, '/')).status, 404);
    assert.equal((await get(bare.base, '/dl/latest.json')).status, 404);
    assert.equal((await get(bare.base, '/api/me')).status, 401);
  });
});
