// Signing in inside the real desktop host, its window pointed at the stand-in
// service (TAVRIN_SERVICE_URL), driven over the DevTools protocol.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { startDisplay } from './lib/display.mjs';
import { findHostBinary, launchHost, submitHostSignIn } from './lib/host.mjs';
import { waitFor } from './lib/proc.mjs';
import { DEMO_PASSWORD, startService } from './lib/service.mjs';

const bin = findHostBinary();
let display;
let service;
let host;

before(async () => {
  if (!bin) return;
  display = await startDisplay();
  service = await startService();
  host = await launchHost({ bin, display: display.display, serviceOrigin: service.origin });
});

after(async () => {
  await host?.stop();
  await service?.stop();
  await display?.stop();
});

describe('signing in inside the desktop host', { skip: bin ? false : 'no host binary: set HOST_BIN or build the host' }, () => {
  it('the sign-in form under the window\'s own title bar', async () => {
    const page = await host.evaluate(`({
      bar: document.querySelector('.titlebar[data-tavrin-drag-region]')?.textContent ?? null,
      form: document.querySelector('.sign-in-title')?.textContent ?? null,
    })`);
    assert.deepEqual(page, { bar: 'Orvo Tavrin', form: 'Tavrin-Login' });
  });

  it('password sign-in: the main screen\'s top bar is the drag region with the user and the three window buttons', async () => {
    await submitHostSignIn(host, 'anna@demo.test', DEMO_PASSWORD);
    const frame = await waitFor(async () => host.evaluate(`(() => {
      const bar = document.querySelector('.main-screen[data-live="open"] .topbar[data-tavrin-drag-region]');
      return bar && {
        name: bar.querySelector('.topbar-name').textContent,
        ext: bar.querySelector('.topbar-ext').textContent,
        buttons: [...bar.querySelectorAll('button')].map((b) => b.getAttribute('aria-label') ?? b.textContent),
        titleBar: !!document.querySelector('.titlebar'),
      };
    })()`), { timeoutMs: 20000, what: 'the main screen with an open live channel' });
    assert.deepEqual(frame, {
      name: 'Anna Albers',
      ext: '101',
      buttons: ['Einstellungen', 'Abmelden', 'Minimieren', 'Maximieren', 'Schließen'],
      titleBar: false,
    });
  });

  it('the session survives a reload of the page', async () => {
    await host.evaluate('window.__beforeReload = true; setTimeout(() => location.reload(), 0)');
    // Only the new document lacks the mark.
    const name = await waitFor(() => host.evaluate(`window.__beforeReload ? null : document.querySelector('.topbar-name')?.textContent ?? null`),
      { timeoutMs: 20000, what: 'the main screen after the reload' });
    assert.equal(name, 'Anna Albers');
  });
});
