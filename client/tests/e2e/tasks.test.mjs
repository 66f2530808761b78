// The "Aufgaben" view in Debian's Chromium against the stand-in service, whose
// tasks live in a real Radicale: Anna creates a task, completes it and opens
// it again; then she hands Ben a task that was due yesterday without staying
// involved, and it shows in Ben's list and raises his overdue badge through
// the live channel, while it is not in hers.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { freePort, waitFor } from '../../../tests/e2e/lib/proc.mjs';
import { launchBrowser } from './lib/browser.mjs';
import { openSignedIn, startRadicale, startService } from './lib/service.mjs';

const AXE = createRequire(import.meta.url).resolve('axe-core/axe.min.js');
const ANNA = 'anna@demo.test';
const BEN = 'ben@demo.test';

/** A browser signed in as `email` on the main screen. */
async function signedIn(origin, email) {
  const browser = await launchBrowser();
  const page = browser.context.pages()[0] ?? (await browser.context.newPage());
  await openSignedIn(page, origin, email);
  return { browser, page };
}

/** The browser's local "YYYY-MM-DDTHH:MM" for yesterday at 09:00 (this process shares its zone). */
function yesterdayNine() {
  const d = new Date(Date.now() - 86_400_000);
  const pad = (n) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}T09:00`;
}

describe('tasks against the stand-in service with Radicale', () => {
  let dir;
  let radicale;
  let service;
  let anna;
  let ben;

  before(async () => {
    dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tavrin-tasks-'));
    const caldavDir = path.join(dir, 'caldav');
    fs.mkdirSync(caldavDir);
    radicale = await startRadicale(caldavDir);
    // The service finds its Radicale in its environment, as under `make run`.
    process.env.TAVRIN_CALDAV_URL = radicale.url;
    process.env.TAVRIN_CALDAV_DIR = caldavDir;
    service = await startService({ sipWsUrl: `ws://127.0.0.1:${await freePort()}/ws` });
    anna = await signedIn(service.origin, ANNA);
    ben = await signedIn(service.origin, BEN);
  });

  after(async () => {
    await anna?.browser.close();
    await ben?.browser.close();
    await service?.stop();
    await radicale?.stop();
    if (dir) fs.rmSync(dir, { recursive: true, force: true });
  });

  const openTasks = (page) => page.locator('.rail-entry[data-nav-id="task"]').click();
  const row = (page, title) => page.locator('.task-row').filter({ has: page.locator('.task-title', { hasText: title }) });
  const filter = (page, name) => page.getByRole('group', { name: 'Anzeigen' }).getByRole('button', { name, exact: true });
  const badge = (page) => page.locator('.rail-entry[data-nav-id="task"] .rail-badge');
  const badgeCount = async (page) => ((await badge(page).count()) ? Number(await badge(page).innerText()) : 0);
  /** The signed-in user's tasks as the service lists them. */
  const listed = (page, filterName) =>
    page.evaluate(async (f) => {
      const res = await fetch(`/api/tasks?filter=${f}`, { credentials: 'include' });
      return (await res.json()).tasks ?? [];
    }, filterName);

  test('Anna creates a task, completes it and opens it again', async () => {
    const { page } = anna;
    const title = `Angebot Weber ${Date.now()}`;
    await openTasks(page);
    await page.getByRole('heading', { name: 'Aufgaben', exact: true }).waitFor();
    await page.getByPlaceholder('Neue Aufgabe …').fill(title);
    await page.getByPlaceholder('Neue Aufgabe …').press('Enter');
    await row(page, title).waitFor();
    assert.equal(await page.getByPlaceholder('Neue Aufgabe …').inputValue(), '');
    const created = (await listed(page, 'open')).find((t) => t.title === title);
    assert.ok(created, 'the service lists the new task as open');

    // Evaluated, not added as a script: the page's policy admits its own scripts only.
    await page.evaluate(fs.readFileSync(AXE, 'utf8'));
    const serious = await page.evaluate(async () => {
      const r = await window.axe.run(document.querySelector('.task-view'), { resultTypes: ['violations'] });
      return r.violations.filter((v) => v.impact === 'serious' || v.impact === 'critical').map((v) => `${v.id} (${v.impact}): ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
    });
    assert.deepEqual(serious, []);

    await row(page, title).getByRole('button', { name: 'Erledigt', exact: true }).click();
    await row(page, title).waitFor({ state: 'detached' });
    await waitFor(async () => (await listed(page, 'done')).some((t) => t.uid === created.uid), { what: 'the task done at the service' });

    await filter(page, 'Erledigt').click();
    await row(page, title).getByRole('button', { name: 'Wieder öffnen', exact: true }).click();
    await row(page, title).waitFor({ state: 'detached' });
    await filter(page, 'Offen').click();
    await row(page, title).waitFor();
    assert.ok((await listed(page, 'open')).some((t) => t.uid === created.uid), 'the task open again at the service');
  });

  test('a task Anna hands Ben, due yesterday, shows in his list and raises his overdue badge; not in hers', async () => {
    const title = `Rückruf Praxis ${Date.now()}`;
    // The badge has its first count once it agrees with Ben's overdue tasks at the service.
    const overdueAtService = async () => (await listed(ben.page, 'open')).filter((t) => t.dueMs != null && (t.allDay ? t.dueMs + 86_400_000 - 1 : t.dueMs) < Date.now()).length;
    const before = await waitFor(async () => {
      const n = await overdueAtService();
      return (await badgeCount(ben.page)) === n ? { n } : null;
    }, { timeoutMs: 15000, what: "Ben's badge at his overdue count" }).then((r) => r.n);

    const { page } = anna;
    await openTasks(page);
    await page.getByPlaceholder('Neue Aufgabe …').fill(title);
    await page.getByLabel('Fällig am').fill(yesterdayNine());
    await page.getByRole('combobox', { name: 'Für wen ist die Aufgabe?' }).selectOption({ label: 'Für Ben Brandt' });
    const involved = page.getByRole('checkbox', { name: 'Ich bleibe beteiligt' });
    assert.equal(await involved.isChecked(), true);
    await involved.uncheck();
    await page.getByRole('button', { name: 'Anlegen', exact: true }).click();
    await waitFor(async () => (await page.getByPlaceholder('Neue Aufgabe …').inputValue()) === '', { what: 'the fields cleared after creating' });

    await waitFor(async () => (await badgeCount(ben.page)) === before + 1, { timeoutMs: 15000, what: async () => `Ben's badge at ${before + 1}, is ${await badgeCount(ben.page)}` });
    await openTasks(ben.page);
    await row(ben.page, title).waitFor();
    assert.equal(await row(ben.page, title).locator('.task-overdue').innerText(), 'Überfällig · Gestern 09:00');

    assert.equal(await row(page, title).count(), 0);
    assert.ok(!(await listed(page, 'open')).some((t) => t.title === title), 'not in Anna\'s tasks at the service');
  });
});
