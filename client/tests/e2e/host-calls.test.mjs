// The softphone inside the desktop host, with real calls: a dial link that
// arrives before anyone signed in and waits for a registration held back, and
// a waiting call beside a conversation. Anna uses the host; Ben and the admin
// are browser phones. Kamailio and the stand-in service run on loopback in a
// private network namespace (the file re-runs itself under `unshare -n`); the
// registrar's WebSocket is reached through a relay that can hold handshakes.
import { after, afterEach, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { NO_HOST } from '../../../tests/e2e/lib/host.mjs';
import { waitFor } from '../../../tests/e2e/lib/proc.mjs';
import { Session } from '../../../tests/e2e/lib/session.mjs';
import { launchClientHost, signInHost } from './lib/client-host.mjs';
import { exitOnStopSignals, inPrivateNetwork, privateNetworkUnavailable, runInPrivateNetwork } from './lib/netns.mjs';
import { waitRegistered } from './lib/phone.mjs';
import { startTelephony } from './lib/telephony.mjs';
import { dial, hostPress, press, recoveringSteps, ROW, rowsOf, waitRows } from './lib/call-rows.mjs';

/** Below the SIP library's 5-second connect time-out: a held handshake must still succeed. */
const HOLD_MS = 4500;
const CALL_FLAGS = ['--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream', '--allow-loopback-in-peer-connection'];
const delay = (ms) => new Promise((r) => setTimeout(r, ms));

function invitesSince(p, t) {
  return p.page.evaluate((t) => window.__sipLog.filter((m) => m.t >= t && m.dir === 'in' && /^INVITE /.test(m.first)).map((m) => m.text), t);
}

/**
 * What the host page shows and reports: its call rows, the panel's card of
 * the call the controls act on (`display`) and its ringing card, the bubble's
 * card (when the bubble shows), the call API's state and the registration.
 */
const HOST_VIEW = `(() => {
  const s = window.tavrin?.getCallState?.() ?? null;
  const card = (c) => c && { kind: c.dataset.kind, name: c.querySelector('.call-card-name')?.textContent ?? null };
  const d = document.querySelector('.cm-slot-primary .call-card');
  const r = document.querySelector('.cm-panel .call-card[data-kind="incoming"]');
  const b = document.querySelector('.bubble-call-list .call-card');
  return {
    rows: [...document.querySelectorAll(${JSON.stringify(ROW)})].map((e) =>
      e.dataset.direction + ' ' + e.dataset.state + (e.dataset.held === 'true' ? ' held' : '')),
    display: card(d),
    ringing: card(r),
    bubble: card(b),
    state: s?.state ?? null,
    peer: s?.peer ? { name: s.peer.name, number: s.peer.number } : null,
    registered: window.__sip?.registered ?? null,
  };
})()`;

const hostView = (host) => host.evaluate(HOST_VIEW);

async function waitHost(host, what, test, timeoutMs = 10000) {
  let last;
  return waitFor(async () => {
    last = await hostView(host);
    return test(last) && last;
  }, { timeoutMs, what: () => `the host page: ${what}, seen ${JSON.stringify(last)}` });
}

/** The host log's lines matching `re` (a global expression), as their first groups. */
function logMatches(host, re) {
  return [...(host.logText() ?? '').matchAll(re)].map((m) => m[1]);
}

const HEADSET_STATE = /\[headset\] Frontend meldet Anrufzustand: (\w+ \(\d\))/g;
const DIAL_TAKEN = /\[tel\] Frontend holt wartende Nummer ab: (\S+)/g;

function suite() {
  let tel;
  let relay;
  let service;
  let phones = {};
  const s = new Session();
  let host;

  before(async () => {
    tel = await startTelephony({ phones: { ben: 'ben@demo.test', admin: 'admin@demo.test' }, relay: true });
    ({ relay, service, phones } = tel);
    await s.start({ server: false });
    s.attach('service.log', () => service.log());
    s.attach('kamailio.log', () => tel.kamailio.log());
  });

  after(async () => {
    await s.stop();
    await tel?.stop();
  });

  /** Anna's host: signed in and registered (also after a failed step). */
  async function annaReady() {
    if (!host) {
      host = await launchClientHost(s, { name: 'anna', serviceOrigin: service.origin, chromiumFlags: CALL_FLAGS });
    }
    if (!(await host.evaluate('!!document.querySelector(".main-screen .topbar")'))) await signInHost(host, 'anna@demo.test');
    await waitHost(host, 'registered', (v) => v.registered === true, 20000);
  }

  /** Calls a window command of the host page and returns its answer. */
  const windowCommand = (name) => host.call(`plugin:window|${name}`);

  /**
   * Ben talks to Anna; then the admin calls her and rings beside the
   * conversation. `away`: her window is minimised before the admin calls,
   * so the ringing opens the bubble.
   */
  async function waitingCall({ away = false } = {}) {
    await annaReady();
    await dial(phones.ben, '101');
    await waitHost(host, 'Ben ringing', (v) => JSON.stringify(v.rows) === '["in ringing"]');
    await hostPress(host, 'Annehmen');
    await waitRows(phones.ben, ['out established']);
    await waitHost(host, 'talking to Ben', (v) => JSON.stringify(v.rows) === '["in established"]' && v.state === 'active');
    if (away) {
      await windowCommand('minimize');
      await waitFor(async () => (await windowCommand('is_minimized')) === true, { what: 'the host window minimised' });
    }
    await dial(phones.admin, '101');
    await waitRows(phones.admin, ['out ringing']);
    return away
      ? waitHost(host, 'the bubble announcing a call', (v) => v.bubble?.kind === 'incoming' && v.state === 'incoming')
      : waitHost(host, 'the admin waiting', (v) => JSON.stringify(v.rows) === '["in established","in ringing"]');
  }

  /** Both far ends hang up; Anna's page is without calls (and a bubble gone). */
  async function hangUpAll() {
    for (const p of [phones.admin, phones.ben]) {
      if ((await rowsOf(p)).length === 0) continue;
      await press(p, 'Auflegen');
      await waitRows(p, []);
    }
    await waitHost(host, 'no calls', (v) => v.state === 'idle' && v.bubble === null && v.rows.length === 0);
  }

  /** The main buttons of the bubble's card, by name. */
  const bubbleButtons = () => host.evaluate(`[...document.querySelectorAll('.bubble-call-list .call-card-main button')].map((b) => b.getAttribute('aria-label') ?? b.textContent.trim())`);

  const lift = () => host.evaluate(`window.__TAVRIN__.emit('headset-hook', { offHook: true })`);

  // A failed step can leave calls behind: every page starts over.
  const step = recoveringSteps({ test, afterEach }, async () => {
    relay.release();
    for (const p of Object.values(phones)) {
      await p.page.reload();
      await waitRegistered(p.page);
    }
    if (host) {
      if (await windowCommand('is_minimized').catch(() => false)) await windowCommand('unminimize');
      await host.evaluate('window.__beforeReload = true; setTimeout(() => location.reload(), 0)');
      // Only the new document lacks the mark.
      await waitFor(() => host.evaluate('!window.__beforeReload && !!document.querySelector("#root main")'), { timeoutMs: 20000, what: 'the host page after a reload' });
    }
  }, (fn) => s.guard(fn));

  step('a dial link on the command line before anyone signed in is dialled once, after the registration held back', async (t) => {
    const { ben } = phones;
    relay.hold(HOLD_MS);
    host = await launchClientHost(s, { name: 'anna', serviceOrigin: service.origin, args: ['tel:102'], chromiumFlags: CALL_FLAGS });
    // Nobody is signed in: the host shows the sign-in form.
    assert.deepEqual(await host.evaluate('({ form: !!document.querySelector("form.sign-in-form"), main: !!document.querySelector(".main-screen") })'),
      { form: true, main: false });
    const since = Date.now();
    await signInHost(host, 'anna@demo.test');

    // The page takes the number while its registrar socket is still held.
    await waitFor(() => logMatches(host, DIAL_TAKEN).length > 0, { timeoutMs: HOLD_MS, what: 'the page to take the waiting number' });
    const held = relay.connections.filter((c) => c.arrived >= since);
    const atTake = await hostView(host);
    assert.ok(held.length > 0 && held.every((c) => c.passed === null), `the registrar socket held when the number was taken: ${JSON.stringify(held)}`);
    assert.equal(atTake.registered, false);
    relay.release();
    t.diagnostic(`number taken ${Date.now() - held[0].arrived} ms after the registrar socket was opened`);

    await waitRows(ben, ['in ringing'], 15000);
    await waitHost(host, 'registered and ringing out', (v) => v.registered === true && JSON.stringify(v.rows) === '["out ringing"]');
    // Past the glue's 2-second poll: a second take of the number would dial again.
    await delay(2500);
    const invites = await invitesSince(ben, since);
    assert.equal(invites.length, 1);
    assert.match(invites[0], /^To: <sip:102@/m);
    assert.match(invites[0], /^From: .*<sip:101@/m);
    assert.deepEqual(logMatches(host, DIAL_TAKEN), ['102']);
    assert.equal(await host.evaluate('document.querySelector(".banner-error")?.textContent ?? null'), null);

    await press(ben, 'Ablehnen');
    await waitRows(ben, []);
    await waitHost(host, 'no calls', (v) => v.rows.length === 0);
  });

  step('a call that rings while the window is away opens the bubble with its card: "Annehmen" and "Ablehnen", then "Auflegen" once answered', async () => {
    const { ben } = phones;
    await annaReady();
    await windowCommand('minimize');
    await waitFor(async () => (await windowCommand('is_minimized')) === true, { what: 'the host window minimised' });
    await dial(ben, '101');
    const ringing = await waitHost(host, 'the bubble with the ringing call', (v) => v.bubble?.kind === 'incoming');
    assert.deepEqual(ringing.bubble, { kind: 'incoming', name: 'Ben Brandt' });
    assert.deepEqual(await bubbleButtons(), ['Ablehnen', 'Annehmen']);

    // Answered at the headset: the bubble stays and turns into the conversation's card.
    await lift();
    await waitRows(ben, ['out established']);
    const talking = await waitHost(host, 'the bubble with the conversation', (v) => v.bubble?.kind === 'established');
    assert.deepEqual(talking.bubble, { kind: 'established', name: 'Ben Brandt' });
    const buttons = await bubbleButtons();
    assert.ok(buttons.includes('Auflegen') && buttons.includes('Stummschalten') && !buttons.includes('Annehmen'), JSON.stringify(buttons));

    await hostPress(host, 'Auflegen');
    await waitRows(ben, []);
    await waitHost(host, 'the bubble gone with the call', (v) => v.bubble === null && v.rows.length === 0 && v.state === 'idle');
    if (await windowCommand('is_minimized')) await windowCommand('unminimize');
  });

  const ADMIN = { name: 'Alex Admin', number: '100' };

  const answeringStep = (way) =>
    step(`a waiting call answered ${way.how}: the display and the call state name the new caller`, way.options ?? {}, async () => {
      const waiting = await waitingCall({ away: way.away });
      // While the admin rings, the window's ringing card and the bubble announce the admin.
      const shown = way.away ? waiting.bubble : waiting.ringing;
      assert.deepEqual({ shown, state: waiting.state, number: waiting.peer?.number },
        { shown: { kind: 'incoming', name: ADMIN.name }, state: 'incoming', number: ADMIN.number });

      await way.answer();
      await waitRows(phones.admin, ['out established']);
      const now = await waitHost(host, 'in a call, none ringing', (v) => v.state === 'active' && (way.away || JSON.stringify(v.rows) === '["in established held","in established"]'));
      // Ben waits on hold, so the admin's card is that of a consultation (swap, connect, return).
      assert.deepEqual({ shown: way.away ? now.bubble : now.display, peer: now.peer }, { shown: { kind: 'consultation', name: ADMIN.name }, peer: ADMIN });
      assert.equal(logMatches(host, HEADSET_STATE).at(-1), 'offhook (2)');
      await hangUpAll();
    });


  answeringStep({ how: 'with "Annehmen" in the window', away: false, answer: () => hostPress(host, 'Annehmen', 1) });

  for (const way of [
    { how: 'with "Auflegen" on its card', end: () => hostPress(host, 'Auflegen', 0) },
    { how: 'by putting the headset down', end: () => host.evaluate(`window.__TAVRIN__.emit('headset-hook', { offHook: false })`) },
  ]) {
    step(`the conversation ended ${way.how} while a call waits: that call rings on and a headset lift answers it`, async () => {
      const { ben, admin } = phones;
      await waitingCall();
      const before = logMatches(host, HEADSET_STATE).length;

      await way.end();
      await waitRows(ben, []);
      const after = await waitHost(host, 'only the admin ringing', (v) => JSON.stringify(v.rows) === '["in ringing"]');
      assert.deepEqual({ display: after.display, state: after.state, number: after.peer?.number },
        { display: { kind: 'incoming', name: ADMIN.name }, state: 'incoming', number: ADMIN.number });
      assert.deepEqual(await rowsOf(admin), ['out ringing']);
      // The headset was told to ring for the waiting call and not told otherwise since.
      const told = logMatches(host, HEADSET_STATE);
      assert.equal(told.at(-1), 'ring (1)', `the headset told ${JSON.stringify(told.slice(before - 1))}`);

      await lift();
      await waitRows(admin, ['out established']);
      const answered = await waitHost(host, 'talking to the admin', (v) => JSON.stringify(v.rows) === '["in established"]');
      assert.deepEqual({ display: answered.display, state: answered.state, peer: answered.peer },
        { display: { kind: 'established', name: ADMIN.name }, state: 'active', peer: ADMIN });
      await waitFor(() => logMatches(host, HEADSET_STATE).at(-1) === 'offhook (2)', { what: 'the headset told it is off the hook' });
      await hangUpAll();
    });
  }
  // Last: the window stays minimised after the bubble that opened by itself.
  answeringStep({
    how: 'by lifting the headset while the window is away (the bubble)',
    away: true,
    answer: lift,
  });
}

if (!inPrivateNetwork()) {
  const unavailable = privateNetworkUnavailable();
  if (unavailable) describe('the softphone in the desktop host', { skip: unavailable }, () => {});
  else process.exitCode = await runInPrivateNetwork(import.meta.url);
} else {
  exitOnStopSignals();
  describe('the softphone in the desktop host', { skip: NO_HOST }, suite);
}
