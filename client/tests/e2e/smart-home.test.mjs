// The "Smart Home" view in Debian's Chromium against the stand-in service,
// whose blinds really run (5 % a second): Anna moves the office blind from
// 20 % to 50 % with the position slider, the tile says "Fährt auf …" at once
// and, as the board is reloaded with "Aktualisieren", ends at "Teilweise ·
// 50 %" once the service's blind has arrived. The view's own 20 s poll is
// not waited for: the view model's tests cover it.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import { after, before, describe, test } from 'node:test';
import { freePort, waitFor } from '../../../tests/e2e/lib/proc.mjs';
import { launchBrowser } from './lib/browser.mjs';
import { openSignedIn, startService } from './lib/service.mjs';

const AXE = createRequire(import.meta.url).resolve('axe-core/axe.min.js');

describe('smart home against the stand-in service', () => {
  let service;
  let browser;
  let page;

  before(async () => {
    service = await startService({ sipWsUrl: `ws://127.0.0.1:${await freePort()}/ws` });
    browser = await launchBrowser();
    page = await browser.context.newPage();
    await openSignedIn(page, service.origin, 'anna@demo.test');
  });

  after(async () => {
    await browser?.close();
    await service?.stop();
  });

  const tile = (name) => page.locator('.sh-tile').filter({ has: page.locator('.sh-name', { hasText: name }) });
  const stateText = (name) => tile(name).locator('.sh-state').innerText();

  test('the blind opens to 50 %: "Fährt auf …" at once, "Teilweise · 50 %" when the service\'s blind has arrived', async () => {
    await page.getByRole('button', { name: 'Smart Home', exact: true }).click();
    await tile('Jalousie').waitFor();
    assert.equal(await stateText('Jalousie'), 'Teilweise · 20 %');
    assert.equal(await stateText('Einfahrtstor'), 'Quelle „Außenanlage" nicht erreichbar');

    // Evaluated, not added as a script: the page's policy admits its own scripts only.
    await page.evaluate(fs.readFileSync(AXE, 'utf8'));
    const serious = await page.evaluate(async () => {
      const r = await window.axe.run(document.querySelector('.sh-view'), { resultTypes: ['violations'] });
      return r.violations.filter((v) => v.impact === 'serious' || v.impact === 'critical').map((v) => `${v.id} (${v.impact}): ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
    });
    assert.deepEqual(serious, []);

    // Held PageUp moves the thumb three steps of 10; letting go sends once.
    const logFrom = service.log().length;
    const slider = tile('Jalousie').getByRole('slider', { name: 'Position' });
    await slider.focus();
    for (let i = 0; i < 3; i++) await page.keyboard.down('PageUp');
    await page.keyboard.up('PageUp');
    const seen = [await stateText('Jalousie')];
    assert.equal(seen[0], 'Fährt auf …');

    await waitFor(
      async () => {
        await page.getByRole('button', { name: 'Aktualisieren' }).click();
        const text = await stateText('Jalousie');
        if (text !== seen.at(-1)) seen.push(text);
        return text === 'Teilweise · 50 %';
      },
      { timeoutMs: 30000, intervalMs: 700, what: () => `the blind at 50 %, seen: ${seen.join(' → ')}` },
    );
    // Only positions on the way from 20 to 50 showed up between the two.
    for (const text of seen.slice(1, -1)) assert.match(text, /^(Fährt auf …|Teilweise · (2\d|3\d|4\d) %)$/, seen.join(' → '));
    const sent = [...service.log().slice(logFrom).matchAll(/Smart Home: Jalousie ← (\{[^}]*\})/g)].map((m) => m[1]);
    assert.deepEqual(sent, ['{"capKey":"cover","value":50}']);
  });
});
