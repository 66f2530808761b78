#!/usr/bin/env node
// Call manager latency on loopback: how long after an INVITE reaches a
// page's registrar socket its incoming card is painted, and how long after a
// colleague's call board delta reaches the page's live socket the colleague's
// card is painted. Kamailio and the stand-in service (with the telephony
// feed) in a private network namespace, like the e2e tests; one headless
// Debian Chromium per user (anna 101, ben 102, admin 100). Anna watches.
//
//   node bench/client/call-manager.mjs [--calls 9] [--out bench/RESULTS.md]
//
// Needs the built client (cd client && npx vite build). Both moments are
// Date.now() in Anna's page: the first message listener on the socket (added
// before the application's own), and the frame after the card entered the
// DOM (a MutationObserver, then requestAnimationFrame and a task after it,
// which runs once that frame is drawn).
import { execFileSync } from 'node:child_process';
import os from 'node:os';
import { parseArgs } from 'node:util';
import { dial, press, waitRows } from '../../client/tests/e2e/lib/call-rows.mjs';
import { exitOnStopSignals, inPrivateNetwork, privateNetworkUnavailable, runInPrivateNetwork } from '../../client/tests/e2e/lib/netns.mjs';
import { waitRegistered } from '../../client/tests/e2e/lib/phone.mjs';
import { startTelephony } from '../../client/tests/e2e/lib/telephony.mjs';
import { waitFor } from '../../tests/e2e/lib/proc.mjs';
import { commitOf, writeSection } from '../results.mjs';

const { values: opt } = parseArgs({ options: { calls: { type: 'string', default: '9' }, out: { type: 'string' } } });
const CALLS = Number(opt.calls);
const HEADING = '## Call manager';
const TARGET_MS = 50;
const BEN = 'Ben Brandt';

if (!inPrivateNetwork()) {
  const unavailable = privateNetworkUnavailable();
  if (unavailable) {
    console.error(`call manager bench: ${unavailable}`);
    process.exit(2);
  }
  process.exit(await runInPrivateNetwork(import.meta.url));
}
exitOnStopSignals();

const quantile = (xs, q) => {
  const s = [...xs].sort((a, b) => a - b);
  const i = (s.length - 1) * q;
  const lo = Math.floor(i);
  return s[lo] + (s[Math.min(lo + 1, s.length - 1)] - s[lo]) * (i - lo);
};

/**
 * In the page, before its scripts: board deltas on any socket but the
 * registrar's, and every card's first frame on screen (own call cards by
 * their call id, colleagues' cards by name and status).
 */
function probes(sipPort) {
  window.__deltas = [];
  const Ws = window.WebSocket;
  window.WebSocket = class extends Ws {
    constructor(...args) {
      super(...args);
      if (new URL(this.url).port === String(sipPort)) return;
      this.addEventListener('message', (e) => {
        if (typeof e.data !== 'string' || !e.data.includes('callboard.delta')) return;
        const t = Date.now();
        try {
          const m = JSON.parse(e.data);
          window.__deltas.push({ t, ext: String(m.ext ?? m.data?.ext ?? ''), state: m.entry?.state ?? m.data?.entry?.state ?? null, raw: e.data.slice(0, 300) });
        } catch {
          window.__deltas.push({ t, ext: '', state: null, raw: e.data.slice(0, 300) });
        }
      });
    }
  };
  window.__painted = [];
  const seen = new Set();
  const afterFrame = (entry) => {
    entry.inDom = Date.now();
    requestAnimationFrame(() => {
      const ch = new MessageChannel();
      ch.port1.onmessage = () => {
        entry.painted = Date.now();
        window.__painted.push(entry);
      };
      ch.port2.postMessage(0);
    });
  };
  const look = () => {
    for (const card of document.querySelectorAll('article.call-card[data-kind="incoming"]')) {
      const key = `call ${card.dataset.callId}`;
      if (seen.has(key)) continue;
      seen.add(key);
      afterFrame({ key, kind: 'incoming' });
    }
    for (const card of document.querySelectorAll('.cm-board li.cm-card')) {
      const key = `board ${card.querySelector('.cm-card-name')?.textContent}: ${card.querySelector('.cm-card-status')?.textContent}`;
      if (seen.has(key)) continue;
      seen.add(key);
      afterFrame({ key, kind: 'board' });
    }
    // A card that went may come back with the same words: it is new then.
    for (const key of [...seen]) {
      if (key.startsWith('board ') && ![...document.querySelectorAll('.cm-board li.cm-card')].some((c) => key === `board ${c.querySelector('.cm-card-name')?.textContent}: ${c.querySelector('.cm-card-status')?.textContent}`)) seen.delete(key);
    }
  };
  const start = () => new MutationObserver(look).observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true, attributeFilter: ['data-kind'] });
  if (document.body) start();
  else document.addEventListener('DOMContentLoaded', start);
}

const tel = await startTelephony({ phones: { anna: 'anna@demo.test', ben: 'ben@demo.test', admin: 'admin@demo.test' } });
const samples = { invite: [], inviteDom: [], delta: [], deltaDom: [] };
try {
  const { anna, ben, admin } = tel.phones;
  await anna.page.context().addInitScript(probes, tel.sipPort);
  await anna.page.reload();
  await waitRegistered(anna.page);
  // The panel's chunk loads while the page is idle; the first call finds it loaded, as a user's would.
  await anna.page.waitForLoadState('networkidle');

  const painted = () => anna.page.evaluate(() => window.__painted);

  for (let i = 0; i < CALLS; i++) {
    const t0 = Date.now();
    await dial(ben, '101');
    await waitRows(anna, ['in ringing']);
    const invite = await waitFor(() => anna.page.evaluate((t) => window.__sipLog.find((m) => m.t >= t && m.dir === 'in' && /^INVITE /.test(m.first))?.t, t0),
      { what: 'the INVITE on Anna\'s socket' });
    const card = await waitFor(async () => (await painted()).find((p) => p.kind === 'incoming' && p.inDom >= invite), { what: 'the incoming card painted' });
    samples.invite.push(card.painted - invite);
    samples.inviteDom.push(card.inDom - invite);
    await press(ben, 'Auflegen');
    await Promise.all([waitRows(ben, []), waitRows(anna, [])]);
  }

  for (let i = 0; i < CALLS; i++) {
    const t0 = Date.now();
    await dial(admin, '102');
    await waitRows(ben, ['in ringing']);
    const card = await waitFor(async () => (await painted()).find((p) => p.kind === 'board' && p.inDom >= t0 && p.key.startsWith(`board ${BEN}: klingelt`)),
      { what: 'Ben\'s ringing card painted on Anna\'s board' });
    const delta = await anna.page.evaluate(({ t, inDom }) => window.__deltas.filter((d) => d.t >= t && d.t <= inDom && d.ext.endsWith('102')).at(-1), { t: t0, inDom: card.inDom });
    if (!delta) throw new Error(`no delta for 102 before the card: ${JSON.stringify(await anna.page.evaluate(() => window.__deltas.slice(-5)))}`);
    samples.delta.push(card.painted - delta.t);
    samples.deltaDom.push(card.inDom - delta.t);
    await press(admin, 'Auflegen');
    await Promise.all([waitRows(admin, []), waitRows(ben, [])]);
    await waitFor(() => anna.page.evaluate(() => document.querySelectorAll('.cm-board li.cm-card').length === 0), { what: 'Anna\'s board empty again' });
  }
} finally {
  await tel.stop();
}

const fmt = (xs) => `${quantile(xs, 0.5).toFixed(1)} ms | ${Math.min(...xs).toFixed(1)} ms | ${Math.max(...xs).toFixed(1)} ms`;
const commit = commitOf();
const chromium = execFileSync('/usr/bin/chromium', ['--version'], { stdio: ['ignore', 'pipe', 'ignore'] }).toString().trim();
const cpu = os.cpus();
const verdict = (xs) => (quantile(xs, 0.5) < TARGET_MS ? 'met' : 'missed');
const section = `${HEADING}

Kamailio and the stand-in service with the telephony feed on loopback inside a private network namespace; Anna, Ben and the admin signed in in headless ${chromium}, the built client from the service. Both moments are \`Date.now()\` in Anna's page: the message's arrival in the first listener on its socket (added before the application's own), and the card painted (a MutationObserver sees it enter the DOM, then \`requestAnimationFrame\` and a task posted from it, which runs once that frame is drawn).

| from → to | n | median | min | max |
|---|---|---|---|---|
| INVITE on Anna's registrar socket → her incoming card painted (Ben calls 101, then gives up) | ${samples.invite.length} | ${fmt(samples.invite)} |
| … of which until the card entered the DOM | ${samples.inviteDom.length} | ${fmt(samples.inviteDom)} |
| board delta of extension 102 on Anna's live socket → Ben's ringing card painted in her panel (the admin calls 102, then gives up) | ${samples.delta.length} | ${fmt(samples.delta)} |
| … of which until the card entered the DOM | ${samples.deltaDom.length} | ${fmt(samples.deltaDom)} |

Target: median < ${TARGET_MS} ms — incoming card ${verdict(samples.invite)}, board card ${verdict(samples.delta)}.

Machine: ${cpu.length} × ${cpu[0]?.model ?? 'CPU'}, shared with other work, load average ${os.loadavg().map((l) => l.toFixed(1)).join(' / ')} at the end; Node ${process.version}; commit ${commit}. Measured ${new Date().toISOString().slice(0, 16).replace('T', ' ')} UTC.

Command: \`cd client && npx vite build --logLevel warn && cd .. && node bench/client/call-manager.mjs --calls ${CALLS} --out bench/RESULTS.md\` (as root: it re-runs itself under \`unshare -n\`)
`;
console.log(section);
console.log(JSON.stringify(samples));
if (opt.out) writeSection(opt.out, HEADING, section);
