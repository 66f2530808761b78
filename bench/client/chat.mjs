#!/usr/bin/env node
// The chat with a long conversation: Anna and Ben's direct chat holds 10,000
// messages (written into the stand-in's database in one transaction). In
// Ben's headless Chromium it measures opening the conversation (the
// "load_messages" round trip, and the click → the newest message painted)
// and loading older pages of 50 ("Ältere Nachrichten laden" → the page's
// oldest message painted); then the delivery latency: Anna presses Enter in
// her page, Ben's open thread shows and paints the message (the live event
// "chat.message" makes his page poll at once).
//
//   node bench/client/chat.mjs [--messages 10000] [--opens 15] [--pages 20] [--sends 30] [--out bench/RESULTS.md]
//
// Needs the built client (cd client && npx vite build). Round trips and paint
// times are performance.now() in Ben's page (fetch wrapped before the
// client's scripts run; "painted" is the frame after the node appeared);
// delivery is Date.now() in both pages, the same machine's clock.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { parseArgs } from 'node:util';
import { pageApi } from '../../client/tests/e2e/lib/page-api.mjs';
import { openPhone } from '../../client/tests/e2e/lib/phone.mjs';
import { SERVICE_DIR, startService } from '../../client/tests/e2e/lib/service.mjs';
import { freePort, waitFor } from '../../tests/e2e/lib/proc.mjs';
import { commitOf, writeSection } from '../results.mjs';

const { values: opt } = parseArgs({
  options: {
    messages: { type: 'string', default: '10000' },
    opens: { type: 'string', default: '15' },
    pages: { type: 'string', default: '20' },
    sends: { type: 'string', default: '30' },
    out: { type: 'string' },
  },
});
const MESSAGES = Number(opt.messages);
const OPENS = Number(opt.opens);
const PAGES = Number(opt.pages);
const SENDS = Number(opt.sends);
const HEADING = '## Chat';
const DELIVERY_TARGET_MS = 300;
/** Taken before anything of the run starts: the machine's own load, without this script. */
const LOAD_BEFORE = os.loadavg();

const quantile = (xs, q) => {
  const s = [...xs].sort((a, b) => a - b);
  const i = (s.length - 1) * q;
  const lo = Math.floor(i);
  return s[lo] + (s[Math.min(lo + 1, s.length - 1)] - s[lo]) * (i - lo);
};

/** Every chat call of the page: action, parameters, start and body received (performance.now()). */
function wrapChatRpc() {
  window.__rpc = [];
  const native = window.fetch.bind(window);
  window.fetch = async (input, init) => {
    const url = typeof input === 'string' ? input : input.url;
    if (!url.endsWith('/api/chat/rpc') || typeof init?.body !== 'string') return native(input, init);
    const { action, params } = JSON.parse(init.body);
    const entry = { action, params, t0: performance.now(), t1: null };
    window.__rpc.push(entry);
    const res = await native(input, init);
    void res
      .clone()
      .json()
      .then(() => (entry.t1 = performance.now()))
      .catch(() => (entry.t1 = performance.now()));
    return res;
  };
}

/** Writes `n` messages into the conversation, alternating senders, one a minute up to now; all read by both. */
function fillConversation(dbFile, conversationId, senders, n) {
  const Database = createRequire(path.join(SERVICE_DIR, 'package.json'))('better-sqlite3');
  const db = new Database(dbFile);
  try {
    db.pragma('busy_timeout = 5000');
    const insert = db.prepare("INSERT INTO chat_messages (conversation_id, typ, inhalt, sender_typ, sender_id, gesendet_am) VALUES (?, 'text', ?, 'user', ?, ?)");
    const pad = (x) => String(x).padStart(2, '0');
    const stamp = (ms) => {
      const d = new Date(ms);
      return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())} ${pad(d.getHours())}:${pad(d.getMinutes())}:${pad(d.getSeconds())}`;
    };
    const now = Date.now();
    const started = performance.now();
    db.transaction(() => {
      for (let i = 0; i < n; i++) insert.run(conversationId, `Nachricht ${i + 1} von ${n}: Stand der Dinge, Termine und Rückfragen.`, senders[i % 2], stamp(now - (n - i) * 60_000));
      db.prepare("UPDATE chat_members SET last_read_id = (SELECT MAX(id) FROM chat_messages WHERE conversation_id = ?) WHERE conversation_id = ? AND member_typ = 'user'").run(conversationId, conversationId);
    })();
    return performance.now() - started;
  } finally {
    db.close();
  }
}

const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tavrin-bench-chat-'));
const dbFile = path.join(dir, 'service.sqlite');
const service = await startService({ db: dbFile, sipWsUrl: `ws://127.0.0.1:${await freePort()}/ws` });
const phones = [];
const opens = { service: [], paint: [] };
const older = { service: [], paint: [] };
const delivery = [];
let fillMs = 0;
try {
  const anna = await openPhone({ origin: service.origin, email: 'anna@demo.test' });
  phones.push(anna);
  const ben = await openPhone({ origin: service.origin, email: 'ben@demo.test' });
  phones.push(ben);
  // Wide enough for the list beside the open thread (narrower, the view shows one of them).
  for (const p of phones) await p.page.setViewportSize({ width: 1680, height: 1000 });
  await ben.browser.context.addInitScript(wrapChatRpc);
  await ben.page.reload();
  await ben.page.waitForSelector('.main-screen .topbar', { timeout: 20000 });

  const rpc = async (p, action, params = {}) => {
    const r = await pageApi(p, 'POST', '/api/chat/rpc', { action, params });
    if (r.status !== 200) throw new Error(`${action}: ${r.status} ${JSON.stringify(r.body)}`);
    return r.body.data;
  };
  const annaId = (await rpc(anna, 'whoami')).identity_id;
  const benId = (await rpc(ben, 'whoami')).identity_id;
  const conversationId = (await rpc(anna, 'create_direct', { partner_id: benId, partner_typ: 'user' })).conversation_id;
  fillMs = fillConversation(dbFile, conversationId, [annaId, benId], MESSAGES);
  const newest = (await rpc(ben, 'load_messages', { conversation_id: conversationId })).messages.at(-1).id;

  await ben.page.locator('.rail-entry[data-nav-id="chat"]').click();
  const row = (p, name) => p.page.locator('.chat-row', { hasText: name });
  await row(ben, 'Anna Albers').waitFor();
  const other = row(ben, 'Team');

  /**
   * Clicks `target` in Ben's page and resolves with the "load_messages" round
   * trip of that conversation (older page: with `beforeId`) and the time from
   * the click to the frame after message `awaitedId` appeared, both in ms.
   */
  const clickUntilPainted = (target, { awaitedId, beforeId }) =>
    target.evaluate(
      (el, { awaitedId, beforeId, conversationId }) =>
        new Promise((resolve, reject) => {
          const t0 = performance.now();
          const since = window.__rpc.length;
          const selector = `.chat-bubble[data-id="${awaitedId}"]`;
          const done = () =>
            requestAnimationFrame(() =>
              setTimeout(() => {
                const t1 = performance.now();
                const call = window.__rpc.slice(since).find((c) => c.action === 'load_messages' && c.params.conversation_id === conversationId && c.params.before_id === beforeId);
                if (!call || call.t1 === null) reject(new Error('no load_messages answer seen'));
                else resolve({ paint: t1 - t0, service: call.t1 - call.t0 });
              }),
            );
          const observer = new MutationObserver(() => {
            if (!document.querySelector(selector)) return;
            observer.disconnect();
            done();
          });
          observer.observe(document.body, { subtree: true, childList: true });
          el.click();
          setTimeout(() => reject(new Error(`${selector} not shown within 20 s`)), 20000);
        }),
      { awaitedId, beforeId, conversationId },
    );

  // Opening: from another conversation to this one, N + 1 times (the first warms up).
  for (let i = 0; i <= OPENS; i++) {
    await other.click();
    await ben.page.getByRole('heading', { name: '👥 Team' }).waitFor();
    await ben.page.locator('.chat-messages .chat-bubble').first().waitFor();
    const r = await clickUntilPainted(row(ben, 'Anna Albers'), { awaitedId: newest, beforeId: undefined });
    if (i > 0) {
      opens.service.push(r.service);
      opens.paint.push(r.paint);
    }
  }

  // Older pages: "Ältere Nachrichten laden" until PAGES pages more are shown.
  const olderButton = ben.page.getByRole('button', { name: 'Ältere Nachrichten laden' });
  for (let i = 0; i < PAGES; i++) {
    await waitFor(async () => (await olderButton.count()) === 1 && (await olderButton.isEnabled()), { timeoutMs: 20000, what: 'the older-messages button' });
    const oldestShown = Number(await ben.page.locator('.chat-messages .chat-bubble').first().getAttribute('data-id'));
    // The message the page before it starts with, asked for beforehand so that the page can watch for it.
    const expected = (await rpc(ben, 'load_messages', { conversation_id: conversationId, before_id: oldestShown })).messages[0].id;
    const r = await clickUntilPainted(olderButton, { awaitedId: expected, beforeId: oldestShown });
    older.service.push(r.service);
    older.paint.push(r.paint);
  }

  // Delivery: both have the conversation open (Ben's freshly, with the newest page); Anna sends, Ben's page paints it.
  await other.click();
  await row(ben, 'Anna Albers').click();
  await ben.page.locator(`.chat-bubble[data-id="${newest}"]`).waitFor();
  await anna.page.locator('.rail-entry[data-nav-id="chat"]').click();
  await row(anna, 'Ben Brandt').click();
  await anna.page.locator(`.chat-bubble[data-id="${newest}"]`).waitFor();
  await anna.page.evaluate(() => {
    window.__enter = [];
    window.addEventListener('keydown', (e) => e.key === 'Enter' && !e.shiftKey && window.__enter.push(Date.now()), true);
  });
  await ben.page.evaluate(() => {
    window.__shown = {};
    new MutationObserver(() => {
      const t = Date.now();
      for (const el of [...document.querySelectorAll('.chat-messages .chat-bubble .chat-text')].slice(-3)) {
        const m = /^Zustellung (\d+)$/.exec(el.textContent ?? '');
        if (!m || window.__shown[m[1]]) continue;
        const seen = { dom: t, painted: null };
        window.__shown[m[1]] = seen;
        requestAnimationFrame(() => setTimeout(() => (seen.painted = Date.now())));
      }
    }).observe(document.body, { subtree: true, childList: true, characterData: true });
  });
  const box = anna.page.getByRole('textbox', { name: 'Nachricht' });
  for (let i = 0; i <= SENDS; i++) {
    await box.fill(`Zustellung ${i}`);
    await box.press('Enter');
    const shown = await waitFor(() => ben.page.evaluate((i) => (window.__shown[i]?.painted ? window.__shown[i] : null), i), {
      timeoutMs: 20000,
      intervalMs: 20,
      what: async () => `message ${i} at Ben (his last: ${await ben.page.locator('.chat-bubble .chat-text').last().innerText()})`,
    });
    const sent = await anna.page.evaluate(() => window.__enter.at(-1));
    if (i > 0) delivery.push(shown.painted - sent);
    // The composer takes one message at a time: the next waits until Anna's own page shows this one and has settled.
    await anna.page.locator('.chat-bubble.own .chat-text', { hasText: new RegExp(`^Zustellung ${i}$`) }).waitFor({ timeout: 10000 });
    await anna.page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(resolve, 50)))));
  }
} finally {
  for (const p of phones) await p.close();
  await service.stop();
  fs.rmSync(dir, { recursive: true, force: true });
}

const fmt = (xs) => `${quantile(xs, 0.5).toFixed(1)} ms | ${quantile(xs, 0.95).toFixed(1)} ms | ${Math.max(...xs).toFixed(1)} ms`;
const chromium = execFileSync('/usr/bin/chromium', ['--version'], { stdio: ['ignore', 'pipe', 'ignore'] }).toString().trim();
const cpu = os.cpus();
const deliveryMedian = quantile(delivery, 0.5);
const section = `${HEADING}

The stand-in service on loopback with Anna and Ben's direct conversation holding ${MESSAGES.toLocaleString('en')} more messages (written into its database in one transaction, ${fillMs.toFixed(0)} ms); each in headless ${chromium} with the built client. Opening and older pages are measured in Ben's page with \`performance.now()\`: the "load_messages" round trip (the page's fetch, request to answer body), and from the click to the frame after the awaited message appeared (opening: the newest; older: the oldest of the new page). Opening goes from the "Team" conversation to this one, ${OPENS} times after one warm-up; older pages are ${PAGES} clicks on "Ältere Nachrichten laden" in a row (the thread grows to ${(PAGES + 1) * 50} messages). Delivery runs from Anna's Enter (a keydown listener in her page, \`Date.now()\`) to the frame after the message appeared in Ben's open thread (\`Date.now()\`: one machine, one clock), ${SENDS} messages after one warm-up.

| measure | n | median | p95 | max |
|---|---|---|---|---|
| opening: "load_messages" round trip | ${opens.service.length} | ${fmt(opens.service)} |
| opening: click → newest message painted | ${opens.paint.length} | ${fmt(opens.paint)} |
| older page: "load_messages" round trip | ${older.service.length} | ${fmt(older.service)} |
| older page: click → its oldest message painted | ${older.paint.length} | ${fmt(older.paint)} |
| delivery: Anna's Enter → painted in Ben's thread | ${delivery.length} | ${fmt(delivery)} |

Target: delivery < ${DELIVERY_TARGET_MS} ms — median ${deliveryMedian < DELIVERY_TARGET_MS ? 'met' : 'missed'}, p95 ${quantile(delivery, 0.95) < DELIVERY_TARGET_MS ? 'met' : 'missed'}.

Load average before the run ${LOAD_BEFORE.map((l) => l.toFixed(1)).join(' / ')}, at its end ${os.loadavg().map((l) => l.toFixed(1)).join(' / ')} (the run itself counts in the second). Machine: ${cpu.length} × ${cpu[0]?.model ?? 'CPU'}; Node ${process.version}; commit ${commitOf()}. Measured ${new Date().toISOString().slice(0, 16).replace('T', ' ')} UTC.

Command: \`cd client && npx vite build --logLevel warn && cd .. && node bench/client/chat.mjs --messages ${MESSAGES} --opens ${OPENS} --pages ${PAGES} --sends ${SENDS} --out bench/RESULTS.md\`
`;
console.log(section);
if (opt.out) writeSection(opt.out, HEADING, section);
