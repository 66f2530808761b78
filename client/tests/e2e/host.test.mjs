// The built client inside the real desktop host, under Xvfb with openbox,
// driven over the DevTools protocol. What the bridge reports is checked
// against what the X server says about the window.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { NO_HOST } from '../../../tests/e2e/lib/host.mjs';
import { waitFor } from '../../../tests/e2e/lib/proc.mjs';
import { Session } from '../../../tests/e2e/lib/session.mjs';
import { launchClientHost } from './lib/client-host.mjs';
import { serveDist } from './lib/serve.mjs';

describe('in the desktop host', { skip: NO_HOST }, () => {
  const s = Session.forSuite({ server: false });
  let server;
  let host;

  before(async () => {
    server = await serveDist();
    s.attach('dist-requests.json', () => JSON.stringify(server.requests, null, 2));
    host = await launchClientHost(s, { name: 'client', serviceOrigin: server.origin });
  });
  after(() => server?.stop());

  const bridge = (expr) => host.evaluate(`(async () => { const b = window.__orvodebug; return ${expr}; })()`);

  it('detects the host and reads the host version from the address', s.guard(async () => {
    assert.deepEqual(await bridge('({ isDesktop: b.isDesktop, appVersion: b.appVersion })'), { isDesktop: true, appVersion: '0.1.5' });
  }));

  it('draws its own title bar as drag region, and registers no service worker', s.guard(async () => {
    const page = await host.evaluate(`(async () => ({
      bar: document.querySelector('[data-tavrin-drag-region]')?.textContent ?? null,
      buttons: [...document.querySelectorAll('header button')].map((b) => b.getAttribute('aria-label')),
      workers: (await navigator.serviceWorker.getRegistrations()).length,
    }))()`);
    assert.deepEqual(page, { bar: 'Orvo Tavrin', buttons: ['Minimieren', 'Maximieren', 'Schließen'], workers: 0 });
  }));

  it('setWindowSize and getWindowSize round-trip, keeping the right edge', s.guard(async () => {
    const before = await host.xState();
    assert.equal(await bridge('b.setWindowSize(900, 700)'), true);
    const size = await waitFor(async () => {
      const s = await bridge('b.getWindowSize()');
      return s.width === 900 && s.height === 700 ? s : null;
    }, { timeoutMs: 15000, what: 'the window to be 900 x 700' });
    assert.deepEqual(size, { width: 900, height: 700 });
    const now = await waitFor(async () => {
      const x = await host.xState();
      return x.width === 900 && x.height === 700 ? x : null;
    }, { timeoutMs: 15000, what: 'the X window to be 900 x 700' });
    assert.equal(now.x + now.width, before.x + before.width, 'right edge kept');
    assert.equal(now.y, before.y, 'top edge kept');
  }));

  it('entering the bubble makes the real window small, on top and off the taskbar; leaving restores it', s.guard(async () => {
    const normal = await bridge('b.getWindowGeometry()');
    const bubble = { x: 1500, y: 800, w: 344, h: 188 };
    assert.equal(await bridge(`b.enterBubble(${JSON.stringify(bubble)})`), true);
    const inBubble = await waitFor(async () => {
      const x = await host.xState();
      return x.width === 344 && x.height === 188 && x.above ? x : null;
    }, { timeoutMs: 15000, what: async () => `the X window to become the bubble: ${JSON.stringify(await host.xState())}` });
    assert.equal(inBubble.skipTaskbar, true);
    assert.deepEqual(await bridge('b.getWindowGeometry()'), bubble);
    assert.equal(await host.evaluate('window.__TAVRIN__.invoke("plugin:window|is_always_on_top")'), true);
    assert.equal(await host.evaluate('window.__TAVRIN__.invoke("plugin:window|is_resizable")'), false);

    assert.equal(await bridge(`b.exitBubble(${JSON.stringify(normal)})`), true);
    const back = await waitFor(async () => {
      const x = await host.xState();
      return x.width === normal.w && x.height === normal.h && !x.above ? x : null;
    }, { timeoutMs: 15000, what: async () => `the X window to leave the bubble for ${JSON.stringify(normal)}: ${JSON.stringify(await host.xState())}` });
    assert.equal(back.skipTaskbar, false);
    assert.deepEqual(await bridge('b.getWindowGeometry()'), normal);
    assert.equal(await host.evaluate('window.__TAVRIN__.invoke("plugin:window|is_always_on_top")'), false);
    // The host's minimum is back: a request below it is held at 360 x 560.
    await bridge('b.setWindowSize(200, 200)');
    assert.deepEqual(await waitFor(async () => {
      const s = await bridge('b.getWindowSize()');
      return s.width === 360 && s.height === 560 ? s : null;
    }, { timeoutMs: 15000, what: 'the minimum size to hold' }), { width: 360, height: 560 });
  }));

  it('reads the window events through the bridge', s.guard(async () => {
    // Replies come in call order: once a later command is answered, the listener is registered.
    await host.evaluate(`window.__seen = []; window.__orvodebug.onWindowResized((s) => window.__seen.push(s));
      window.__TAVRIN__.invoke('plugin:window|scale_factor')`);
    await bridge('b.setWindowSize(1000, 760)');
    const seen = await waitFor(async () => {
      const s = await host.evaluate('window.__seen');
      return s.some((e) => e.width === 1000 && e.height === 760) ? s : null;
    }, { timeoutMs: 15000, what: 'a resize event of 1000 x 760' });
    assert.ok(seen.length >= 1);
  }));
});
