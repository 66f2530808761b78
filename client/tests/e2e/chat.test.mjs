// The chat end to end between two people, each in their own Debian Chromium
// against the stand-in service: Anna writes and Ben's "Chat" badge rises
// through the live channel (not the minute-long refresh loop); his open
// thread takes her next message at once; her ticks turn to read when he has
// seen it; a picture arrives on both sides as its thumbnail; a reaction and a
// deletion show on both sides, and the deleted picture leaves no picture
// preview behind in the conversation list.
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { freePort, waitFor } from '../../../tests/e2e/lib/proc.mjs';
import { pageApi } from './lib/page-api.mjs';
import { openPhone } from './lib/phone.mjs';
import { SERVICE_DIR, startService } from './lib/service.mjs';

const ANNA = 'anna@demo.test';
const BEN = 'ben@demo.test';

/** A 640 × 480 PNG with a gradient, made with the service's own image library: its thumbnail is 320 wide. */
async function picture() {
  const sharp = createRequire(path.join(SERVICE_DIR, 'package.json'))('sharp');
  const width = 640;
  const height = 480;
  const raw = Buffer.alloc(width * height * 3);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) raw.set([x % 256, y % 256, 128], (y * width + x) * 3);
  }
  return sharp(raw, { raw: { width, height, channels: 3 } }).png().toBuffer();
}

/** The chat badge's number in the page (0 when none is shown). */
const badgeOf = (p) => p.page.evaluate(() => Number(document.querySelector('.rail-entry[data-nav-id="chat"] .rail-badge')?.textContent ?? 0));

/**
 * Keeps, for a phone, when each chat live event arrived on the page's live
 * socket and when each "get_unread_total" left the page (this process's
 * clock), and in the page when the chat badge changed (the page's clock: the
 * same machine's).
 */
function watch(p) {
  const seen = { live: [], totals: [], snapshot: null };
  p.page.on('websocket', (ws) => {
    if (!ws.url().endsWith('/ws')) return;
    ws.on('framereceived', ({ payload }) => {
      try {
        const event = JSON.parse(String(payload));
        // The service greets a registered channel with the presence snapshot.
        if (event.type === 'presence.snapshot') seen.snapshot ??= Date.now();
        if (String(event.type).startsWith('chat.')) seen.live.push({ t: Date.now(), event });
      } catch {
        // not an event
      }
    });
  });
  p.page.on('request', (r) => {
    if (r.url().endsWith('/api/chat/rpc') && (r.postData() ?? '').includes('"get_unread_total"')) seen.totals.push(Date.now());
  });
  return seen;
}

const installBadgeProbe = (p) =>
  p.page.evaluate(() => {
    window.__badge = [];
    let last = null;
    new MutationObserver(() => {
      const n = Number(document.querySelector('.rail-entry[data-nav-id="chat"] .rail-badge')?.textContent ?? 0);
      if (n !== last) window.__badge.push({ t: Date.now(), n });
      last = n;
    }).observe(document.body, { subtree: true, childList: true, characterData: true });
  });

const rpc = async (p, action, params = {}) => {
  const r = await pageApi(p, 'POST', '/api/chat/rpc', { action, params });
  assert.equal(r.status, 200, `${action}: ${JSON.stringify(r.body)}`);
  return r.body.data;
};

describe('chat between two signed-in people', () => {
  let service;
  let anna;
  let ben;
  let benSeen;
  let conversationId;
  // Every dialog the pages opened (all accepted): only the deletion's confirmation is expected.
  const dialogs = [];
  const bubble = (p, text) => p.page.locator('.chat-bubble', { hasText: text });
  const openChat = async (p, partner) => {
    await p.page.locator('.rail-entry[data-nav-id="chat"]').click();
    await p.page.locator('.chat-row', { hasText: partner }).click();
    await p.page.getByRole('heading', { name: partner }).waitFor();
  };
  const send = async (p, text) => {
    await p.page.getByRole('textbox', { name: 'Nachricht' }).fill(text);
    const at = Date.now();
    await p.page.getByRole('textbox', { name: 'Nachricht' }).press('Enter');
    return at;
  };

  before(async () => {
    service = await startService({ sipWsUrl: `ws://127.0.0.1:${await freePort()}/ws` });
    anna = await openPhone({ origin: service.origin, email: ANNA });
    ben = await openPhone({ origin: service.origin, email: BEN });
    for (const p of [anna, ben]) {
      p.page.on('dialog', (d) => {
        dialogs.push(`${p.email} ${d.type()}: ${d.message()}`);
        void d.accept();
      });
    }
    // Watched from a fresh load, so that the live socket is seen from its start.
    benSeen = watch(ben);
    await ben.page.reload();
    await ben.page.waitForSelector('.main-screen .topbar', { timeout: 20000 });
    // The direct conversation of the two (the demo's, found the way "Neuer Chat" finds it).
    const benId = (await rpc(ben, 'whoami')).identity_id;
    conversationId = (await rpc(anna, 'create_direct', { partner_id: benId, partner_typ: 'user' })).conversation_id;
  });

  after(async () => {
    await anna?.close();
    await ben?.close();
    await service?.stop();
  });

  test('Anna writes: Ben\'s badge rises through the live event within a second, his thread shows it and her ticks turn to read', async () => {
    // Ben's live channel is registered and his badge shows the service's total before Anna writes.
    await waitFor(() => benSeen.snapshot !== null, { timeoutMs: 10000, what: 'Ben\'s live channel' });
    const total = (await rpc(ben, 'get_unread_total')).total;
    await waitFor(async () => (await badgeOf(ben)) === total, { timeoutMs: 10000, what: () => `Ben's badge at the service's total ${total}` });
    const before = await badgeOf(ben);
    await installBadgeProbe(ben);

    await openChat(anna, 'Ben Brandt');
    const text = `Hallo Ben, um 15 Uhr? ${Date.now()}`;
    const sentAt = await send(anna, text);
    const risen = await waitFor(() => ben.page.evaluate((n) => window.__badge.find((b) => b.n === n + 1) ?? null, before), { timeoutMs: 5000, what: 'Ben\'s badge one higher' });
    const live = benSeen.live.find((l) => l.event.type === 'chat.message' && l.t >= sentAt);
    assert.ok(live, `a chat.message live event for Ben: ${JSON.stringify(benSeen.live)}`);
    assert.equal(String(live.event.conversation_id), String(conversationId));
    assert.ok(risen.t - sentAt < 1000, `badge rose ${risen.t - sentAt} ms after the send`);
    // The loop asks a minute after page load; this page was loaded seconds ago, so a later ask is the live event's.
    assert.ok(benSeen.totals.some((t) => t >= live.t), 'the total was asked for again after the live event');

    await bubble(anna, text).waitFor();
    await anna.page.locator('.chat-bubble.own', { hasText: text }).locator('.chat-ticks:not(.read)').waitFor();

    // Ben opens it: he sees the message and Anna's ticks turn to "read" through his read mark.
    await openChat(ben, 'Anna Albers');
    await bubble(ben, text).waitFor();
    await anna.page.locator('.chat-bubble.own', { hasText: text }).locator('.chat-ticks.read[aria-label="gelesen"]').waitFor({ timeout: 5000 });
    assert.equal((await anna.page.locator('.chat-bubble.own', { hasText: text }).locator('.chat-ticks').innerText()).trim(), '✓✓');
    await waitFor(async () => (await badgeOf(ben)) === before, { timeoutMs: 5000, what: 'Ben\'s badge back down after reading' });

    // With his thread open, her next message shows there at once (the live event polls; the poll loop would take 8 s).
    const next = `Und bring bitte die Unterlagen mit. ${Date.now()}`;
    const nextAt = await send(anna, next);
    await bubble(ben, next).waitFor({ timeout: 5000 });
    const shownAfter = Date.now() - nextAt;
    assert.ok(shownAfter < 2000, `shown in Ben's open thread ${shownAfter} ms after the send`);
    assert.deepEqual(dialogs, []);
  });

  test('a picture shows as a thumbnail on both sides; a reaction and a deletion show on both sides', async () => {
    const png = await picture();
    await anna.page.locator('.chat-composer input[type="file"]').setInputFiles({ name: 'baustelle.png', mimeType: 'image/png', buffer: png });
    const thumbOf = (p) => p.page.locator('.chat-bubble img[alt="baustelle.png"]');
    for (const p of [anna, ben]) {
      const img = thumbOf(p);
      await img.waitFor({ timeout: 10000 });
      await img.scrollIntoViewIfNeeded();
      const shown = await waitFor(
        () => img.evaluate((el) => (el.complete && el.naturalWidth > 0 ? { src: el.getAttribute('src'), width: el.naturalWidth, height: el.naturalHeight } : null)),
        { timeoutMs: 10000, what: `the thumbnail loaded at ${p.email}` },
      );
      assert.match(decodeURIComponent(shown.src), /_thumb\.png$/, `${p.email} shows the thumbnail`);
      assert.deepEqual([shown.width, shown.height], [320, 240], `${p.email}: the thumbnail's size`);
    }

    // Ben likes Anna's first message of this run; both see the 👍.
    const liked = bubble(ben, 'Hallo Ben, um 15 Uhr?');
    await liked.getByRole('button', { name: 'Gefällt mir' }).click();
    for (const p of [ben, anna]) await bubble(p, 'Hallo Ben, um 15 Uhr?').locator('.chat-reactions button', { hasText: '👍' }).waitFor({ timeout: 5000 });

    // Anna deletes the picture; both see "Nachricht gelöscht", the file is gone.
    const pictureBubble = anna.page.locator('.chat-bubble.own', { has: anna.page.locator('img[alt="baustelle.png"]') });
    const id = await pictureBubble.getAttribute('data-id');
    const filePath = (await rpc(ben, 'load_messages', { conversation_id: conversationId })).messages.find((m) => String(m.id) === id).datei_path;
    await pictureBubble.getByRole('button', { name: 'Löschen' }).click();
    assert.deepEqual(dialogs, [`${ANNA} confirm: Nachricht löschen?`], 'no alert on the way, the deletion confirmed');
    for (const p of [anna, ben]) {
      await p.page.locator(`.chat-bubble[data-id="${id}"] .chat-deleted`, { hasText: 'Nachricht gelöscht' }).waitFor({ timeout: 5000 });
      assert.equal(await thumbOf(p).count(), 0, `${p.email}: no picture left`);
    }
    const fetched = await ben.page.evaluate(async (url) => (await fetch(url)).status, `/api/chat/file?path=${encodeURIComponent(filePath)}`);
    assert.equal(fetched, 404, 'the deleted picture is no longer served');

    // The list's preview of that conversation no longer says it is a picture (the list reloads within 8 s).
    for (const p of [anna, ben]) {
      const row = p.page.locator('.chat-row[aria-current="true"] .chat-preview');
      await waitFor(async () => (await row.innerText()) === 'Nachricht gelöscht', { timeoutMs: 12000, what: () => `${p.email}: the preview of the deleted picture` });
    }
  });
});
