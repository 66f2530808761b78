// A notice that points into another view, end to end: the hub (here the
// company's administrator, through the service's API) hands Anna a notice with
// the target "/kalender"; in "Meldungen" it is a button, and activating it —
// by click or from the keyboard — opens the calendar view. A notice whose
// target no view has stays a plain row.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { freePort } from '../../../tests/e2e/lib/proc.mjs';
import { openPhone } from './lib/phone.mjs';
import { DEMO_PASSWORD, startService } from './lib/service.mjs';

const ANNA = 'anna@demo.test';

describe('a notice opens the view it points to', () => {
  let service;
  let anna;
  let page;

  /** Posts a notice to Anna as the company's administrator. */
  const notify = async (title, url) => {
    const login = await service.post('/api/auth/login', { email: 'admin@demo.test', password: DEMO_PASSWORD });
    assert.equal(login.status, 200, await login.text());
    const cookie = login.headers.get('set-cookie').split(';')[0];
    const res = await service.post('/api/admin/notifications', { to: ANNA, title, body: 'Teambesprechung im Raum Elbe.', level: 'info', url }, { Cookie: cookie });
    assert.equal(res.status, 200, await res.text());
  };
  const card = (title) => page.locator('.meld-card', { has: page.locator('.meld-title', { hasText: title }) });
  const openNotices = async () => {
    await page.locator('.rail-entry[data-nav-id="meld"]').click();
    await page.locator('.meld-view').waitFor();
  };
  const calendarShown = async () => {
    await page.locator('section.cal-view').waitFor({ timeout: 10000 });
    await page.getByRole('heading', { name: 'Kalender' }).waitFor();
    assert.equal(await page.locator('.rail-entry[data-nav-id="cal"]').getAttribute('aria-current'), 'page');
    assert.equal(await page.locator('.meld-view').count(), 0, 'the notices are left');
  };

  before(async () => {
    service = await startService({ sipWsUrl: `ws://127.0.0.1:${await freePort()}/ws` });
    anna = await openPhone({ origin: service.origin, email: ANNA });
    page = anna.page;
    await notify('Termin in 10 Minuten', '/kalender');
    await notify('Irgendwo anders', '/nirgendwo');
  });

  after(async () => {
    await anna?.close();
    await service?.stop();
  });

  test('a click on the notice with target "/kalender" opens the calendar', async () => {
    await openNotices();
    const notice = card('Termin in 10 Minuten');
    await notice.waitFor();
    assert.equal(await notice.getAttribute('role'), 'button');
    await notice.click();
    await calendarShown();
  });

  test('Enter on the focused notice opens it too; a notice without a known target is no button', async () => {
    await openNotices();
    const notice = card('Termin in 10 Minuten');
    await notice.waitFor();
    const elsewhere = card('Irgendwo anders');
    await elsewhere.waitFor();
    assert.equal(await elsewhere.getAttribute('role'), null);
    assert.equal(await elsewhere.getAttribute('tabindex'), null);
    await notice.focus();
    await page.keyboard.press('Enter');
    await calendarShown();
  });
});
