// Signing in inside the real desktop host, its window pointed at the stand-in
// service (TAVRIN_SERVICE_URL), driven over the DevTools protocol.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { NO_HOST } from '../../../tests/e2e/lib/host.mjs';
import { waitFor } from '../../../tests/e2e/lib/proc.mjs';
import { Session } from '../../../tests/e2e/lib/session.mjs';
import { launchClientHost } from './lib/client-host.mjs';
import { DEMO_PASSWORD, startService } from './lib/service.mjs';

/** Fills the host page's password sign-in form and submits it once the form allows it. */
async function submitSignInForm(host, email, password) {
  await host.evaluate(`(() => {
    const fill = (sel, value) => {
      const el = document.querySelector(sel);
      el.value = value;
      el.dispatchEvent(new Event('input', { bubbles: true }));
    };
    fill('input[name="email"]', ${JSON.stringify(email)});
    fill('input[name="password"]', ${JSON.stringify(password)});
  })()`);
  // The button is enabled by the next render, not by the input event itself.
  const submit = `document.querySelector('form.sign-in-form button[type="submit"]')`;
  await waitFor(() => host.evaluate(`!${submit}.disabled`), { what: 'the submit button to be enabled' });
  await host.evaluate(`${submit}.click()`);
}

describe('signing in inside the desktop host', { skip: NO_HOST }, () => {
  const s = Session.forSuite({ server: false });
  let service;
  let host;
  before(async () => {
    service = await startService();
    s.attach('service.log', () => service.log());
    host = await launchClientHost(s, { name: 'sign-in', serviceOrigin: service.origin });
  });
  after(() => service?.stop());

  it('the sign-in form under the window\'s own title bar', s.guard(async () => {
    const page = await host.evaluate(`({
      bar: document.querySelector('.titlebar[data-tavrin-drag-region]')?.textContent ?? null,
      form: document.querySelector('.sign-in-title')?.textContent ?? null,
    })`);
    assert.deepEqual(page, { bar: 'Orvo Tavrin', form: 'Tavrin-Login' });
  }));

  it('password sign-in: the main screen\'s top bar is the drag region with the user, the dial field, the own status, the call manager and the three window buttons', s.guard(async () => {
    await submitSignInForm(host, 'anna@demo.test', DEMO_PASSWORD);
    const frame = await waitFor(async () => host.evaluate(`(() => {
      const bar = document.querySelector('.main-screen[data-live="open"] .topbar[data-tavrin-drag-region]');
      return bar && {
        name: bar.querySelector('.topbar-name').textContent,
        ext: bar.querySelector('.topbar-ext').textContent,
        // A button's name: its label, else what a screen reader reads of its text.
        buttons: [...bar.querySelectorAll('button')].map((b) => b.getAttribute('aria-label') ?? (b.querySelector('.sr-only') ?? b).textContent),
        titleBar: !!document.querySelector('.titlebar'),
        tools: [...document.querySelectorAll('.rail-tools button')].map((b) => b.textContent),
      };
    })()`), { timeoutMs: 20000, what: 'the main screen with an open live channel' });
    assert.deepEqual(frame, {
      name: 'Anna Albers',
      ext: '101',
      // The dial field's switch and call button, the own status, the call manager, then the window's buttons.
      buttons: ['Nächsten Anruf anonym führen', 'Eingabe wählen', 'Verfügbar', 'Call Manager', 'Minimieren', 'Maximieren', 'Schließen'],
      titleBar: false,
      // The full window's rail carries the tools.
      tools: ['Design umschalten', 'Einstellungen', 'Abmelden'],
    });
  }));

  it('the session survives a reload of the page', s.guard(async () => {
    await host.evaluate('window.__beforeReload = true; setTimeout(() => location.reload(), 0)');
    // Only the new document lacks the mark.
    const name = await waitFor(() => host.evaluate(`window.__beforeReload ? null : document.querySelector('.topbar-name')?.textContent ?? null`),
      { timeoutMs: 20000, what: 'the main screen after the reload' });
    assert.equal(name, 'Anna Albers');
  }));
});
