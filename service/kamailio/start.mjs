#!/usr/bin/env node
// Runs Kamailio on loopback in the foreground for the stand-in service.
//
//   node service/kamailio/start.mjs --udp-port 5060 --ws-port 5066 \
//        --domain tavrin.localhost --db /path/subscriber.sqlite \
//        --origin http://127.0.0.1:8080 [--origin http://localhost:8080 …] [--config FILE]
//
// --domain is the parent of the companies' SIP domains: the registrar serves
// "<company>.<domain>" and authenticates against the subscriber rows there.
// --origin (repeatable) names the page origins whose browsers may open SIP
// WebSockets: the service's, where the web client is loaded from. Without
// it, the service's default address (port 8080, by IP and as localhost).
//
// --feed-port turns on the telephony feed: Kamailio reports calls and
// registrations on that loopback port to the service, which must prove that
// it is the service with the secret in the environment variable
// TAVRIN_SIP_FEED_SECRET (the same one the service is given). It is passed to
// Kamailio in a file of the private run dir, never on a command line.
//
// Kamailio gets its own process group and a fresh run dir; once it answers a
// SIP OPTIONS on the UDP port this prints a line beginning "kamailio: ready".
// SIGINT/SIGTERM (or Kamailio dying) stops the whole group: stopping only the
// main process would leave its workers holding the ports.
import { spawn } from 'node:child_process';
import dgram from 'node:dgram';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { parseArgs } from 'node:util';
import { fileURLToPath } from 'node:url';
import { ensureSubscriberSchema } from './subscriber-schema.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));

const { values: opt } = parseArgs({
  options: {
    'udp-port': { type: 'string', default: '5060' },
    'ws-port': { type: 'string', default: '5066' },
    domain: { type: 'string', default: 'tavrin.localhost' },
    db: { type: 'string' },
    kamailio: { type: 'string', default: 'kamailio' },
    // Another configuration file (benchmarks compare versions side by side).
    config: { type: 'string', default: path.join(here, 'kamailio.cfg') },
    'ready-timeout': { type: 'string', default: '10000' },
    'feed-port': { type: 'string' },
    origin: { type: 'string', multiple: true, default: ['http://127.0.0.1:8080', 'http://localhost:8080'] },
  },
});
if (!opt.db) {
  console.error('usage: start.mjs --db <subscriber.sqlite> [--udp-port N] [--ws-port N] [--domain NAME] [--origin URL …]');
  process.exit(2);
}
// The origins become one regular expression in the configuration: only
// exact "scheme://host[:port]" values, with every character that means
// something to a regex or to the configuration's string written as a class.
const origins = opt.origin.map((o) => o.trim().replace(/\/+$/, '').toLowerCase());
for (const o of origins) {
  let exact = false;
  try {
    exact = /^https?:$/.test(new URL(o).protocol) && new URL(o).origin === o;
  } catch {
    /* not a URL */
  }
  if (!exact || !/^[a-z0-9:/.[\]-]+$/.test(o)) {
    console.error(`kamailio: --origin must be a page origin like http://127.0.0.1:8080, not ${JSON.stringify(o)}`);
    process.exit(2);
  }
}
const originPattern = `^(${origins.map((o) => o.replace(/[.[\]]/g, (c) => `[${c}]`)).join('|')})$`;
const udpPort = Number(opt['udp-port']);
const wsPort = Number(opt['ws-port']);
for (const [name, port] of [['udp-port', udpPort], ['ws-port', wsPort]]) {
  if (!Number.isInteger(port) || port < 1 || port > 65535) {
    console.error(`kamailio: --${name} must be a port number`);
    process.exit(2);
  }
}
// The domain and path go into the configuration as quoted strings. The last
// label must begin with a letter: "demo.127.0.0.1" is no host name to SIP stacks.
const domain = opt.domain.toLowerCase();
if (!/^(?=.{1,200}$)([a-z0-9]([a-z0-9-]*[a-z0-9])?\.)*[a-z]([a-z0-9-]*[a-z0-9])?$/.test(domain)) {
  console.error('kamailio: --domain must be a host name (not an address)');
  process.exit(2);
}
const feedPort = opt['feed-port'] === undefined ? null : Number(opt['feed-port']);
if (feedPort !== null && (!Number.isInteger(feedPort) || feedPort < 1 || feedPort > 65535)) {
  console.error('kamailio: --feed-port must be a port number');
  process.exit(2);
}
const feedSecret = process.env.TAVRIN_SIP_FEED_SECRET ?? '';
if (feedPort !== null && !/^[A-Za-z0-9_-]{16,200}$/.test(feedSecret)) {
  console.error('kamailio: --feed-port needs TAVRIN_SIP_FEED_SECRET: 16 or more letters, digits, "_" or "-"');
  process.exit(2);
}
const dbFile = path.resolve(opt.db);
if (/["\\]/.test(dbFile)) {
  console.error('kamailio: the database path must not contain quotes or backslashes');
  process.exit(2);
}
ensureSubscriberSchema(dbFile);

const runDir = fs.mkdtempSync(path.join(os.tmpdir(), 'tavrin-kamailio-'));
if (feedPort !== null) {
  fs.writeFileSync(path.join(runDir, 'feed-secret.cfg'), `#!define FEED_SECRET "${feedSecret}"\n`, { mode: 0o600 });
}
const args = [
  '-DD', '-E',
  '-f', path.resolve(opt.config),
  '-Y', runDir,
  '-P', path.join(runDir, 'kamailio.pid'),
  '-m', '64', '-M', '8',
  '-A', `SIP_UDP_PORT=${udpPort}`,
  '-A', `SIP_WS_PORT=${wsPort}`,
  '-A', `SIP_DOMAIN="${domain}"`,
  '-A', `DBURL="sqlite://${dbFile}"`,
  '-A', `BLOCKLIST_DB="blocklist=>sqlite://${dbFile}"`,
  '-A', `ROUTING_DB="routing=>sqlite://${dbFile}"`,
  '-A', `RPC_FIFO="${path.join(runDir, 'rpc.fifo')}"`,
  '-A', `WS_ORIGINS="${originPattern}"`,
  ...(feedPort !== null ? ['-A', `FEED_BIND="127.0.0.1:${feedPort}"`] : []),
];
// The run dir is the working directory: the configuration finds the feed's
// secret there.
const child = spawn(opt.kamailio, args, { cwd: runDir, detached: true, stdio: ['ignore', 'inherit', 'inherit'] });

let stopping = false;
function removeRunDir() {
  fs.rmSync(runDir, { recursive: true, force: true });
}
function signalGroup(sig) {
  try {
    process.kill(-child.pid, sig);
  } catch {
    /* group already gone */
  }
}
function stop(code) {
  if (stopping) return;
  stopping = true;
  signalGroup('SIGTERM');
  const force = setTimeout(() => signalGroup('SIGKILL'), 3000);
  const finish = () => {
    clearTimeout(force);
    // Workers may outlive the main process for a moment.
    signalGroup('SIGKILL');
    removeRunDir();
    process.exit(code);
  };
  if (child.exitCode !== null || child.signalCode !== null) finish();
  else child.once('exit', finish);
}

child.on('error', (err) => {
  console.error(`kamailio: cannot start ${opt.kamailio}: ${err.message}`);
  removeRunDir();
  process.exit(1);
});
child.on('exit', (code, signal) => {
  if (stopping) return;
  console.error(`kamailio: exited (${signal ?? code})`);
  stop(code === 0 ? 1 : code ?? 1);
});
for (const sig of ['SIGINT', 'SIGTERM', 'SIGHUP']) process.on(sig, () => stop(0));

function optionsRequest(localPort, n) {
  const branch = `z9hG4bK-ready-${process.pid}-${n}`;
  return [
    `OPTIONS sip:127.0.0.1:${udpPort} SIP/2.0`,
    `Via: SIP/2.0/UDP 127.0.0.1:${localPort};branch=${branch};rport`,
    'Max-Forwards: 5',
    `From: <sip:ready@127.0.0.1>;tag=r${n}`,
    `To: <sip:127.0.0.1:${udpPort}>`,
    `Call-ID: ready-${process.pid}-${Date.now()}@127.0.0.1`,
    `CSeq: ${n} OPTIONS`,
    'Content-Length: 0',
    '',
    '',
  ].join('\r\n');
}

function waitReady(timeoutMs) {
  return new Promise((resolve, reject) => {
    const sock = dgram.createSocket('udp4');
    let n = 0;
    let timer;
    const deadline = setTimeout(() => {
      clearInterval(timer);
      sock.close();
      reject(new Error(`no answer on udp:127.0.0.1:${udpPort} within ${timeoutMs} ms`));
    }, timeoutMs);
    sock.on('message', (msg) => {
      if (!msg.toString('latin1').startsWith('SIP/2.0 200')) return;
      clearTimeout(deadline);
      clearInterval(timer);
      sock.close();
      resolve();
    });
    sock.bind(0, '127.0.0.1', () => {
      const send = () => {
        n += 1;
        sock.send(optionsRequest(sock.address().port, n), udpPort, '127.0.0.1');
      };
      send();
      timer = setInterval(send, 50);
    });
  });
}

const t0 = performance.now();
try {
  await waitReady(Number(opt['ready-timeout']));
} catch (err) {
  console.error(`kamailio: not ready: ${err.message}`);
  stop(1);
}
if (!stopping) {
  console.log(
    `kamailio: ready in ${Math.round(performance.now() - t0)} ms — udp:127.0.0.1:${udpPort} ws://127.0.0.1:${wsPort}/ws domains *.${domain} (pid ${child.pid})`,
  );
}
