// The contact views in Debian's Chromium against the stand-in service: a
// contact edited in two pages at once (the second sees the conflict banner,
// keeps its input and overwrites on purpose), a photo uploaded and shown with
// its revision, a file that is no picture refused, the block-list button.
// The contacts are set up through the service's API.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { freePort, waitFor } from '../../../tests/e2e/lib/proc.mjs';
import { launchBrowser } from './lib/browser.mjs';
import { signInThroughApi, startService } from './lib/service.mjs';

const SHEET = { name: 'Kontakt-Datenblatt' };
// One transparent pixel as PNG, sent under a .jpg name: the service goes by the bytes.
const PNG = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==', 'base64');

function api(page, method, path, body) {
  return page.evaluate(
    async ({ method, path, body }) => {
      const r = await fetch(path, { method, headers: body ? { 'Content-Type': 'application/json' } : {}, body: body ? JSON.stringify(body) : undefined });
      return { status: r.status, body: await r.json().catch(() => null) };
    },
    { method, path, body },
  );
}

/** Opens the contact from the "Kontakte" list and its data sheet in edit mode. */
async function editSheet(page, origin, name) {
  await page.goto(`${origin}/`);
  await page.waitForSelector('.main-screen');
  await page.getByRole('button', { name: 'Kontakte', exact: true }).click();
  await page.getByPlaceholder('Kontakte, Firma, Nummer').fill(name);
  await page.getByText(name, { exact: true }).click();
  await page.getByRole('button', { name: 'Bearbeiten', exact: true }).click();
  const sheet = page.getByRole('dialog', SHEET);
  await sheet.getByLabel('Position').waitFor();
  return sheet;
}

describe('contact views against the stand-in service', () => {
  let service;
  let browser;
  let a;
  let b;
  let contact;

  before(async () => {
    service = await startService({ sipWsUrl: `ws://127.0.0.1:${await freePort()}/ws` });
    browser = await launchBrowser();
    a = await browser.context.newPage();
    b = await browser.context.newPage();
    await a.goto(`${service.origin}/`);
    await signInThroughApi((s) => a.evaluate(s), 'anna@demo.test');
    const created = await api(a, 'POST', '/api/contacts', {
      display_name: 'Erika Muster',
      first_name: 'Erika',
      last_name: 'Muster',
      phones: [{ label: 'work', raw: '0681 5550100', number_raw: '0681 5550100', is_primary: true }],
    });
    assert.equal(created.status, 200);
    contact = created.body.id;
  });

  after(async () => {
    await browser?.close();
    await service?.stop();
  });

  it('two pages edit one contact: the second sees the conflict banner, keeps its input and overwrites on purpose', async () => {
    const first = await editSheet(a, service.origin, 'Erika Muster');
    const second = await editSheet(b, service.origin, 'Erika Muster');
    await first.getByLabel('Position').fill('Einkauf');
    await first.getByRole('button', { name: 'Speichern' }).click();
    await first.getByRole('button', { name: 'Bearbeiten', exact: true }).waitFor();

    await second.getByLabel('Position').fill('Vertrieb');
    await second.getByRole('button', { name: 'Speichern' }).click();
    const banner = second.getByRole('alert').filter({ hasText: 'zwischenzeitlich an anderer Stelle geändert' });
    await banner.waitFor();
    assert.match(await banner.innerText(), /deine Eingaben wurden nicht gespeichert/);
    assert.equal((await api(a, 'GET', `/api/contacts/${contact}`)).body.contact.job_title, 'Einkauf');

    await banner.getByRole('button', { name: 'Eingaben behalten' }).click();
    assert.equal(await second.getByLabel('Position').inputValue(), 'Vertrieb');
    await second.getByRole('button', { name: 'Speichern' }).click();
    await second.getByRole('button', { name: 'Bearbeiten', exact: true }).waitFor();
    assert.equal((await api(a, 'GET', `/api/contacts/${contact}`)).body.contact.job_title, 'Vertrieb');
  });

  it('a photo is shown with its revision; a file that is no picture is refused with the service\'s message', async () => {
    const sheet = b.getByRole('dialog', SHEET);
    await sheet.getByRole('button', { name: 'Bearbeiten', exact: true }).click();
    await sheet.locator('input[type="file"]').setInputFiles({ name: 'foto.jpg', mimeType: 'image/jpeg', buffer: PNG });
    await sheet.getByRole('button', { name: 'Foto ändern' }).waitFor();
    const { rev } = (await api(a, 'GET', `/api/contacts/${contact}`)).body.contact;
    await waitFor(async () => (await sheet.locator('.sheet-title img').getAttribute('src')) === `/api/contacts/${contact}/photo?v=${rev}`, {
      timeoutMs: 10000,
      what: 'the photo with its revision',
    });
    assert.equal(await sheet.locator('.sheet-title img').evaluate((img) => img.naturalWidth), 1);

    await sheet.locator('input[type="file"]').setInputFiles({ name: 'x.jpg', mimeType: 'image/jpeg', buffer: Buffer.from('<html></html>') });
    await sheet.locator('.sheet-error').waitFor();
    assert.match(await sheet.locator('.sheet-error').innerText(), /JPEG, PNG oder WebP/);
  });

  it('the block-list button asks, blocks the number for the company and lifts the block; Escape closes the sheet', async () => {
    const sheet = b.getByRole('dialog', SHEET);
    await sheet.getByRole('button', { name: 'Abbrechen' }).click();
    await sheet.getByRole('button', { name: 'Auf Sperrliste' }).click();
    const question = b.getByRole('alertdialog');
    assert.match(await question.innerText(), /^\+496815550100 für die ganze Firma sperren\?/);
    await question.getByRole('button', { name: 'Sperren' }).click();
    await sheet.getByRole('button', { name: 'Sperre aufheben' }).waitFor();
    assert.equal((await api(a, 'GET', '/api/calls/blocklist?number=%2B496815550100')).body.blocked, true);
    await sheet.getByRole('button', { name: 'Sperre aufheben' }).click();
    await sheet.getByRole('button', { name: 'Auf Sperrliste' }).waitFor();
    assert.equal((await api(a, 'GET', '/api/calls/blocklist?number=%2B496815550100')).body.blocked, false);

    await b.keyboard.press('Escape');
    await waitFor(async () => (await b.getByRole('dialog', SHEET).count()) === 0, { timeoutMs: 5000, what: 'the sheet closed' });
  });
});
