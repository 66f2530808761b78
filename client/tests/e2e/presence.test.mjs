// Line states driven by a real call: Ben's browser phone calls Anna, who is
// signed in inside the desktop host; the admin watches in the browser. The
// colleagues' extension panels and the host's tray icon follow the call
// through Kamailio's telephony feed and the service's live channel. Kamailio
// and the stand-in service on loopback, inside a private network namespace
// (the file re-runs itself under `unshare -n`).
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { NO_HOST } from '../../../tests/e2e/lib/host.mjs';
import { waitFor } from '../../../tests/e2e/lib/proc.mjs';
import { Session } from '../../../tests/e2e/lib/session.mjs';
import { launchHost, pixelAt, readTrayDump } from '../../../tests/e2e/lib/tray.mjs';
import { dial, hostPress, press, rowsOf, waitRows } from './lib/call-rows.mjs';
import { CLIENT_RENDERED, signInHost } from './lib/client-host.mjs';
import { exitOnStopSignals, inPrivateNetwork, privateNetworkUnavailable, runInPrivateNetwork } from './lib/netns.mjs';
import { startTelephony } from './lib/telephony.mjs';

const CALL_FLAGS = ['--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream', '--allow-loopback-in-peer-connection'];
const ANNA = 'Anna Albers';
const BEN = 'Ben Brandt';
/** A point inside the presence dot of the 32 × 32 tray image, and the dot's colours. */
const DOT = [24, 24];
const DOT_COLOUR = { available: [79, 180, 119], ringing: [224, 145, 58], in_call: [210, 87, 75] };

/** Name → state label of the "Nebenstellen" section of the extension panel (a page expression). */
const PANEL = `(() => {
  const section = [...document.querySelectorAll('.ext-panel .ext-section')].find((s) => s.querySelector('h2')?.textContent === 'Nebenstellen');
  return Object.fromEntries([...(section?.querySelectorAll('.ext-item') ?? [])].map((li) =>
    [li.querySelector('.ext-name')?.textContent, li.querySelector('.ext-state')?.textContent]));
})()`;

/** Waits until each panel (name → expression evaluator) shows `want` for the named colleagues. */
async function waitPanels(panels, want) {
  const seen = {};
  await waitFor(async () => {
    for (const [who, evaluate] of Object.entries(panels)) seen[who] = await evaluate(PANEL);
    return Object.values(seen).every((shown) => Object.entries(want).every(([name, label]) => shown[name] === label));
  }, { timeoutMs: 10000, what: () => `the panels to show ${JSON.stringify(want)}, seen ${JSON.stringify(seen)}` });
}

/** Waits until the host's tray icon holds `state`: the tooltip names it and the dot has its colour. */
async function waitTray(host, state) {
  let last = null;
  const dump = await waitFor(() => {
    last = readTrayDump(host);
    return last?.tooltip === `Orvo Tavrin \u2014 ${state}` && last;
  }, { timeoutMs: 10000, what: () => `the tray tooltip for "${state}", seen ${JSON.stringify(last?.tooltip)}` });
  assert.deepEqual(pixelAt(dump, ...DOT), [...DOT_COLOUR[state], 255], `the dot colour for "${state}"`);
}

function suite() {
  let tel;
  let host;
  const s = new Session();

  before(async () => {
    tel = await startTelephony({ phones: { ben: 'ben@demo.test', admin: 'admin@demo.test' } });
    await s.start({ server: false });
    s.attach('service.log', () => tel.service.log());
    s.attach('kamailio.log', () => tel.kamailio.log());
    host = await launchHost(s, { name: 'anna', serviceOrigin: tel.service.origin, ready: CLIENT_RENDERED, chromiumFlags: CALL_FLAGS });
    await signInHost(host, 'anna@demo.test');
    await waitFor(() => host.evaluate(`document.querySelector('.topbar-sip')?.dataset.sip === 'ok'`), { timeoutMs: 20000, what: 'the host page registered' });
  });

  after(async () => {
    await s.stop();
    await tel?.stop();
  });

  describe('presence of a real call', () => {
    test('ringing, talking and free again: the colleagues\' panels and the callee\'s tray follow the call', s.guard(async () => {
      const { ben, admin } = tel.phones;
      const panels = { anna: (expr) => host.evaluate(expr), admin: (expr) => admin.page.evaluate(expr) };
      await waitPanels(panels, { [ANNA]: 'Frei', [BEN]: 'Frei' });
      await waitTray(host, 'available');

      await dial(ben, '101');
      await waitFor(async () => JSON.stringify(await host.evaluate(`[...document.querySelectorAll('ul.call-list li.call-row')].map((e) => e.dataset.direction + ' ' + e.dataset.state)`)) === '["in ringing"]',
        { what: 'the call ringing in the host page' });
      // The callee rings; the caller is busy on his line, with nothing to pick up at his phone.
      await waitPanels(panels, { [ANNA]: 'Klingelt', [BEN]: 'Im Gespräch' });
      await waitTray(host, 'ringing');

      await hostPress(host, 'Annehmen');
      await waitRows(ben, ['out established']);
      await waitPanels(panels, { [ANNA]: 'Im Gespräch', [BEN]: 'Im Gespräch' });
      await waitTray(host, 'in_call');

      await press(ben, 'Auflegen');
      await waitRows(ben, []);
      await waitPanels(panels, { [ANNA]: 'Frei', [BEN]: 'Frei' });
      await waitTray(host, 'available');
      assert.deepEqual(await rowsOf(admin), [], 'the call never rang at the admin');
    }));
  });
}

if (NO_HOST) {
  describe('presence of a real call', { skip: NO_HOST }, () => {});
} else if (!inPrivateNetwork()) {
  const unavailable = privateNetworkUnavailable();
  if (unavailable) describe('presence of a real call', { skip: unavailable }, () => {});
  else process.exitCode = await runInPrivateNetwork(import.meta.url);
} else {
  exitOnStopSignals();
  suite();
}
