// The "Besprechungen" view in Debian's Chromium against the stand-in service
// (tasks and calendar in a real Radicale): Anna records a short meeting from
// Chromium's fake microphone with Ben on the list, sees it processed to
// "fertig" with its protocol and tasks, hands one task to her task list and
// one date to her calendar; a second browser reads the consent page's address
// from the QR code Anna shows and opens Ben's choice there.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { freePort, waitFor } from '../../../tests/e2e/lib/proc.mjs';
import { launchBrowser } from './lib/browser.mjs';
import { openSignedIn, startRadicale, startService } from './lib/service.mjs';

const require = createRequire(import.meta.url);
const JSQR = require.resolve('jsqr/dist/jsQR.js');
const AXE = require.resolve('axe-core/axe.min.js');
const ANNA = 'anna@demo.test';
const MIC = ['--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream'];

describe('meetings against the stand-in service', () => {
  let dir;
  let radicale;
  let service;
  let anna;
  let phone;

  before(async () => {
    dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tavrin-meetings-'));
    const caldavDir = path.join(dir, 'caldav');
    fs.mkdirSync(caldavDir);
    radicale = await startRadicale(caldavDir);
    process.env.TAVRIN_CALDAV_URL = radicale.url;
    process.env.TAVRIN_CALDAV_DIR = caldavDir;
    service = await startService({ sipWsUrl: `ws://127.0.0.1:${await freePort()}/ws` });
    anna = await launchBrowser({ args: MIC });
    const page = anna.context.pages()[0] ?? (await anna.context.newPage());
    await openSignedIn(page, service.origin, ANNA);
    anna.page = page;
  });

  after(async () => {
    await anna?.close();
    await phone?.close();
    await service?.stop();
    await radicale?.stop();
    if (dir) fs.rmSync(dir, { recursive: true, force: true });
  });

  /** What the service answers to a GET, in Anna's session. */
  const get = (pathname) =>
    anna.page.evaluate(async (p) => {
      const res = await fetch(p, { credentials: 'include' });
      return res.json();
    }, pathname);

  test('a short recording becomes a protocol whose task and date are handed on, and the QR code leads a second browser to the consent page', async () => {
    const { page } = anna;
    await page.locator('.rail-entry[data-nav-id="bespr"]').click();
    await page.getByRole('heading', { name: 'Besprechungen', exact: true }).waitFor();

    await page.getByRole('button', { name: 'Aufnahme starten', exact: true }).click();
    const dialog = page.getByRole('dialog', { name: 'Besprechung aufnehmen' });
    const field = dialog.getByLabel('Name suchen oder eintippen');
    await field.fill('Ben Testperson');
    await field.press('Enter');
    await dialog.getByRole('button', { name: 'Ben Testperson entfernen' }).waitFor();
    await dialog.getByRole('checkbox').check();
    await dialog.getByRole('button', { name: 'Aufnahme starten', exact: true }).click();
    await page.getByText('Aufnahme läuft', { exact: true }).waitFor();
    // a few seconds of the fake microphone's tone
    await waitFor(async () => (await page.locator('.meet-clock').innerText()) >= '00:03', { what: 'three seconds on the recording clock' });
    await page.getByRole('button', { name: 'Stopp', exact: true }).click();

    // the upload opens the meeting, which polls itself until the protocol is there
    const heading = page.getByRole('heading', { name: /^Besprechung \d{1,2}\. \S+, \d\d:\d\d$/ });
    await heading.waitFor();
    const title = await heading.innerText();
    await page.getByRole('heading', { name: 'Protokoll', exact: true }).waitFor({ timeout: 60_000 });
    const { meetings } = await get('/api/meetings');
    const meeting = meetings.find((m) => m.titel === title);
    assert.equal(meeting.status, 'fertig');
    const detail = await get(`/api/meetings/${meeting.id}`);
    assert.ok(detail.action_items.length >= 1, 'the protocol brought tasks');
    await page.getByRole('heading', { name: `Aufgaben · ${detail.action_items.length}` }).waitFor();
    const list = await page.locator('.meet-list').count();
    assert.equal(list, 0, 'the detail replaces the list');

    // Evaluated, not added as a script: the page's policy admits its own scripts only.
    await page.evaluate(fs.readFileSync(AXE, 'utf8'));
    const serious = await page.evaluate(async () => {
      const r = await window.axe.run(document.querySelector('.meet-view'), { resultTypes: ['violations'] });
      return r.violations.filter((v) => v.impact === 'serious' || v.impact === 'critical').map((v) => `${v.id} (${v.impact}): ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
    });
    assert.deepEqual(serious, []);

    const task = detail.action_items[0].title;
    await page.locator('.meet-items li', { hasText: task }).getByRole('button', { name: 'In meine Aufgaben' }).click();
    await page.locator('.meet-items li', { hasText: task }).getByText('✓ übernommen').waitFor();
    await waitFor(async () => ((await get('/api/tasks?filter=open')).tasks ?? []).some((t) => t.title === task), { what: 'the task in Anna\'s task list' });

    await page.getByRole('button', { name: 'In den Kalender' }).first().click();
    await page.getByText('✓ eingetragen').first().waitFor();
    await waitFor(async () => {
      const kalender = (await get(`/api/meetings/${meeting.id}`)).ai_meta?.kalender;
      return (Array.isArray(kalender) ? kalender : kalender?.indizes ?? []).includes(0);
    }, { what: 'the date entered at the service' });

    // Ben reads the QR code on Anna's screen with his own phone
    await page.getByRole('button', { name: 'Einwilligungen', exact: true }).click();
    const consent = page.getByRole('dialog', { name: 'Einwilligungen' });
    const qr = await consent.getByRole('img', { name: 'QR-Code zur Einwilligungsseite' }).getAttribute('src');
    phone = await launchBrowser();
    const benPage = phone.context.pages()[0] ?? (await phone.context.newPage());
    await benPage.evaluate(fs.readFileSync(JSQR, 'utf8'));
    const address = await benPage.evaluate(async (src) => {
      const img = new Image();
      img.src = src;
      await img.decode();
      const canvas = Object.assign(document.createElement('canvas'), { width: img.width, height: img.height });
      const g = canvas.getContext('2d');
      g.drawImage(img, 0, 0);
      return window.jsQR(g.getImageData(0, 0, img.width, img.height).data, img.width, img.height)?.data ?? null;
    }, qr);
    assert.ok(address?.startsWith(`${service.origin}/einwilligung`), `the QR code holds the consent page (${address})`);
    await benPage.goto(address);
    await benPage.getByRole('heading', { name: 'Einwilligung zur Aufnahme' }).waitFor();
    await benPage.getByRole('radio', { name: 'Ben Testperson' }).check();
    await benPage.getByRole('button', { name: 'Ich bin mit der Aufnahme einverstanden' }).click();
    await benPage.getByRole('heading', { name: 'Danke, Ben Testperson' }).waitFor();
    await consent.getByRole('button', { name: 'Fertig' }).click();
    await page.locator('.meet-items li', { hasText: 'Ben Testperson' }).getByText('Selbst bestätigt', { exact: false }).waitFor();
  });
});
