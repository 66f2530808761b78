// npm --prefix service start -- --port <port> --db <file or :memory:> [--demo-password <pw>] [...]
import path from 'node:path';
import { Writable } from 'node:stream';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';
import { buildService } from './app.ts';
import { DEMO_TENANTS } from './seed.ts';
import { isSipBaseDomain } from './sip-accounts.ts';

const serviceRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');

const USAGE = `usage: npm --prefix service start -- --port <port> --db <file or :memory:> [options]
  --host <addr>            listen address (127.0.0.1)
  --demo-password <pw>     password of the seeded demo users (demo)
  --data-dir <dir>         files besides the database: contact photos, call recordings (<db>.files;
                           a temporary folder with --db :memory:)
  --sip-db <file>          Kamailio's subscriber database to provision
  --sip-domain <name>      parent of the companies' SIP domains <slug>.<name> (tavrin.localhost)
  --sip-ws-port <port>     Kamailio's WebSocket port (5066)
  --sip-ws-url <url>       SIP WebSocket address handed out (ws://127.0.0.1:<sip-ws-port>/ws)
  --sip-udp-port <port>    Kamailio's UDP port, for native SIP stacks (5060)
  --sip-feed-port <port>   Kamailio's telephony feed (its start script's --feed-port): line states
                           of colleagues follow real calls; needs the shared secret in the
                           environment variable TAVRIN_SIP_FEED_SECRET
  --client-dir <dir>       built web client (../client/dist)
  --dl-dir <dir>           folder served under /dl/ (update feed; off when absent)
  --public-url <url>       base of sign-in links (http://<host>:<port>)
  --allowed-origins <list> comma-separated page origins besides the service's own whose pages may
                           use the API and open /ws (others are refused: cross-site requests)
  --trust-proxy            take the scheme, host and client address from X-Forwarded-* headers
                           (sign-in throttles count per client address: behind a proxy, set this)
  --brenna-url <url>       a demo job system that calls are handed over to (POST, JSON); without it
                           the hand-over answers that none is available
  --log-json               log JSON lines instead of text`;

function fail(message: string): never {
  console.error(`tavrin-service: ${message}\n${USAGE}`);
  process.exit(2);
}

function port(text: string | undefined, name: string, allowZero = false): number {
  const n = Number(text);
  if (!Number.isInteger(n) || n < (allowZero ? 0 : 1) || n > 65535) fail(`--${name} must be a port number`);
  return n;
}

function httpUrl(text: string, name: string): string {
  let url: URL;
  try {
    url = new URL(text);
  } catch {
    fail(`--${name} must be an http(s) address`);
  }
  if (url.protocol !== 'http:' && url.protocol !== 'https:') fail(`--${name} must be an http(s) address`);
  return url.href;
}

const { values: opt } = parseArgs({
  options: {
    port: { type: 'string' },
    host: { type: 'string', default: '127.0.0.1' },
    db: { type: 'string' },
    'demo-password': { type: 'string', default: 'demo' },
    'data-dir': { type: 'string' },
    'sip-db': { type: 'string' },
    'sip-domain': { type: 'string', default: 'tavrin.localhost' },
    'sip-ws-port': { type: 'string', default: '5066' },
    'sip-ws-url': { type: 'string' },
    'sip-udp-port': { type: 'string', default: '5060' },
    'sip-feed-port': { type: 'string' },
    'client-dir': { type: 'string', default: path.join(serviceRoot, '..', 'client', 'dist') },
    'dl-dir': { type: 'string' },
    'public-url': { type: 'string' },
    'allowed-origins': { type: 'string', default: '' },
    'trust-proxy': { type: 'boolean', default: false },
    'log-json': { type: 'boolean', default: false },
    'brenna-url': { type: 'string' },
    help: { type: 'boolean', default: false },
  },
});
if (opt.help) {
  console.log(USAGE);
  process.exit(0);
}
if (!opt.db) fail('--db is required');
if (!opt.port) fail('--port is required');
const listenPort = port(opt.port, 'port', true);
if (!opt['demo-password']) fail('--demo-password must not be empty');
if (!isSipBaseDomain(opt['sip-domain'].toLowerCase())) fail('--sip-domain must be a host name (not an address)');
const feedSecret = process.env.TAVRIN_SIP_FEED_SECRET ?? '';
if (opt['sip-feed-port'] !== undefined && !/^[A-Za-z0-9_-]{16,200}$/.test(feedSecret)) {
  fail('--sip-feed-port needs TAVRIN_SIP_FEED_SECRET: 16 or more letters, digits, "_" or "-"');
}

// Pino writes JSON lines; people read "12:00:01 INFO message".
const LEVELS: Record<number, string> = { 10: 'TRACE', 20: 'DEBUG', 30: 'INFO', 40: 'WARN', 50: 'ERROR', 60: 'FATAL' };
const textLog = new Writable({
  write(chunk: Buffer, _enc, done) {
    for (const line of chunk.toString('utf8').split('\n')) {
      if (!line) continue;
      try {
        const rec = JSON.parse(line) as { level: number; time: number; msg?: string; err?: { stack?: string } };
        const time = new Date(rec.time).toTimeString().slice(0, 8);
        process.stdout.write(`${time} ${LEVELS[rec.level] ?? rec.level} ${rec.msg ?? ''}${rec.err?.stack ? `\n${rec.err.stack}` : ''}\n`);
      } catch {
        process.stdout.write(`${line}\n`);
      }
    }
    done();
  },
});

const started = performance.now();
const service = await buildService({
  db: opt.db === ':memory:' ? ':memory:' : path.resolve(opt.db),
  dataDir: opt['data-dir'] ? path.resolve(opt['data-dir']) : null,
  demoPassword: opt['demo-password'],
  sipDb: opt['sip-db'] ? path.resolve(opt['sip-db']) : null,
  sipDomain: opt['sip-domain'],
  sipWsPort: port(opt['sip-ws-port'], 'sip-ws-port'),
  sipWsUrl: opt['sip-ws-url'] ?? null,
  sipUdpPort: port(opt['sip-udp-port'], 'sip-udp-port'),
  sipFeed: opt['sip-feed-port'] !== undefined ? { port: port(opt['sip-feed-port'], 'sip-feed-port'), secret: feedSecret } : null,
  clientDir: opt['client-dir'],
  dlDir: opt['dl-dir'] ?? null,
  // Filled in below once the port is known when it was 0.
  publicUrl: opt['public-url'] ?? `http://${opt.host}:${listenPort}`,
  allowedOrigins: opt['allowed-origins']
    .split(',')
    .map((s) => s.trim())
    .filter(Boolean),
  trustProxy: opt['trust-proxy'],
  brennaUrl: opt['brenna-url'] ? httpUrl(opt['brenna-url'], 'brenna-url') : null,
  logStream: opt['log-json'] ? process.stdout : textLog,
});
const { app } = service;

await app.listen({ port: listenPort, host: opt.host });
const address = app.server.address();
const actualPort = typeof address === 'object' && address ? address.port : listenPort;
const hostForUrl = opt.host.includes(':') ? `[${opt.host}]` : opt.host;
if (!opt['public-url']) service.ctx.publicUrl = `http://${hostForUrl}:${actualPort}`;

if (service.seeded) {
  app.log.info(
    `Demo-Daten angelegt: ${DEMO_TENANTS.map((t) => `${t.name} (${t.users.map((u) => u.email).join(', ')})`).join('; ')}`,
  );
}
if (!service.serving.client) app.log.warn(`Kein gebauter Web-Client in ${opt['client-dir']}: nur die API läuft.`);
app.log.info(`bereit in ${Math.round(performance.now() - started)} ms`);
// The launcher and tests wait for this line.
console.log(`tavrin-service: listening on http://${hostForUrl}:${actualPort}`);

let closing = false;
for (const sig of ['SIGINT', 'SIGTERM'] as const) {
  process.on(sig, () => {
    if (closing) return;
    closing = true;
    app.close().then(
      () => process.exit(0),
      () => process.exit(1),
    );
    setTimeout(() => process.exit(1), 3000).unref();
  });
}
