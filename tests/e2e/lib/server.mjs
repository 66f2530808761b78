// Static server for the test pages on 127.0.0.1. The same listener answers as
// http://127.0.0.1:<port> (the allowed service origin) and as
// http://localhost:<port>, which the browser treats as a different origin and
// a different site: the attack pages come from there.
//
// Besides files it records what pages tell it: /__beacon (a timestamp taken
// here, on arrival, in the clock of the test process) and /__report (a JSON
// body). Every request is logged, so a test can prove that a page never
// loaded.
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import { performance } from 'node:perf_hooks';
import { fileURLToPath } from 'node:url';
import { waitFor } from './proc.mjs';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.json': 'application/json',
  '.css': 'text/css; charset=utf-8',
  '.webmanifest': 'application/manifest+json',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
  '.ico': 'image/x-icon',
};

export const PAGES_DIR = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../pages');

function readBody(req) {
  return new Promise((resolve) => {
    let body = '';
    req.setEncoding('utf8');
    req.on('data', (d) => { body += d; });
    req.on('end', () => resolve(body));
    req.on('error', () => resolve(body));
  });
}

/**
 * An HTTP server on 127.0.0.1 at a free port. Browsers keep connections open;
 * stop() closes them rather than waiting for them.
 */
export async function listen(handler) {
  const server = http.createServer(handler);
  const sockets = new Set();
  server.on('connection', (s) => { sockets.add(s); s.on('close', () => sockets.delete(s)); });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', resolve);
  });
  const { port } = server.address();
  return {
    port,
    origin: `http://127.0.0.1:${port}`,
    stop() {
      for (const s of sockets) s.destroy();
      return new Promise((resolve) => server.close(() => resolve()));
    },
  };
}

/**
 * Answers with the file at `pathname` below `root` ("/" is index.html), or
 * 404 outside `root` or for what is not a file. `transform(text)` rewrites a
 * file's text on the way out.
 */
export function sendFile(res, root, pathname, { headers = {}, transform } = {}) {
  const rel = pathname === '/' ? 'index.html' : decodeURIComponent(pathname).replace(/^\/+/, '');
  const file = path.resolve(root, rel);
  if (!file.startsWith(root + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
    res.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found');
    return;
  }
  res.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] ?? 'application/octet-stream', ...headers });
  if (transform) res.end(transform(fs.readFileSync(file, 'utf8')));
  else fs.createReadStream(file).pipe(res);
}

export async function startServer({ root = PAGES_DIR } = {}) {
  const requests = [];
  const beacons = [];
  const reports = [];

  const server = await listen(async (req, res) => {
    const at = performance.now();
    const url = new URL(req.url, `http://${req.headers.host ?? '127.0.0.1'}`);
    requests.push({ at, method: req.method, host: req.headers.host, path: url.pathname, search: url.search });
    res.setHeader('Cache-Control', 'no-store');

    if (url.pathname === '/__beacon') {
      beacons.push({ at, name: url.searchParams.get('name') ?? '', host: req.headers.host, body: await readBody(req) });
      res.writeHead(204).end();
      return;
    }
    if (url.pathname === '/__report') {
      const text = await readBody(req);
      let data;
      try { data = JSON.parse(text); } catch { data = { unparsable: text }; }
      reports.push({ at, host: req.headers.host, data });
      res.writeHead(204).end();
      return;
    }

    sendFile(res, root, url.pathname);
  });
  const { port } = server;

  return {
    ...server, // its origin is the allowed service origin
    /** Same server, foreign origin and foreign site. */
    foreignOrigin: `http://localhost:${port}`,
    requests,
    beacons,
    reports,
    waitForBeacon(pred, opts = {}) {
      return waitFor(() => beacons.find(pred), { what: 'a beacon from the page', ...opts });
    },
    waitForReport(pred, opts = {}) {
      return waitFor(() => reports.find(pred), { what: 'a report from the page', ...opts });
    },
  };
}
