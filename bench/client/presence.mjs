#!/usr/bin/env node
// Presence latency on loopback: how long after Kamailio reports a call's
// start, ringing, answer or end the extension panel of a colleague's page
// shows the new line state. Kamailio and the stand-in service (with the
// telephony feed) in a private network namespace, like the e2e tests; the
// admin's page in headless Debian Chromium watches the panel; Ben calls
// Anna with the service tests' SIP client, Anna answers and Ben hangs up.
//
//   node bench/client/presence.mjs [--calls 20] [--out bench/RESULTS.md]
//
// Needs the built client (cd client && npx vite build). Kamailio's moment is
// the `t` it stamps on each feed event (read on a second admitted feed
// connection); the page's is Date.now() in a MutationObserver on the panel's
// state labels. Both are the same machine's clock.
import { execFileSync } from 'node:child_process';
import net from 'node:net';
import os from 'node:os';
import { parseArgs } from 'node:util';
import { exitOnStopSignals, inPrivateNetwork, privateNetworkUnavailable, runInPrivateNetwork } from '../../client/tests/e2e/lib/netns.mjs';
import { DEMO_PASSWORD } from '../../client/tests/e2e/lib/service.mjs';
import { serviceModule, startTelephony } from '../../client/tests/e2e/lib/telephony.mjs';
import { waitFor } from '../../tests/e2e/lib/proc.mjs';
import { commitOf, writeSection } from '../results.mjs';

const { values: opt } = parseArgs({ options: { calls: { type: 'string', default: '20' }, out: { type: 'string' } } });
const CALLS = Number(opt.calls);
const HEADING = '## Presence';
const TARGET_MS = 100;

if (!inPrivateNetwork()) {
  const unavailable = privateNetworkUnavailable();
  if (unavailable) {
    console.error(`presence bench: ${unavailable}`);
    process.exit(2);
  }
  process.exit(await runInPrivateNetwork(import.meta.url));
}
exitOnStopSignals();

const ANNA = 'Anna Albers';
const BEN = 'Ben Brandt';
const LABEL = { ringing: 'Klingelt', busy: 'Im Gespräch', free: 'Frei' };
// An SDP offer as a browser sends it; Kamailio passes it on untouched.
const OFFER = [
  'v=0', 'o=- 4611731400430051336 2 IN IP4 127.0.0.1', 's=-', 't=0 0', 'a=group:BUNDLE 0',
  'm=audio 9 UDP/TLS/RTP/SAVPF 111', 'c=IN IP4 0.0.0.0', 'a=ice-ufrag:a1b2', 'a=ice-pwd:0123456789abcdefghijklmn',
  'a=setup:actpass', 'a=mid:0', 'a=sendrecv', 'a=rtcp-mux', 'a=rtpmap:111 opus/48000/2', '',
].join('\r\n');

const quantile = (xs, q) => {
  const s = [...xs].sort((a, b) => a - b);
  const i = (s.length - 1) * q;
  const lo = Math.floor(i);
  return s[lo] + (s[Math.min(lo + 1, s.length - 1)] - s[lo]) * (i - lo);
};

/** A second client of Kamailio's feed, admitted with the secret: every event with Kamailio's time `t` (ms). */
async function tapFeed(feed, NetstringReader, netstring) {
  const events = [];
  const socket = net.connect(feed.port, '127.0.0.1');
  const reader = new NetstringReader();
  socket.on('data', (chunk) => {
    for (const text of reader.push(chunk)) {
      const m = JSON.parse(text);
      events.push({ ev: m.ev, call: m.call ?? null, t: Number(m.t) * 1000 });
    }
  });
  await new Promise((resolve, reject) => socket.once('connect', resolve).once('error', reject));
  socket.write(netstring(`sync ${feed.secret}`));
  // Admitted once the registrar's list arrives.
  await waitFor(() => events.some((e) => e.ev === 'regs'), { what: 'the feed to admit the bench' });
  return { events, close: () => socket.destroy() };
}

/** Signs a user in through the API and registers a SIP client with the account the session record hands out. */
async function sipUser(tel, SipWsClient, email) {
  const login = await tel.service.post('/api/auth/login', { email, password: DEMO_PASSWORD });
  if (!login.ok) throw new Error(`sign-in of ${email}: ${login.status}`);
  const cookie = login.headers.get('set-cookie').split(';')[0];
  const { sip } = await (await fetch(`${tel.service.origin}/api/me`, { headers: { cookie } })).json();
  const ua = await SipWsClient.connect(tel.kamailio.wsUrl, sip.username, sip.password, sip.domain, null, { origin: tel.service.origin });
  const res = await ua.register();
  if (res.status !== 200) throw new Error(`${email}: REGISTER answered ${res.firstLine}`);
  return ua;
}

const tel = await startTelephony({ phones: { admin: 'admin@demo.test' } });
const samples = { 'call placed → caller busy': [], 'ringing → callee "Klingelt"': [], 'answer → callee "Im Gespräch"': [], 'end → both "Frei"': [] };
let tap;
const uas = [];
try {
  const { SipWsClient } = await serviceModule('test/sip-ws.ts');
  const { NetstringReader, netstring } = await serviceModule('src/sip-feed.ts');
  tap = await tapFeed(tel.feed, NetstringReader, netstring);
  const anna = await sipUser(tel, SipWsClient, 'anna@demo.test');
  const ben = await sipUser(tel, SipWsClient, 'ben@demo.test');
  uas.push(anna, ben);

  const { page } = tel.phones.admin;
  // Every change of a colleague's state label, with the page's wall clock.
  await page.evaluate(() => {
    window.__changes = [];
    const section = [...document.querySelectorAll('.ext-panel .ext-section')].find((s) => s.querySelector('h2')?.textContent === 'Nebenstellen');
    const seen = new Map();
    const read = () => {
      const t = Date.now();
      for (const li of section.querySelectorAll('.ext-item')) {
        const name = li.querySelector('.ext-name')?.textContent;
        const label = li.querySelector('.ext-state')?.textContent;
        if (seen.get(name) !== label) {
          seen.set(name, label);
          window.__changes.push({ name, label, t });
        }
      }
    };
    read();
    new MutationObserver(read).observe(section, { subtree: true, childList: true, characterData: true });
  });
  const changes = () => page.evaluate(() => window.__changes);
  const shown = async (name) => (await changes()).filter((c) => c.name === name).at(-1)?.label;
  await waitFor(async () => (await shown(ANNA)) === LABEL.free && (await shown(BEN)) === LABEL.free, { timeoutMs: 15000, what: 'Anna and Ben free in the panel' });

  /** The first change of `name` to `label` after Kamailio's moment `t`, as the delay after `t`. */
  const delayAfter = async (t, name, label) => {
    const c = await waitFor(async () => (await changes()).find((x) => x.name === name && x.label === label && x.t >= t - 5),
      { timeoutMs: 10000, what: `${name} "${label}" in the panel` });
    return c.t - t;
  };
  const event = (call, ev) => waitFor(() => tap.events.find((e) => e.call === call && e.ev === ev), { what: `the feed's "${ev}" of ${call}` });

  for (let i = 0; i < CALLS; i++) {
    const placed = ben.invite('101', OFFER);
    const invite = await anna.next((m) => m.method === 'INVITE', 10000);
    const call = invite.headers.get('call-id')[0];
    anna.reply(invite, 180, 'Ringing');
    const start = await event(call, 'start');
    samples['call placed → caller busy'].push(await delayAfter(start.t, BEN, LABEL.busy));
    const ring = await event(call, 'ring');
    samples['ringing → callee "Klingelt"'].push(await delayAfter(ring.t, ANNA, LABEL.ringing));

    anna.accept(invite, OFFER);
    const { answer, hangUp } = await placed;
    if (answer.status !== 200) throw new Error(`call ${i}: ${answer.firstLine}`);
    const answered = await event(call, 'answer');
    samples['answer → callee "Im Gespräch"'].push(await delayAfter(answered.t, ANNA, LABEL.busy));

    const bye = hangUp();
    anna.reply(await anna.next((m) => m.method === 'BYE'), 200, 'OK');
    await bye;
    const end = await event(call, 'end');
    samples['end → both "Frei"'].push(await delayAfter(end.t, ANNA, LABEL.free), await delayAfter(end.t, BEN, LABEL.free));
    // The next call starts on a quiet panel: nothing of this one still on its way.
    await page.evaluate(() => {
      window.__changes.length = 0;
    });
  }
} finally {
  tap?.close();
  for (const ua of uas) ua.close();
  await tel.stop();
}

const all = Object.values(samples).flat();
const fmt = (xs) => `${quantile(xs, 0.5).toFixed(1)} ms | ${quantile(xs, 0.95).toFixed(1)} ms | ${Math.max(...xs).toFixed(1)} ms`;
const commit = commitOf();
const chromium = execFileSync('/usr/bin/chromium', ['--version'], { stdio: ['ignore', 'pipe', 'ignore'] }).toString().trim();
const cpu = os.cpus();
const median = quantile(all, 0.5);
const section = `${HEADING}

Kamailio and the stand-in service with the telephony feed on loopback inside a private network namespace; the admin signed in in headless ${chromium}, the built client from the service. Ben calls Anna ${CALLS} times with the service tests' SIP client (Anna rings with 180, answers, Ben hangs up). Each figure runs from the time Kamailio stamps on its feed event (\`t\`, read on a second feed connection) to the change of the row's state label in the admin's extension panel (a MutationObserver taking \`Date.now()\`); one clock, one machine.

| state change | n | median | p95 | max |
|---|---|---|---|---|
${Object.entries(samples).map(([k, xs]) => `| ${k} | ${xs.length} | ${fmt(xs)} |`).join('\n')}
| all | ${all.length} | ${fmt(all)} |

Target: median < ${TARGET_MS} ms — ${median < TARGET_MS ? 'met' : 'missed'}.

Machine: ${cpu.length} × ${cpu[0]?.model ?? 'CPU'}, load average ${os.loadavg().map((l) => l.toFixed(1)).join(' / ')} at the end; Node ${process.version}; commit ${commit}. Measured ${new Date().toISOString().slice(0, 16).replace('T', ' ')} UTC.

Command: \`cd client && npx vite build --logLevel warn && cd .. && node bench/client/presence.mjs --calls ${CALLS} --out bench/RESULTS.md\` (as root: it re-runs itself under \`unshare -n\`)
`;
console.log(section);
if (opt.out) writeSection(opt.out, HEADING, section);
