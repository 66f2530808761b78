// The mailbox end to end, in Debian's Chromium against the stand-in service:
// a message handed to Anna's mailbox (as the telephone system would, through
// an administrator's drop) raises her "Mailbox" badge through the live
// channel, plays in full, moves to the heard folder and is deleted; a greeting
// recorded from the fake microphone arrives as a 16 kHz mono PCM WAV and is
// active; a typed greeting is spoken by the service and plays; a colleague
// without an extension sees the note instead of the greeting tools.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { freePort, waitFor } from '../../../tests/e2e/lib/proc.mjs';
import { openPhone, sineWav } from './lib/phone.mjs';
import { SERVICE_DIR, signInThroughApi, startService } from './lib/service.mjs';

const ANNA = 'anna@demo.test';
const NOMAD = 'nomad@demo.test';
const CALLER = { name: 'Erika Anrufer', callerid: '"Erika Anrufer" <+4930999888>' };

/** The format fields of a WAV file and its length in seconds; throws unless it is one. */
function wavInfo(buf) {
  assert.ok(buf.length > 44, `${buf.length} bytes`);
  assert.equal(buf.toString('latin1', 0, 4), 'RIFF');
  assert.equal(buf.toString('latin1', 8, 16), 'WAVEfmt ');
  assert.equal(buf.toString('latin1', 36, 40), 'data');
  const info = { format: buf.readUInt16LE(20), channels: buf.readUInt16LE(22), rate: buf.readUInt32LE(24), bits: buf.readUInt16LE(34), dataBytes: buf.readUInt32LE(40) };
  assert.equal(info.dataBytes, buf.length - 44, 'data size');
  return { ...info, seconds: info.dataBytes / (info.rate * info.channels * (info.bits / 8)) };
}

/** Root mean square of 16-bit samples, 1 for full scale. */
function rms(buf) {
  let sum = 0;
  const n = (buf.length - 44) / 2;
  for (let i = 0; i < n; i++) sum += (buf.readInt16LE(44 + i * 2) / 32768) ** 2;
  return Math.sqrt(sum / n);
}

/** A GET from the page with its session; the body as bytes or JSON. */
async function pageGet(page, url, as = 'json') {
  const r = await page.evaluate(
    async ({ url, as }) => {
      const res = await fetch(url, { credentials: 'include' });
      return { status: res.status, body: as === 'json' ? await res.json() : [...new Uint8Array(await res.arrayBuffer())] };
    },
    { url, as },
  );
  assert.equal(r.status, 200, `${url}: ${JSON.stringify(r.body).slice(0, 200)}`);
  return as === 'json' ? r.body : Buffer.from(r.body);
}

/** Signs the company's administrator in from this process; answers a POST of a multipart form with that session. */
async function adminPoster(service) {
  const login = await service.post('/api/auth/login', { email: 'admin@demo.test', password: 'demo-e2e' });
  assert.equal(login.status, 200, await login.text());
  const cookie = login.headers.get('set-cookie').split(';')[0];
  return (apiPath, fields) => {
    const form = new FormData();
    for (const [k, v] of Object.entries(fields)) form.append(k, ...(Buffer.isBuffer(v) ? [new Blob([v], { type: 'audio/wav' }), 'message.wav'] : [v]));
    return fetch(`${service.origin}${apiPath}`, { method: 'POST', headers: { Origin: service.origin, Cookie: cookie }, body: form });
  };
}

/** A colleague with a login but no extension. The service has no API that creates users, so the row goes into its database. */
function addUserWithoutExtension(dbFile) {
  const Database = createRequire(path.join(SERVICE_DIR, 'package.json'))('better-sqlite3');
  const db = new Database(dbFile);
  try {
    db.pragma('busy_timeout = 5000');
    db.prepare(
      `INSERT INTO users (tenant_id, email, name, role, ext, password_hash, created_at)
       SELECT tenant_id, ?, 'Nina Nomad', 'user', NULL, password_hash, created_at FROM users WHERE email = ?`,
    ).run(NOMAD, ANNA);
  } finally {
    db.close();
  }
}

describe('mailbox against the stand-in service', () => {
  let dir;
  let service;
  let phone;
  let page;
  let post;

  const mailCard = (name) => page.locator('.vm-messages .vm-card').filter({ has: page.locator('.vm-caller', { hasText: name }) });
  const badge = () => page.locator('.rail-entry[data-nav-id="mail"] .rail-badge');
  const badgeCount = async () => ((await badge().count()) ? Number(await badge().innerText()) : 0);
  const inboxItems = async () => (await pageGet(page, '/api/calls/voicemail-messages')).items;

  before(async () => {
    dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tavrin-voicemail-'));
    const dbFile = path.join(dir, 'service.sqlite');
    service = await startService({ db: dbFile, sipWsUrl: `ws://127.0.0.1:${await freePort()}/ws` });
    addUserWithoutExtension(dbFile);
    post = await adminPoster(service);
    phone = await openPhone({ origin: service.origin, email: ANNA, wav: sineWav(path.join(dir, 'mic.wav'), { hz: 440, seconds: 2 }) });
    page = phone.page;
  });

  after(async () => {
    await phone?.close();
    await service?.stop();
    if (dir) fs.rmSync(dir, { recursive: true, force: true });
  });

  test('a dropped-in message raises the badge live, plays in full, moves to "Gehört" and is deleted', async () => {
    const before = (await inboxItems()).filter((m) => m.folder === 'INBOX').length;
    await waitFor(async () => (await badgeCount()) === before, { timeoutMs: 10000, what: `the badge at ${before}` });

    const dropped = await post('/api/admin/voicemail-messages', { to: ANNA, callerid: CALLER.callerid, audio: fs.readFileSync(sineWav(path.join(dir, 'msg.wav'), { hz: 660, seconds: 3, rate: 8000 })) });
    assert.equal(dropped.status, 200, await dropped.clone().text());
    const { item } = await dropped.json();
    await waitFor(async () => (await badgeCount()) === before + 1, { timeoutMs: 10000, what: 'the badge raised by the live event' });

    await page.locator('.rail-entry[data-nav-id="mail"]').click();
    const card = mailCard(CALLER.name);
    await card.waitFor();
    await page.getByRole('heading', { name: `Posteingang · ${before + 1} neu` }).waitFor();
    const stored = wavInfo(await pageGet(page, `/api/calls/voicemail-messages/INBOX/${item.id}/stream`, 'bytes'));
    const duration = await card.locator('audio').evaluate(
      (el) =>
        new Promise((resolve, reject) => {
          el.addEventListener('canplay', () => resolve(el.duration), { once: true });
          el.addEventListener('error', () => reject(new Error(`audio error ${el.error?.code}`)), { once: true });
          el.load();
        }),
    );
    assert.ok(Math.abs(duration - stored.seconds) < 0.05, `played ${duration} s, stored ${stored.seconds} s`);

    await card.getByRole('button', { name: 'Als gehört' }).click();
    await page.getByRole('button', { name: /^▸ Gehört \(\d+\)$/ }).click();
    const heard = mailCard(CALLER.name);
    await waitFor(async () => (await heard.count()) === 1 && (await heard.getByRole('button', { name: 'Als gehört' }).count()) === 0, { timeoutMs: 10000, what: 'the message among the heard ones' });
    assert.equal(await badgeCount(), before, 'the badge counts the inbox again');
    assert.deepEqual((await inboxItems()).filter((m) => m.callerid === CALLER.callerid).map((m) => m.folder), ['Old']);

    await heard.getByRole('button', { name: 'Löschen' }).click();
    await waitFor(async () => (await mailCard(CALLER.name).count()) === 0, { timeoutMs: 10000, what: 'the card gone' });
    assert.deepEqual((await inboxItems()).filter((m) => m.callerid === CALLER.callerid), []);
  });

  test('a greeting recorded from the chosen microphone is uploaded as 16 kHz mono PCM and active', async () => {
    // The fake capture device chosen in the audio settings, asked for as exactly that device.
    const mic = await page.evaluate(async () => {
      const inputs = (await navigator.mediaDevices.enumerateDevices()).filter((d) => d.kind === 'audioinput' && d.deviceId && d.deviceId !== 'default');
      localStorage.setItem('tavrin:audioIn', inputs[0].deviceId);
      return inputs[0].deviceId;
    });
    assert.ok(mic);
    await page.locator('.rail-entry[data-nav-id="mail"]').click();
    await page.getByRole('button', { name: 'Aufnahme starten' }).click();
    await page.getByText('● Aufnahme…').waitFor();
    await page.getByRole('button', { name: '■ Stopp (00:02)' }).waitFor({ timeout: 10000 });
    await page.getByRole('button', { name: /^■ Stopp/ }).click();
    const preview = page.locator('.vm-preview');
    await preview.locator('audio').waitFor();
    await preview.getByRole('combobox').selectOption('busy');
    assert.equal(await preview.getByRole('checkbox').isChecked(), true);
    await preview.getByRole('button', { name: 'Hochladen' }).click();
    await page.getByText('Aufnahme hochgeladen + aktiviert.').waitFor();

    const { greetings } = await pageGet(page, '/api/voicemail/greetings');
    const recorded = greetings.find((g) => g.text === null && g.slot === 'busy');
    assert.ok(recorded, JSON.stringify(greetings));
    assert.equal(recorded.title, 'Besetzt');
    assert.equal(recorded.is_active, true);
    const file = await pageGet(page, `/api/voicemail/greeting/${recorded.id}/audio`, 'bytes');
    const wav = wavInfo(file);
    assert.deepEqual({ format: wav.format, channels: wav.channels, rate: wav.rate, bits: wav.bits }, { format: 1, channels: 1, rate: 16000, bits: 16 });
    assert.ok(wav.seconds >= 1.5 && wav.seconds < 10, `${wav.seconds} s recorded`);
    // The fake microphone's tone (amplitude 0.3: 0.21 RMS, 0.9 after the recorder's gain), not silence.
    assert.ok(rms(file) > 0.05, `RMS ${rms(file)}`);
    await page.locator('.vm-greetings .vm-card').filter({ hasText: 'Aktiv' }).filter({ hasText: 'busy' }).first().waitFor();
  });

  test('a typed greeting is spoken by the service and plays', async () => {
    await page.locator('.rail-entry[data-nav-id="mail"]').click();
    await page.getByRole('combobox', { name: 'Slot' }).selectOption('tempunavail');
    await page.getByRole('button', { name: 'Vorschlag einfügen' }).click();
    const text = await page.getByLabel('Neue Ansage tippen — wird mit deiner KI-Stimme synthetisiert').inputValue();
    assert.match(text, /^Guten Tag, Sie haben versucht, Anna Albers zu erreichen\. Anna Albers ist vorübergehend nicht im Haus\./);
    await page.getByRole('button', { name: 'Speichern' }).click();
    await page.getByText('Ansage gespeichert.').waitFor({ timeout: 30000 });
    const card = page.locator('.vm-greetings .vm-card').filter({ hasText: 'Anna Albers ist vorübergehend nicht im Haus.' });
    await card.getByRole('button', { name: 'Aktivieren' }).waitFor();
    await card.getByRole('button', { name: 'Anhören' }).click();
    const duration = await card.locator('audio').evaluate(
      (el) =>
        new Promise((resolve, reject) => {
          if (el.readyState >= 3) return resolve(el.duration);
          el.addEventListener('canplay', () => resolve(el.duration), { once: true });
          el.addEventListener('error', () => reject(new Error(`audio error ${el.error?.code}`)), { once: true });
        }),
    );
    assert.ok(duration > 1, `spoken greeting of ${duration} s`);
  });

  test('a colleague without an extension sees the note and no greeting tools', async () => {
    await signInThroughApi((expr) => page.evaluate(expr), NOMAD);
    await page.reload();
    await page.locator('.rail-entry[data-nav-id="mail"]').click();
    await page.getByText('Keine Sprachbox zugeordnet — zu diesem Zugang ist keine Nebenstelle hinterlegt.').waitFor();
    await page.getByText('Keine neuen Nachrichten.').waitFor();
    assert.equal(await page.getByRole('button', { name: 'Aufnahme starten' }).count(), 0);
    assert.equal(await page.getByRole('button', { name: 'Vorschlag einfügen' }).count(), 0);
    assert.equal(await page.locator('.vm-greetings textarea').count(), 0);
  });
});
