// The calendar end to end, in Debian's Chromium against the stand-in service
// with its calendars in a real Radicale: Anna opens "Kalender" and sees her
// own calendar in the service's widget (an entry and a contact's birthday,
// both set up through the API), switches to Ben's calendar through "Kalender
// wechseln" while one of the widget's dialogs is still open, creates an entry
// there (it lands in Ben's calendar), and comes back to her own; the widget's
// overlays are gone after each switch. In her own calendar an entry dragged
// to another hour and deleted through its dialog changes what Radicale keeps,
// and the birthday opens read-only; by keyboard, "Neuer Termin" makes an
// entry and Enter opens one.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { freePort, waitFor } from '../../../tests/e2e/lib/proc.mjs';
import { launchBrowser } from './lib/browser.mjs';
import { signInThroughApi, startRadicale, startService } from './lib/service.mjs';

const AXE = createRequire(import.meta.url).resolve('axe-core/axe.min.js');
const ANNA = 'anna@demo.test';
const BEN = 'ben@demo.test';

/** Serious and critical axe findings inside `selector`. */
async function axeFindings(page, selector) {
  // Evaluated, not added as a script: the page's policy admits its own scripts only.
  if (!(await page.evaluate(() => 'axe' in window))) await page.evaluate(fs.readFileSync(AXE, 'utf8'));
  return page.evaluate(async (selector) => {
    const r = await window.axe.run(document.querySelector(selector), { resultTypes: ['violations'] });
    return r.violations.filter((v) => v.impact === 'serious' || v.impact === 'critical').map((v) => `${v.id} (${v.impact}): ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
  }, selector);
}

function api(page, method, url, body) {
  return page.evaluate(
    async ({ method, url, body }) => {
      const r = await fetch(url, { method, credentials: 'include', headers: body ? { 'Content-Type': 'application/json' } : {}, body: body ? JSON.stringify(body) : undefined });
      return { status: r.status, body: await r.json().catch(() => null) };
    },
    { method, url, body },
  );
}

const pad = (n) => String(n).padStart(2, '0');
const localDay = (d) => `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
/** Today at `hour` o'clock in the browser's zone (the same machine, so the same zone as here). */
const todayAt = (hour) => {
  const d = new Date();
  d.setHours(hour, 0, 0, 0);
  return d;
};

describe('calendar against the stand-in service and Radicale', () => {
  let dir;
  let radicale;
  let service;
  let browser;
  let page;

  const overlays = () => page.locator('.orvocal__ov').count();
  const entry = (title) => page.locator('.cal-widget .fc-event', { hasText: title });

  before(async () => {
    dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tavrin-calendar-e2e-'));
    radicale = await startRadicale(path.join(dir, 'caldav'));
    const env = { TAVRIN_CALDAV_URL: radicale.url, TAVRIN_CALDAV_DIR: path.join(dir, 'caldav') };
    const saved = Object.fromEntries(Object.keys(env).map((k) => [k, process.env[k]]));
    Object.assign(process.env, env);
    try {
      service = await startService({ sipWsUrl: `ws://127.0.0.1:${await freePort()}/ws` });
    } finally {
      for (const [k, v] of Object.entries(saved)) {
        if (v === undefined) delete process.env[k];
        else process.env[k] = v;
      }
    }
    browser = await launchBrowser({ options: { viewport: { width: 1600, height: 1000 } } });
    page = await browser.context.newPage();
    await page.goto(`${service.origin}/`);

    // Ben's entry through Ben's own session; then the page is Anna's.
    await signInThroughApi((s) => page.evaluate(s), BEN);
    const benEvent = await api(page, 'POST', '/api/calendar/events', { title: 'Kundentermin Ben', start: todayAt(9).toISOString(), end: todayAt(10).toISOString() });
    assert.equal(benEvent.status, 201, JSON.stringify(benEvent.body));

    await signInThroughApi((s) => page.evaluate(s), ANNA);
    const own = await api(page, 'POST', '/api/calendar/events', { title: 'Quartalsplanung', start: todayAt(11).toISOString(), end: todayAt(12).toISOString() });
    assert.equal(own.status, 201, JSON.stringify(own.body));
    const contact = await api(page, 'POST', '/api/contacts', { display_name: 'Nora Nachtigall', first_name: 'Nora', last_name: 'Nachtigall', birthday: `1990-${localDay(new Date()).slice(5)}` });
    assert.equal(contact.status, 200, JSON.stringify(contact.body));
  });

  after(async () => {
    await browser?.close();
    await service?.stop();
    await radicale?.stop();
    if (dir) fs.rmSync(dir, { recursive: true, force: true });
  });

  test('own calendar with entry and birthday, Ben\'s calendar through "Kalender wechseln" with a new entry, and back; no overlay survives a switch', async () => {
    await page.goto(`${service.origin}/`);
    await page.waitForSelector('.main-screen');
    await page.locator('.rail-entry[data-nav-id="cal"]').click();
    await entry('Quartalsplanung').waitFor({ timeout: 20000 });
    await entry('🎂 Nora Nachtigall').waitFor();
    assert.equal(await entry('Kundentermin Ben').count(), 0);
    assert.deepEqual(await axeFindings(page, '.cal-view'), []);

    // A widget dialog is still open when the calendar changes (the page's buttons are under it, so they are pressed by script).
    await entry('Quartalsplanung').click();
    await page.locator('.orvocal__ov').waitFor();
    assert.equal(await overlays(), 1);
    await page.evaluate(() => document.querySelector('.cal-switch').click());
    const dialog = page.getByRole('dialog', { name: 'Kalender wechseln' });
    await dialog.waitFor();
    assert.deepEqual(await axeFindings(page, '.cal-dialog'), []);
    await dialog.getByPlaceholder('Name oder E-Mail suchen …').fill('ben');
    await page.evaluate(() => [...document.querySelectorAll('.cal-dialog .cal-pick')].find((b) => b.textContent.includes('ben@demo.test')).click());
    await entry('Kundentermin Ben').waitFor({ timeout: 20000 });
    assert.equal(await overlays(), 0);
    await page.getByText(/^Kalender von .+ — Einträge wirken direkt in dessen Kalender\.$/).waitFor();
    assert.equal(await entry('Quartalsplanung').count(), 0);
    assert.equal(await entry('Nora Nachtigall').count(), 0);

    // An entry made here lands in Ben's calendar: select 14:00 to 15:00 today and name it.
    const lane = await page.locator('.fc-timegrid-slot-lane[data-time="14:00:00"]').boundingBox();
    const column = await page.locator('.fc-timegrid-col.fc-day-today').boundingBox();
    const x = column.x + column.width / 2;
    await page.mouse.move(x, lane.y + 3);
    await page.mouse.down();
    await page.mouse.move(x, lane.y + 2 * lane.height - 3, { steps: 5 });
    await page.mouse.up();
    const form = page.locator('.orvocal__ov');
    await form.getByLabel('Titel').fill('Rückruf für Ben');
    await form.getByRole('button', { name: 'Speichern' }).click();
    await entry('Rückruf für Ben').waitFor();
    assert.equal(await overlays(), 0);
    const from = todayAt(0).toISOString();
    const to = new Date(todayAt(0).getTime() + 86_400_000).toISOString();
    const bens = await api(page, 'GET', `/api/calendar/events?from=${encodeURIComponent(from)}&to=${encodeURIComponent(to)}&email=${BEN}`);
    assert.equal(bens.status, 200);
    const made = bens.body.events.find((e) => e.title === 'Rückruf für Ben');
    assert.ok(made, JSON.stringify(bens.body.events));
    assert.equal(Date.parse(made.start), todayAt(14).getTime());
    assert.equal(Date.parse(made.end), todayAt(15).getTime());
    const annas = await api(page, 'GET', `/api/calendar/events?from=${encodeURIComponent(from)}&to=${encodeURIComponent(to)}`);
    assert.equal(annas.body.events.some((e) => e.title === 'Rückruf für Ben'), false);

    // Back to the own calendar, again with a widget dialog open.
    await entry('Kundentermin Ben').click();
    await page.locator('.orvocal__ov').waitFor();
    await page.evaluate(() => document.querySelector('.cal-bar .cal-chip').click());
    await entry('Quartalsplanung').waitFor({ timeout: 20000 });
    await entry('🎂 Nora Nachtigall').waitFor();
    assert.equal(await overlays(), 0);
    assert.equal(await page.getByText(/^Kalender von /).count(), 0);
  });

  test('an entry dragged two hours later and then deleted through its dialog changes the stored calendar; a birthday stays read-only', async () => {
    const day = () => {
      const from = todayAt(0).toISOString();
      const to = new Date(todayAt(0).getTime() + 86_400_000).toISOString();
      return api(page, 'GET', `/api/calendar/events?from=${encodeURIComponent(from)}&to=${encodeURIComponent(to)}`);
    };
    await entry('Quartalsplanung').waitFor();
    const box = await entry('Quartalsplanung').boundingBox();
    const lane = await page.locator('.fc-timegrid-slot-lane[data-time="11:00:00"]').boundingBox();
    const target = await page.locator('.fc-timegrid-slot-lane[data-time="13:00:00"]').boundingBox();
    const x = box.x + box.width / 2;
    await page.mouse.move(x, box.y + 5);
    await page.mouse.down();
    await page.mouse.move(x, box.y + 5 + (target.y - lane.y), { steps: 10 });
    await page.mouse.up();
    await waitFor(async () => {
      const moved = (await day()).body.events.find((e) => e.title === 'Quartalsplanung');
      return moved && Date.parse(moved.start) === todayAt(13).getTime() && Date.parse(moved.end) === todayAt(14).getTime();
    }, { timeoutMs: 10000, what: 'the entry stored at 13:00 to 14:00' });

    await entry('🎂 Nora Nachtigall').click();
    const birthday = page.locator('.orvocal__ov');
    await birthday.getByText('lässt sich hier nicht ändern').waitFor();
    assert.equal(await birthday.getByRole('button', { name: 'Speichern' }).count(), 0);
    assert.equal(await birthday.getByRole('button', { name: 'Löschen' }).count(), 0);
    await page.keyboard.press('Escape');
    assert.equal(await overlays(), 0);

    await entry('Quartalsplanung').click();
    const form = page.locator('.orvocal__ov');
    await form.getByRole('button', { name: 'Löschen' }).click();
    await form.getByRole('button', { name: 'Wirklich löschen' }).click();
    await entry('Quartalsplanung').waitFor({ state: 'detached' });
    assert.equal((await day()).body.events.some((e) => e.title === 'Quartalsplanung'), false);
  });

  test('by keyboard: "Neuer Termin" makes an entry at the next full hour, and Enter on an entry opens it', async () => {
    const from = new Date();
    await page.getByRole('button', { name: 'Neuer Termin' }).focus();
    await page.keyboard.press('Enter');
    const form = page.locator('.orvocal__ov');
    await form.getByLabel('Titel').waitFor();
    await page.keyboard.type('Per Tastatur');
    await page.keyboard.press('Enter');
    await form.waitFor({ state: 'detached' });
    const to = new Date(from.getTime() + 3 * 3_600_000);
    const stored = await api(page, 'GET', `/api/calendar/events?from=${encodeURIComponent(from.toISOString())}&to=${encodeURIComponent(to.toISOString())}`);
    const made = stored.body.events.find((e) => e.title === 'Per Tastatur');
    assert.ok(made, JSON.stringify(stored.body));
    const hour = new Date(from);
    hour.setHours(hour.getHours() + 1, 0, 0, 0);
    assert.equal(Date.parse(made.start), hour.getTime());
    assert.equal(Date.parse(made.end) - Date.parse(made.start), 3_600_000);

    await page.locator('.cal-widget .fc-event', { hasText: '🎂 Nora Nachtigall' }).focus();
    await page.keyboard.press('Enter');
    await form.getByText('lässt sich hier nicht ändern').waitFor();
    await page.keyboard.press('Escape');
    assert.equal(await overlays(), 0);
  });
});
