#!/usr/bin/env node
// Softphone figures on loopback: Kamailio, the stand-in service and one
// Debian Chromium per user (anna 101, ben 102, admin 100), inside a private
// network namespace like the calls e2e test (root, unshare -n).
//
//   node bench/softphone.mjs [--runs 7] [--out bench/RESULTS.md]
//
// Needs the built client (cd client && npx vite build). Moments are read in
// the pages: the main screen and the registered mark (performance.now), the
// call trace `__orvoCall` and the SIP messages on each page's registrar
// socket (Date.now, one clock for all pages on one machine). Callees answer
// from a page-side observer as soon as the ringing row renders, so call
// set-up includes the render, not a person.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { parseArgs } from 'node:util';
import { startKamailio } from '../client/tests/e2e/lib/kamailio.mjs';
import { exitOnStopSignals, inPrivateNetwork, privateNetworkUnavailable, runInPrivateNetwork } from '../client/tests/e2e/lib/netns.mjs';
import { openPhone, tmpWav, waitRegistered } from '../client/tests/e2e/lib/phone.mjs';
import { waitFor } from '../tests/e2e/lib/proc.mjs';
import { startService } from '../client/tests/e2e/lib/service.mjs';
import { writeSection } from './results.mjs';

const { values: opt } = parseArgs({ options: { runs: { type: 'string', default: '7' }, out: { type: 'string' } } });
const RUNS = Number(opt.runs);
const WS_PORT = 5066;
const DOMAIN = 'sip.test';
const HEADING = '## Softphone on loopback';

if (!inPrivateNetwork()) {
  const unavailable = privateNetworkUnavailable();
  if (unavailable) {
    console.error(`softphone bench: ${unavailable}`);
    process.exit(2);
  }
  process.exit(await runInPrivateNetwork(import.meta.url));
}
exitOnStopSignals();

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
};
const fmt = (xs) => `${median(xs).toFixed(1)} ms (min ${Math.min(...xs).toFixed(1)}, max ${Math.max(...xs).toFixed(1)})`;

const rows = (p) => p.page.$$eval('ul.call-list li.call-row', (els) => els.map((e) => `${e.dataset.direction} ${e.dataset.state}`));
const waitRows = (p, want) => waitFor(async () => JSON.stringify(await rows(p)) === JSON.stringify(want), { timeoutMs: 15000, what: `${p.email} rows ${want}` });
const firstSince = (p, t, pick) => p.page.evaluate(({ t, pick }) => {
  const [src, dir, re] = pick;
  const list = src === 'sip' ? window.__sipLog.filter((m) => m.dir === dir && new RegExp(re).test(m.first)) : window.__orvoCall.filter((e) => e.ev === re);
  return list.find((e) => e.t >= t)?.t ?? null;
}, { t, pick });

/** The callee answers as soon as an incoming ringing row renders. */
const autoAnswer = (p) => p.page.evaluate(() => {
  new MutationObserver(() => {
    const row = document.querySelector('li.call-row[data-direction="in"][data-state="ringing"]');
    const button = row && [...row.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Annehmen');
    if (button && !button.dataset.clicked) {
      button.dataset.clicked = '1';
      button.click();
    }
  }).observe(document.body, { subtree: true, childList: true, attributes: true });
});

async function hangUp(p, ...others) {
  await p.page.locator('li.call-row').first().getByRole('button', { name: 'Auflegen', exact: true }).click();
  for (const q of [p, ...others]) await waitRows(q, []);
}

/** Dials from the page's dial form; resolves with the moment of the submit. */
const dial = (p, number) => p.page.evaluate(async (number) => {
  const input = document.querySelector('input[aria-label="Nummer wählen oder Kontakt suchen"]');
  input.value = number;
  input.dispatchEvent(new Event('input', { bubbles: true }));
  const button = input.form.querySelector('button[type="submit"]');
  while (button.disabled) await new Promise((r) => setTimeout(r, 1));
  const t = Date.now();
  button.click();
  return t;
}, number);

const tmp = tmpWav();
const sipDb = path.join(tmp.dir, 'subscriber.sqlite');
let kamailio;
let service;
const phones = [];
const figures = {};
try {
  kamailio = await startKamailio({ wsPort: WS_PORT, domain: DOMAIN, db: sipDb });
  service = await startService({ port: 8080, sip: { db: sipDb, domain: DOMAIN, wsPort: WS_PORT } });
  for (const email of ['anna@demo.test', 'ben@demo.test', 'admin@demo.test']) {
    phones.push(await openPhone({ origin: service.origin, email, sipPort: WS_PORT, wav: tmp.wav }));
  }
  const [anna, ben, admin] = phones;
  for (const p of phones) await waitRegistered(p.page);

  // Main screen shown → registered, over reloads of a signed-in page.
  figures.registered = [];
  for (let i = 0; i < RUNS; i++) {
    await anna.page.reload();
    await waitRegistered(anna.page);
    const m = await anna.page.evaluate(() => window.__marks);
    figures.registered.push(m.registered - m.main);
  }
  for (const p of [ben, admin]) await autoAnswer(p);

  // Dial → established on both sides.
  figures.invite = [];
  figures.mic = [];
  figures.gathered = [];
  figures.sent = [];
  figures.estA = [];
  figures.estB = [];
  for (let i = 0; i < RUNS; i++) {
    const t0 = await dial(anna, '102');
    await waitRows(anna, ['out established']);
    await waitRows(ben, ['in established']);
    figures.invite.push((await firstSince(ben, t0, ['sip', 'in', '^INVITE '])) - t0);
    const caller = await anna.page.evaluate((t) => ({
      mic: window.__mic.find((m) => m.asked >= t)?.open ?? null,
      gathered: window.__pcs.find((pc) => pc.made >= t)?.gathered ?? null,
      sent: window.__sipLog.find((m) => m.t >= t && m.dir === 'out' && m.first.startsWith('INVITE '))?.t ?? null,
    }), t0);
    figures.mic.push(caller.mic - t0);
    figures.gathered.push(caller.gathered - t0);
    figures.sent.push(caller.sent - t0);
    figures.estA.push((await firstSince(anna, t0, ['trace', '', 'established'])) - t0);
    figures.estB.push((await firstSince(ben, t0, ['trace', '', 'established'])) - t0);
    await hangUp(ben, anna);
  }

  // Blind transfer: REFER sent → the third party rings, is established, the transferring leg is gone.
  figures.referRing = [];
  figures.referEst = [];
  figures.referGone = [];
  for (let i = 0; i < RUNS; i++) {
    await dial(anna, '102');
    await waitRows(anna, ['out established']);
    const mark = Date.now();
    const card = anna.page.locator('li.call-row').first();
    await card.getByRole('button', { name: 'Weiterleiten', exact: true }).click();
    await card.getByPlaceholder('NST oder Nummer', { exact: true }).fill('100');
    await card.getByRole('button', { name: 'verbinden', exact: true }).click();
    await waitRows(admin, ['in established']);
    await waitRows(anna, []);
    const refer = await firstSince(anna, mark, ['sip', 'out', '^REFER ']);
    figures.referRing.push((await firstSince(admin, refer, ['sip', 'in', '^INVITE '])) - refer);
    figures.referEst.push((await firstSince(admin, refer, ['trace', '', 'established'])) - refer);
    figures.referGone.push((await firstSince(anna, refer, ['sip', 'out', '^BYE '])) - refer);
    await hangUp(admin, ben);
  }

  // Attended transfer: the caller holds the first call, consults the third
  // party, then "Verbinden": REFER sent → INVITE with Replaces at the third
  // party, its 200, the transferring phone without calls.
  figures.attInvite = [];
  figures.attOk = [];
  figures.attGone = [];
  for (let i = 0; i < RUNS; i++) {
    await dial(anna, '102');
    await waitRows(anna, ['out established']);
    await anna.page.locator('li.call-row').first().getByRole('button', { name: 'Halten', exact: true }).click();
    await dial(anna, '100');
    await waitRows(anna, ['out established', 'out established']);
    const mark = Date.now();
    // The consultation's card (the second) joins the two.
    await anna.page.locator('li.call-row').nth(1).getByRole('button', { name: 'Verbinden', exact: true }).click();
    await waitRows(anna, []);
    await waitRows(ben, ['out established']);
    const refer = await firstSince(anna, mark, ['sip', 'out', '^REFER ']);
    const replacing = await admin.page.evaluate((t) => window.__sipLog.find((m) => m.t >= t && m.dir === 'in' && /^Replaces:/m.test(m.text))?.t ?? null, refer);
    figures.attInvite.push(replacing - refer);
    figures.attOk.push((await firstSince(admin, replacing, ['sip', 'out', '^SIP/2\\.0 200 '])) - refer);
    const byes = await anna.page.evaluate((t) => window.__sipLog.filter((m) => m.t >= t && m.dir === 'out' && m.first.startsWith('BYE ')).map((m) => m.t), refer);
    figures.attGone.push(Math.max(...byes) - refer);
    await hangUp(ben, admin);
  }
} finally {
  for (const p of phones) await p.close();
  await service?.stop();
  await kamailio?.stop();
  fs.rmSync(tmp.dir, { recursive: true, force: true });
}

const load = os.loadavg()[0].toFixed(1);
const git = (...args) => {
  try {
    return execFileSync('git', args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] }).trim();
  } catch {
    return '';
  }
};
const commit = git('rev-parse', '--short', 'HEAD') || 'unknown';
const dirty = git('status', '--porcelain', '--', 'client', 'service') !== '';
const cpu = os.cpus();
const section = `${HEADING}

Kamailio and the stand-in service on loopback inside a private network namespace, one headless Debian Chromium per user (fake microphone playing a 440 Hz tone), the built client from the service. Callees answer from a page-side observer the moment the ringing row renders; dialling submits the page's dial form. Medians of ${RUNS} runs each.

| figure | n | median (min, max) | target | |
|---|---|---|---|---|
| main screen shown → registered mark (reload of a signed-in page) | ${RUNS} | ${fmt(figures.registered)} | < 250 ms | ${median(figures.registered) < 250 ? 'met' : 'missed'} |
| dial → microphone open at the caller | ${RUNS} | ${fmt(figures.mic)} | | |
| dial → ICE gathering complete at the caller | ${RUNS} | ${fmt(figures.gathered)} | | |
| dial → first INVITE sent by the caller | ${RUNS} | ${fmt(figures.sent)} | | |
| dial → INVITE at the callee (after the proxy's challenge) | ${RUNS} | ${fmt(figures.invite)} | | |
| dial → established at the caller (callee answering on render) | ${RUNS} | ${fmt(figures.estA)} | < 250 ms | ${median(figures.estA) < 250 ? 'met' : 'missed'} |
| dial → established at the callee | ${RUNS} | ${fmt(figures.estB)} | < 250 ms | ${median(figures.estB) < 250 ? 'met' : 'missed'} |
| blind transfer: REFER sent → INVITE at the target | ${RUNS} | ${fmt(figures.referRing)} | | |
| blind transfer: REFER sent → target established (answering on render) | ${RUNS} | ${fmt(figures.referEst)} | | |
| blind transfer: REFER sent → transferring leg ended (BYE sent) | ${RUNS} | ${fmt(figures.referGone)} | | |
| attended transfer: REFER sent → INVITE with Replaces at the consulted party | ${RUNS} | ${fmt(figures.attInvite)} | | |
| attended transfer: REFER sent → its 200 (new leg stands) | ${RUNS} | ${fmt(figures.attOk)} | | |
| attended transfer: REFER sent → both legs of the transferring phone ended (last BYE sent) | ${RUNS} | ${fmt(figures.attGone)} | | |

Most of a call's set-up comes before its INVITE leaves: the caller's new peer connection waits for ICE gathering to complete (${median(figures.gathered).toFixed(0)} ms median after the dial here, with the configured STUN server unreachable in the namespace). A REFER takes about as long to reach the target as a dial does, consistent with the transferred party's new connection waiting the same way (not measured separately).

Machine: ${cpu.length} × ${cpu[0]?.model ?? 'CPU'}, load average ${load} at the end; Node ${process.version}; commit ${commit}${dirty ? ' with uncommitted changes in client/ or service/' : ''}. Measured ${new Date().toISOString().slice(0, 16).replace('T', ' ')} UTC.

Command: \`cd client && npx vite build --logLevel warn && cd .. && node bench/softphone.mjs --runs ${RUNS} --out bench/RESULTS.md\` (as root: it re-runs itself under \`unshare -n\`)
`;
console.log(section);
if (opt.out) writeSection(opt.out, HEADING, section);
