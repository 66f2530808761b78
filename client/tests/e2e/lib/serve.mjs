// A static server for the built client on 127.0.0.1, as the service will serve
// it: files from dist/, "/" as index.html. `api` answers GETs under /api/ for
// the service worker's cache; every request is recorded. Raising `swBuild`
// makes /sw.js differ byte-wise, as a new deployment would.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { listen, sendFile } from '../../../../tests/e2e/lib/server.mjs';

export const DIST = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../../dist');

export async function serveDist({ root = DIST, api = {} } = {}) {
  if (!fs.existsSync(path.join(root, 'index.html'))) throw new Error(`${root}/index.html missing: run the build first`);
  const requests = [];
  const handle = { swBuild: 0 };
  const server = await listen((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    requests.push({ method: req.method, path: url.pathname });
    if (url.pathname.startsWith('/api/')) {
      const body = api[url.pathname];
      if (body === undefined) return res.writeHead(404, { 'Content-Type': 'application/json' }).end('{"error":"not found"}');
      return res.writeHead(200, { 'Content-Type': 'application/json', 'Cache-Control': 'no-store' }).end(JSON.stringify(body()));
    }
    const transform = url.pathname === '/sw.js' && handle.swBuild > 0 ? (text) => `${text}\n// build ${handle.swBuild}\n` : undefined;
    return sendFile(res, root, url.pathname, { headers: { 'Cache-Control': 'no-cache' }, transform });
  });
  return Object.assign(handle, { origin: server.origin, requests, stop: server.stop });
}
