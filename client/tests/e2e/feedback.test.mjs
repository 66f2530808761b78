// Feedback end to end, in Debian's Chromium against the stand-in service:
// Anna presses "Fehler melden" in a window 2 000 px wide; the picture is
// taken with the renderer the page loads from "/vendor/" once, and she sends
// the report with it. The company's administrator then reads the ticket
// back: its context names the window, and its JPEG decodes to the window's
// size scaled to 1 600 px wide.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { freePort } from '../../../tests/e2e/lib/proc.mjs';
import { launchBrowser } from './lib/browser.mjs';
import { DEMO_PASSWORD, SERVICE_DIR, openSignedIn, startService } from './lib/service.mjs';

const AXE = createRequire(import.meta.url).resolve('axe-core/axe.min.js');
const sharp = createRequire(path.join(SERVICE_DIR, 'package.json'))('sharp');
const WINDOW = { width: 2000, height: 900 };
const SCALE = Math.min(1, 1600 / WINDOW.width);

describe('feedback with a picture of the window', () => {
  let service;
  let browser;
  let page;
  const rendererLoads = [];

  /** A GET of the service as the company's administrator. */
  const asAdmin = async (apiPath) => {
    const login = await service.post('/api/auth/login', { email: 'admin@demo.test', password: DEMO_PASSWORD });
    assert.equal(login.status, 200, await login.text());
    const cookie = login.headers.get('set-cookie').split(';')[0];
    const res = await fetch(`${service.origin}${apiPath}`, { headers: { Cookie: cookie } });
    assert.equal(res.status, 200, `${apiPath}: ${res.status}`);
    return res;
  };

  before(async () => {
    service = await startService({ sipWsUrl: `ws://127.0.0.1:${await freePort()}/ws` });
    browser = await launchBrowser({ options: { viewport: WINDOW } });
    page = browser.context.pages()[0] ?? (await browser.context.newPage());
    page.on('request', (r) => {
      if (new URL(r.url()).pathname.startsWith('/vendor/html2canvas')) rendererLoads.push(r.url());
    });
    await openSignedIn(page, service.origin, 'anna@demo.test');
  });

  after(async () => {
    await browser?.close();
    await service?.stop();
  });

  test('the stored ticket carries the context and a JPEG of the window at min(1, 1600 / width)', async () => {
    assert.deepEqual(rendererLoads, [], 'the renderer is not part of the first load');
    const button = page.locator('.rail-tools').getByRole('button', { name: 'Fehler melden' });
    assert.equal(await button.getAttribute('title'), 'Fehler melden / Wunsch äußern');
    await button.click();
    const dialog = page.getByRole('dialog', { name: 'Fehler melden / Wunsch äußern' });
    await dialog.waitFor({ timeout: 30000 });
    assert.equal(await dialog.getByRole('checkbox', { name: 'Screenshot des Fensters anhängen' }).isChecked(), true);
    assert.match(await dialog.getByRole('img', { name: 'Screenshot des Fensters' }).getAttribute('src'), /^data:image\/jpeg;base64,/);

    // Evaluated, not added as a script: the page's policy admits its own scripts only.
    await page.evaluate(fs.readFileSync(AXE, 'utf8'));
    const serious = await page.evaluate(async () => {
      const r = await window.axe.run(document.querySelector('.feedback-dialog'), { resultTypes: ['violations'] });
      return r.violations.filter((v) => v.impact === 'serious' || v.impact === 'critical').map((v) => `${v.id} (${v.impact}): ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
    });
    assert.deepEqual(serious, []);

    await dialog.getByRole('textbox', { name: 'Kurz und knapp — worum geht es?' }).fill('  Anrufliste lädt nicht nach ');
    await dialog.getByRole('button', { name: 'Absenden' }).click();
    const thanks = dialog.getByRole('status');
    await thanks.waitFor();
    const nr = await thanks.locator('strong').textContent();
    assert.equal(await thanks.textContent(), `Danke! Deine Meldung ist als Ticket ${nr} angelegt.`);

    const { ticket } = await (await asAdmin(`/api/admin/feedback/${nr}`)).json();
    assert.equal(ticket.titel, 'Anrufliste lädt nicht nach');
    assert.deepEqual(ticket.context, { surface: 'tavrin', version: '0.27.0', view: 'full', nav: 'dash', url: `${service.origin}/`, viewport: `${WINDOW.width}×${WINDOW.height}` });
    const jpeg = Buffer.from(await (await asAdmin(`/api/admin/feedback/${nr}/screenshot`)).arrayBuffer());
    const meta = await sharp(jpeg).metadata();
    assert.deepEqual([meta.format, meta.width, meta.height], ['jpeg', WINDOW.width * SCALE, WINDOW.height * SCALE]);
    // The window's content, not an empty ground: the picture varies.
    const { channels } = await sharp(jpeg).stats();
    assert.ok(channels.some((c) => c.stdev > 5), JSON.stringify(channels.map((c) => c.stdev)));
    if (process.env.FEEDBACK_PICTURE) (await import('node:fs')).writeFileSync(process.env.FEEDBACK_PICTURE, jpeg);

    // A second report takes its picture with the renderer already there.
    await dialog.getByRole('button', { name: 'Schließen' }).first().click();
    await button.click();
    await dialog.getByRole('img', { name: 'Screenshot des Fensters' }).waitFor({ timeout: 30000 });
    assert.deepEqual(rendererLoads.map((u) => new URL(u).pathname), ['/vendor/html2canvas.min.js']);
  });
});
