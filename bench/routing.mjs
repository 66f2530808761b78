#!/usr/bin/env node
// Call routing on loopback: how soon a routing switch reaches the next call,
// and what the routing lookup adds to call set-up. Kamailio (through its start
// script) and the stand-in service with the service tests' harness; calls are
// placed with the service tests' SIP client, so no browser takes part.
//
//   node bench/routing.mjs [--calls 40] [--out bench/RESULTS.md]
//
// Set-up time is INVITE (the authenticated one) sent → 180 received at the
// caller, the callee answering 180 at once. Three kinds of call, interleaved:
// the configuration from before the routing lookup existed (taken from git,
// BASELINE_COMMIT, in a second Kamailio), the current one to a callee with no
// settings, and the current one with settings on both sides (the caller
// presents an own number; the callee has busy-on-busy and forwarding on busy
// and on no answer with a ring time).
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';
import { serviceModule } from '../client/tests/e2e/lib/telephony.mjs';
import { writeSection } from './results.mjs';

const BASELINE_COMMIT = 'fd12c3d';
const HEADING = '## Routing';
const TARGET_MS = 5;
const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');

const { values: opt } = parseArgs({ options: { calls: { type: 'string', default: '40' }, out: { type: 'string' } } });
const CALLS = Number(opt.calls);

const quantile = (xs, q) => {
  const s = [...xs].sort((a, b) => a - b);
  const i = (s.length - 1) * q;
  const lo = Math.floor(i);
  return s[lo] + (s[Math.min(lo + 1, s.length - 1)] - s[lo]) * (i - lo);
};
const median = (xs) => quantile(xs, 0.5);

const { startTelephony } = await serviceModule('test/kamailio-run.ts');

const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'tavrin-bench-routing-'));
const baselineCfg = path.join(tmp, 'kamailio-baseline.cfg');
fs.writeFileSync(
  baselineCfg,
  execFileSync('git', ['show', `${BASELINE_COMMIT}:service/kamailio/kamailio.cfg`], { cwd: root, stdio: ['ignore', 'pipe', 'inherit'] }),
);

const current = await startTelephony();
const baseline = await startTelephony({ config: baselineCfg });
const isInvite = (m) => m.method === 'INVITE';

/** INVITE (authenticated) sent → 180 received, in ms; the callee rings at once, then declines. */
async function setUp(caller, callee, dial) {
  let sentAt = 0;
  const send = caller.send.bind(caller);
  caller.send = (text) => {
    if (text.startsWith('INVITE ') && text.includes('Proxy-Authorization:')) sentAt = performance.now();
    send(text);
  };
  const call = caller.invite(dial);
  const invite = await callee.next(isInvite);
  callee.reply(invite, 180, 'Ringing');
  await caller.next((m) => m.status === 180);
  const took = performance.now() - sentAt;
  caller.send = send;
  // Declined, not busy: busy would be forwarded.
  callee.reply(invite, 603, 'Decline');
  const { answer } = await call;
  if (answer.status !== 603) throw new Error(`${dial}: ${answer.firstLine}`);
  return took;
}

const setup = { baseline: [], plain: [], settings: [] };
const switching = { answered: [], applied: 0, tried: 0 };
try {
  const b = { anna: await baseline.phone('anna@demo.test'), ben: await baseline.phone('ben@demo.test') };
  const c = {
    anna: await current.phone('anna@demo.test'),
    ben: await current.phone('ben@demo.test'),
    admin: await current.phone('admin@demo.test'),
  };
  const anna = await current.web('anna@demo.test');
  // Anna has routing settings; Alex has none. Ben calls both, presenting an own number to Anna.
  const ben = await current.web('ben@demo.test');
  for (const [who, p, body] of [
    [anna, '/api/calls/bob', { enabled: true }],
    [anna, '/api/calls/forward', { target: '100', type: 'busy' }],
    [anna, '/api/calls/forward', { target: '100', type: 'noanswer' }],
    [anna, '/api/calls/ringtime', { seconds: 30 }],
  ]) {
    const res = await who.post(p, body);
    if (res.status !== 200) throw new Error(`${p}: ${res.text}`);
  }

  // Warm-up: first calls pay for connections and caches.
  for (let i = 0; i < 3; i++) {
    await setUp(b.ben, b.anna, '101');
    await setUp(c.ben, c.admin, '100');
    await setUp(c.ben, c.anna, '101');
  }
  for (let i = 0; i < CALLS; i++) {
    const order = [
      ['baseline', () => setUp(b.ben, b.anna, '101')],
      ['plain', () => setUp(c.ben, c.admin, '100')],
      ['settings', async () => {
        await ben.post('/api/calls/clip', { clip: '+493023125512' });
        try {
          return await setUp(c.ben, c.anna, '101');
        } finally {
          await ben.request('DELETE', '/api/calls/clip');
        }
      }],
    ];
    // Rotate which kind goes first.
    for (let k = 0; k < order.length; k++) {
      const [kind, run] = order[(i + k) % order.length];
      setup[kind].push(await run());
    }
  }

  // A switch, then at once the next call: do-not-disturb on must answer it
  // busy without ringing, off must let it ring.
  for (let i = 0; i < CALLS; i++) {
    const on = i % 2 === 0;
    const t0 = performance.now();
    const res = await anna.post('/api/calls/dnd', { enabled: on });
    switching.answered.push(performance.now() - t0);
    if (res.status !== 200) throw new Error(`dnd: ${res.text}`);
    const call = c.ben.invite('101');
    let followed;
    if (on) {
      followed = (await call).answer.status === 486 && (await c.anna.nothing(isInvite, 100));
    } else {
      c.anna.reply(await c.anna.next(isInvite), 603, 'Decline');
      followed = (await call).answer.status === 603;
    }
    switching.tried += 1;
    if (followed) switching.applied += 1;
  }
  await anna.post('/api/calls/dnd', { enabled: false });
} finally {
  await current.stop();
  await baseline.stop();
  fs.rmSync(tmp, { recursive: true, force: true });
}

const fmt = (xs) => `${median(xs).toFixed(2)} ms | ${quantile(xs, 0.95).toFixed(2)} ms`;
const extraPlain = median(setup.plain) - median(setup.baseline);
const extraSettings = median(setup.settings) - median(setup.baseline);
let commit = 'unknown';
try {
  commit = execFileSync('git', ['rev-parse', '--short', 'HEAD'], { cwd: root, stdio: ['ignore', 'pipe', 'ignore'] }).toString().trim();
  const dirty = execFileSync('git', ['status', '--porcelain', '--', 'service'], { cwd: root, stdio: ['ignore', 'pipe', 'ignore'] }).toString().trim();
  if (dirty) commit += ' with uncommitted changes in service/';
} catch {
  // Run from a copy of the tree without its history.
}
const cpu = os.cpus();
const section = `${HEADING}

Kamailio and the stand-in service on loopback (the service tests' harness), calls placed with the service tests' SIP client over WebSocket; the callee answers 180 at once. Set-up time: the authenticated INVITE sent → 180 received at the caller. Three kinds of call, ${CALLS} each, interleaved with the order rotated: the Kamailio configuration from before the routing lookup (commit ${BASELINE_COMMIT}, a second Kamailio), the current one calling a user without routing settings, and the current one where the caller presents an own number and the callee has busy-on-busy, forwarding on busy and on no answer and a ring time.

| call | n | median | p95 |
|---|---|---|---|
| without the routing lookup | ${setup.baseline.length} | ${fmt(setup.baseline)} |
| routing lookup, no settings | ${setup.plain.length} | ${fmt(setup.plain)} |
| routing lookup, settings on both sides | ${setup.settings.length} | ${fmt(setup.settings)} |

Extra set-up time of the routing lookup (difference of medians): ${extraPlain.toFixed(2)} ms without settings, ${extraSettings.toFixed(2)} ms with settings. Target: < ${TARGET_MS} ms — ${Math.max(extraPlain, extraSettings) < TARGET_MS ? 'met' : 'missed'}.

Switch to next call: POST \`/api/calls/dnd\` answered after ${median(switching.answered).toFixed(2)} ms (median, p95 ${quantile(switching.answered, 0.95).toFixed(2)} ms, ${switching.answered.length} switches alternating on and off); the service writes Kamailio's table before it answers, and the call placed right after the answer followed the new setting ${switching.applied} of ${switching.tried} times (on: 486 without ringing; off: it rang and was declined).

Machine: ${cpu.length} × ${cpu[0]?.model ?? 'CPU'}, load average ${os.loadavg().map((l) => l.toFixed(1)).join(' / ')} at the end; Node ${process.version}; commit ${commit}. Measured ${new Date().toISOString().slice(0, 16).replace('T', ' ')} UTC.

Command: \`node bench/routing.mjs --calls ${CALLS} --out bench/RESULTS.md\`
`;
console.log(section);
if (opt.out) writeSection(opt.out, HEADING, section);
