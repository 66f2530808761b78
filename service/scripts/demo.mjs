#!/usr/bin/env node
// Starts Radicale, Kamailio and the stand-in service together on loopback,
// prints the demo users and the address to open, and stops all on SIGINT/SIGTERM.
//
// Environment (all optional):
//   TAVRIN_PORT            service port (8080; 0 picks a free one)
//   TAVRIN_SIP_WS_PORT     Kamailio's WebSocket port (5066)
//   TAVRIN_SIP_UDP_PORT    Kamailio's UDP port (5060)
//   TAVRIN_SIP_FEED_PORT   Kamailio's telephony feed to the service, loopback (5069)
//   TAVRIN_CALDAV_PORT     Radicale's port, where calendars and tasks live (5232)
//   TAVRIN_SIP_DOMAIN      parent of the companies' SIP domains <slug>.<domain> (tavrin.localhost)
//   TAVRIN_DEMO_PASSWORD   password of the demo users, used when the database is created (demo)
//   TAVRIN_DATA_DIR        where both databases and Radicale's folder "caldav" live (service/data)
//   TAVRIN_DL_DIR          folder served as /dl/ (update feed)
//   TAVRIN_CLIENT_DIR      built web client (client/dist)
import { spawn } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import Database from 'better-sqlite3';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const env = process.env;
const cfg = {
  port: env.TAVRIN_PORT || '8080',
  wsPort: env.TAVRIN_SIP_WS_PORT || '5066',
  udpPort: env.TAVRIN_SIP_UDP_PORT || '5060',
  feedPort: env.TAVRIN_SIP_FEED_PORT || '5069',
  caldavPort: env.TAVRIN_CALDAV_PORT || '5232',
  domain: (env.TAVRIN_SIP_DOMAIN || 'tavrin.localhost').toLowerCase(),
  password: env.TAVRIN_DEMO_PASSWORD || 'demo',
  dataDir: path.resolve(env.TAVRIN_DATA_DIR || path.join(root, 'data')),
};
fs.mkdirSync(cfg.dataDir, { recursive: true });
const serviceDb = path.join(cfg.dataDir, 'tavrin.sqlite');
const sipDb = path.join(cfg.dataDir, 'subscriber.sqlite');
const freshDb = !fs.existsSync(serviceDb);
// Shared by Kamailio and the service (both inherit the environment), new at every start.
env.TAVRIN_SIP_FEED_SECRET = crypto.randomBytes(24).toString('base64url');

const children = [];
let stopping = false;

function log(line) {
  process.stdout.write(`${line}\n`);
}

/** Spawns in its own process group; resolves with the first stdout line matching `ready`. */
function start(name, args, ready) {
  const child = spawn(process.execPath, args, { cwd: root, detached: true, stdio: ['ignore', 'pipe', 'inherit'] });
  children.push(child);
  let buffered = '';
  return new Promise((resolve, reject) => {
    child.stdout.on('data', (chunk) => {
      process.stdout.write(chunk);
      buffered += chunk;
      const line = buffered.split('\n').find((l) => ready.test(l));
      if (line) {
        buffered = '';
        ready = /$^/; // matched once
        resolve(line);
      }
    });
    child.on('exit', (code, signal) => {
      reject(new Error(`${name} exited (${signal ?? code})`));
      if (!stopping) {
        log(`demo: ${name} exited (${signal ?? code}); stopping.`);
        stop(1);
      }
    });
  });
}

function stop(code) {
  if (stopping) return;
  stopping = true;
  const alive = children.filter((c) => c.exitCode === null && c.signalCode === null);
  for (const c of alive) {
    try {
      process.kill(-c.pid, 'SIGTERM');
    } catch {
      /* already gone */
    }
  }
  const force = setTimeout(() => {
    for (const c of alive) {
      try {
        process.kill(-c.pid, 'SIGKILL');
      } catch {
        /* already gone */
      }
    }
  }, 5000);
  Promise.all(alive.map((c) => new Promise((r) => (c.exitCode !== null ? r() : c.once('exit', r))))).then(() => {
    clearTimeout(force);
    process.exit(code);
  });
}
for (const sig of ['SIGINT', 'SIGTERM', 'SIGHUP']) process.on(sig, () => stop(0));

function demoUsers() {
  const db = new Database(serviceDb, { readonly: true, fileMustExist: true });
  try {
    return db
      .prepare(
        `SELECT t.name AS tenant, t.slug, u.email, u.role, u.display_extension AS ext FROM users u
         JOIN tenants t ON t.id = u.tenant_id ORDER BY t.id, u.ext`,
      )
      .all();
  } finally {
    db.close();
  }
}

try {
  // Radicale while the service is built, and ready before the service
  // starts: a new database gets its demo events and tasks as soon as the
  // service is up. The service finds it through the environment it inherits.
  const caldavDir = path.join(cfg.dataDir, 'caldav');
  const radicale = start('radicale', [path.join(root, 'radicale', 'start.mjs'), '--port', cfg.caldavPort, '--dir', caldavDir], /^radicale: ready/);
  radicale.catch(() => {});
  await import('./build.mjs');
  await radicale;
  env.TAVRIN_CALDAV_URL = `http://127.0.0.1:${cfg.caldavPort}/`;
  env.TAVRIN_CALDAV_DIR = caldavDir;
  // The service first: Kamailio takes WebSocket handshakes only from the
  // page origin the service ends up at (its port may be picked at start).
  // The client's Vite dev server may open the live channel and SIP too.
  const devOrigins = ['http://localhost:5173', 'http://127.0.0.1:5173'];
  const serviceArgs = [
    '--enable-source-maps',
    path.join(root, 'dist', 'main.js'),
    '--port', cfg.port,
    '--db', serviceDb,
    '--demo-password', cfg.password,
    '--sip-db', sipDb,
    '--sip-domain', cfg.domain,
    '--sip-ws-port', cfg.wsPort,
    '--sip-udp-port', cfg.udpPort,
    '--sip-feed-port', cfg.feedPort,
    '--allowed-origins', devOrigins.join(','),
  ];
  if (env.TAVRIN_DL_DIR) serviceArgs.push('--dl-dir', path.resolve(env.TAVRIN_DL_DIR));
  if (env.TAVRIN_CLIENT_DIR) serviceArgs.push('--client-dir', path.resolve(env.TAVRIN_CLIENT_DIR));
  const line = await start('service', serviceArgs, /^tavrin-service: listening on /);
  const url = line.replace('tavrin-service: listening on ', '').trim();
  const servicePort = new URL(url).port;
  const pageOrigins = [url, `http://localhost:${servicePort}`, ...devOrigins];
  await start(
    'kamailio',
    [
      path.join(root, 'kamailio', 'start.mjs'),
      '--udp-port', cfg.udpPort,
      '--ws-port', cfg.wsPort,
      '--domain', cfg.domain,
      '--db', sipDb,
      '--feed-port', cfg.feedPort,
      ...pageOrigins.flatMap((o) => ['--origin', o]),
    ],
    /^kamailio: ready/,
  );

  const roles = { tenant_admin: 'Tenant-Admin', user: 'Mitarbeiter' };
  const byTenant = new Map();
  const sipDomains = new Set();
  for (const u of demoUsers()) {
    sipDomains.add(`${u.slug}.${cfg.domain}`);
    byTenant.set(u.tenant, [...(byTenant.get(u.tenant) ?? []), `${u.email} (${roles[u.role] ?? u.role}, ${u.ext})`]);
  }
  log('');
  log('Orvo Tavrin: Stand-in-Service, Kamailio und Radicale laufen.');
  for (const [tenant, users] of byTenant) log(`  ${tenant}: ${users.join(', ')}`);
  log(
    freshDb
      ? `  Passwort für alle: ${cfg.password}`
      : `  Passwort für alle: wie beim ersten Start gesetzt (TAVRIN_DEMO_PASSWORD, Standard "demo"); Daten in ${cfg.dataDir}`,
  );
  log('  Anmeldecodes und -links stehen im Service-Log (kein SMTP eingerichtet).');
  log(`  SIP: ws://127.0.0.1:${cfg.wsPort}/ws, Domains ${[...sipDomains].join(', ')} (Benutzername = Durchwahl)`);
  log(`  CalDAV (Radicale): ${env.TAVRIN_CALDAV_URL} (ein Konto je Benutzer, vom Service angelegt)`);
  log('  Beenden mit Strg+C.');
  log(`${url}/`);
} catch (err) {
  if (!stopping) {
    log(`demo: ${err.message}`);
    stop(1);
  }
}
