// The call screen on the real softphone (with a scripted SIP library), wired
// as the main screen wires it: the global call API, the headset glue on a
// fake host, the incoming-call notification, the bubble's call card, the
// mobile layout's call screen and the error banner.
import { cleanup, render } from '@testing-library/preact';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeHost } from '../../core/testing/fake-host';
import { CallCard, MobileCallScreen } from '../call-card';
import { recordingOps } from '../call-card/testing/card-fixtures';
import { CallTrace } from '../call-trace';
import { IncomingCallNotifier, type IncomingNotificationOptions } from '../integrations/call-notify';
import { installCallApi, type CallApi } from '../integrations/call-api';
import { startDesktopGlue } from '../integrations/desktop-glue';
import { createSoftphone } from '../softphone';
import { FakeAudioElement } from '../testing/fake-audio';
import { FakeCallSession } from '../testing/fake-call-session';
import { fakeUserAgents, type FakeUserAgent } from '../testing/fake-user-agent';
import { CallErrorBanner } from './CallErrorBanner';
import { CallScreen } from './call-screen';
import { callApiObserver, notifyObserver } from './observers';
import { bubbleCall } from './phone-reactions';
import { screenPhone } from './screen-phone';

const account = { username: '101', password: 'pw', domain: 'demo.test', wssUrl: 'ws://127.0.0.1:5066/ws' };
const quiet = { info() {}, warn() {}, log() {} };

/** `slowStart`: the SIP WebSocket of every agent opens only when it resolves. */
function page(slowStart?: Promise<void>) {
  const uas = fakeUserAgents();
  const screen: CallScreen = new CallScreen({
    phone: () => screenPhone(phone),
    takesCallsItself: () => phone.registration.getState().registered,
    resolve: async () => null,
    answeredFromUi: () => undefined,
    setCallDemo: () => undefined,
    log: quiet,
  });
  const phone = createSoftphone({
    factory: async (settings) => {
      const ua = (await uas.factory(settings)) as FakeUserAgent;
      if (slowStart) ua.gate = slowStart;
      return ua;
    },
    stunServers: [],
    onIncoming: (c) => screen.onIncoming(c),
    onEstablished: (c) => screen.onEstablished(c),
    onEnded: () => screen.onEnded(),
    trace: new CallTrace({}, () => 1),
    audioElement: () => new FakeAudioElement(),
    page: { win: new EventTarget(), doc: Object.assign(new EventTarget(), { visibilityState: 'visible' as const }), diag: {}, log: quiet },
    log: quiet,
  });
  const stopScreen = screen.start();

  const notifications: string[] = [];
  const Facility = Object.assign(
    function (this: { onclick: null; close(): void }, _title: string, o: IncomingNotificationOptions) {
      notifications.push(o.body);
      this.onclick = null;
      this.close = () => undefined;
    },
    { permission: 'granted', requestPermission: async () => 'granted' },
  );
  const notifier = new IncomingCallNotifier({ focus: () => undefined, notifications: () => Facility as never, enabled: () => true });

  const win: { tavrin?: unknown } = {};
  const handle = installCallApi(win);
  const observers = [callApiObserver(handle, { screen, phone: () => phone }), notifyObserver(notifier)];
  const tell = () => {
    const view = { snapshot: phone.getCalls(), screen: screen.getState(), registered: phone.registration.getState().registered };
    for (const o of observers) o.changed(view);
  };
  screen.subscribe(tell);
  phone.subscribe((s) => {
    screen.callsChanged(s);
    tell();
  });

  const host = new FakeHost().on('headset_set_state', () => null);
  let tick: () => void = () => undefined;
  const stopGlue = startDesktopGlue({ host, win, setInterval: (fn) => ((tick = fn), 1), clearInterval: () => undefined });

  const flush = () => vi.advanceTimersByTimeAsync(0);
  return {
    uas,
    phone,
    screen,
    host,
    notifications,
    api: () => win.tavrin as CallApi,
    tick: () => tick(),
    flush,
    headset: () => host.argsOf('headset_set_state').map((a) => a['state']),
    /** Starts the agent and lets the server accept its REGISTER. */
    async register() {
      phone.update(true, account);
      await flush();
      uas.last().registererState('Registered');
      await flush();
    },
    /** Someone calls; returns the session of the ringing call. */
    invite(user: string, name: string) {
      const session = new FakeCallSession();
      uas.last().settings.delegate.onInvite({ session, user, name, line: '' });
      return session;
    },
    /**
     * What the displays show, as "<kind>: <name>": the mobile layout's call
     * screen (a consultation names both chips) with its status line, the
     * bubble's card, and the error banner.
     */
    shown() {
      const s = screen.getState();
      const snapshot = phone.getCalls();
      const ignore = () => undefined;
      const ops = recordingOps();
      const page = render(
        <>
          <CallErrorBanner text={s.banner} onDismiss={ignore} />
          <MobileCallScreen screen={s} calls={snapshot.calls} summary={snapshot.summary} control={screen} ops={ops} />
        </>,
      ).container;
      const inBubble = bubbleCall(snapshot.calls);
      const bubble = render(
        inBubble ? <CallCard call={inBubble} calls={snapshot.calls} now={Date.now()} variant="bubble" ops={ops} dial={ignore} /> : <></>,
      ).container;
      const display = page.querySelector('.mobile-call');
      const chips = [...page.querySelectorAll('.mobile-call-chips button')].map((b) => b.textContent).join(' / ');
      const card = bubble.querySelector('.call-card');
      const out = {
        display: display ? `${display.getAttribute('data-kind')}: ${display.querySelector('.mobile-call-name')?.textContent ?? chips}` : null,
        status: page.querySelector('.mobile-call-status')?.textContent ?? null,
        bubble: card ? `${card.getAttribute('data-kind')}: ${card.querySelector('.call-card-name')?.textContent}` : null,
        banner: page.querySelector('.banner-error .banner-text')?.textContent ?? null,
      };
      cleanup();
      return out;
    },
    stop() {
      stopGlue();
      stopScreen();
      handle.detach();
    },
  };
}

type Page = ReturnType<typeof page>;

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  vi.useRealTimers();
  cleanup();
});

/** Ben calls Anna and she answers; while they talk the admin calls. */
async function benTalksAdminRings() {
  const p = page();
  await p.register();
  p.tick(); // the glue registers the headset reporter
  const ben = p.invite('102', 'Ben');
  await p.flush();
  await p.phone.answerCall('c1');
  ben.to('Established');
  await p.flush();
  await vi.advanceTimersByTimeAsync(2000);
  const admin = p.invite('100', 'Admin');
  await p.flush();
  return { p, ben, admin };
}

interface Expected {
  state: 'incoming' | 'active' | 'idle';
  peer: string | null;
  display: string | null;
  bubble: string | null;
  headset: string;
  /** Seconds on the call timer, where it matters. */
  timer?: number;
}

const ADMIN_RINGS: Expected = { state: 'incoming', peer: 'Admin', display: 'incoming: Admin', bubble: 'incoming: Admin', headset: 'ring' };
const TALKING_TO_ADMIN: Expected = { state: 'active', peer: 'Admin', display: 'active: Admin', bubble: 'established: Admin', headset: 'offhook' };
/** The waiting call was answered, so Ben is held: the displays show the pair, with the admin live. */
const TALKING_TO_ADMIN_BEN_HELD: Expected = {
  ...TALKING_TO_ADMIN,
  display: 'consultation: Ben — gehalten / Admin — aktiv',
  bubble: 'consultation: Admin',
};
const TALKING_TO_BEN: Expected = { state: 'active', peer: 'Ben', display: 'active: Ben', bubble: 'established: Ben', headset: 'offhook' };

function expectShows(p: Page, e: Expected) {
  const s = p.api().getCallState();
  const shown = p.shown();
  const seen = { state: s.state, peer: s.peer?.name ?? null, display: shown.display, bubble: shown.bubble, headset: p.headset().at(-1) };
  expect(e.timer === undefined ? seen : { ...seen, timer: s.timer }).toEqual(e);
}

describe('two calls: the displays show the call the user is in and the call that rings', () => {
  it('while Ben talks, the admin rings on every display and in one notification', async () => {
    const { p } = await benTalksAdminRings();
    expectShows(p, ADMIN_RINGS);
    expect(p.notifications).toEqual(['Ben · 102', 'Admin · 100']);
  });

  it.each<[string, (t: Awaited<ReturnType<typeof benTalksAdminRings>>) => Promise<void>, Expected, { liftAnswers: boolean }]>([
    [
      'the waiting call is answered on its row: Ben is held, the admin is the call',
      async ({ p, admin }) => {
        await p.phone.answerCall('c2');
        admin.to('Established');
      },
      TALKING_TO_ADMIN_BEN_HELD,
      { liftAnswers: false },
    ],
    [
      'the waiting call is answered by lifting the headset',
      async ({ p, admin }) => {
        p.host.emit('headset-hook', { offHook: true });
        await p.flush();
        admin.to('Established');
      },
      TALKING_TO_ADMIN_BEN_HELD,
      { liftAnswers: false },
    ],
    [
      'the waiting call is answered in the bubble',
      async ({ p, admin }) => {
        await p.screen.acceptIncoming();
        admin.to('Established');
      },
      TALKING_TO_ADMIN_BEN_HELD,
      { liftAnswers: false },
    ],
    [
      'Ben is hung up on his row ("Auflegen") while the admin rings',
      async ({ p, ben }) => {
        await p.phone.hangupCall('c1');
        ben.to('Terminated');
      },
      ADMIN_RINGS,
      { liftAnswers: true },
    ],
    [
      'Ben is hung up with the card\'s "Auflegen" while the admin rings',
      async ({ p, ben }) => {
        await p.screen.endCall();
        ben.to('Terminated');
      },
      ADMIN_RINGS,
      { liftAnswers: true },
    ],
    [
      'the headset is put down: Ben is hung up, the admin rings on',
      async ({ p, ben }) => {
        p.host.emit('headset-hook', { offHook: false });
        await p.flush();
        ben.to('Terminated');
      },
      ADMIN_RINGS,
      { liftAnswers: true },
    ],
    [
      'the admin gives up before anyone answers',
      async ({ admin }) => admin.to('Terminated'),
      TALKING_TO_BEN,
      { liftAnswers: false },
    ],
    [
      'the waiting call is refused',
      async ({ p, admin }) => {
        p.api().sipReject();
        await p.flush();
        admin.to('Terminated');
      },
      TALKING_TO_BEN,
      { liftAnswers: false },
    ],
    [
      'the waiting call is sent to the mailbox: after the notice, Ben again',
      async ({ p, admin }) => {
        await p.screen.sendToVoicemail();
        admin.to('Terminated');
        // The admin stays named with the notice; the bubble has Ben's call, the one left.
        expect(p.shown()).toEqual({ display: 'active: Admin', status: '→ Anrufbeantworter', bubble: 'established: Ben', banner: null });
        await vi.advanceTimersByTimeAsync(2500);
      },
      TALKING_TO_BEN,
      { liftAnswers: false },
    ],
    [
      'the admin is answered and hangs up: back to Ben, who is on hold',
      async ({ p, admin }) => {
        await p.phone.answerCall('c2');
        admin.to('Established');
        await p.flush();
        admin.to('Terminated');
      },
      // Ben was answered 2 s before the admin called, and 2 s have passed since.
      { ...TALKING_TO_BEN, bubble: 'held: Ben', timer: 4 },
      { liftAnswers: false },
    ],
  ])('%s', async (_name, act, expected, { liftAnswers }) => {
    const t = await benTalksAdminRings();
    await act(t);
    await vi.advanceTimersByTimeAsync(2000);
    expectShows(t.p, expected);
    if (!liftAnswers) return;

    t.p.host.emit('headset-hook', { offHook: true });
    await t.p.flush();
    expect(t.admin.sent).toContain('accept');
    t.admin.to('Established');
    await vi.advanceTimersByTimeAsync(2000);
    expectShows(t.p, TALKING_TO_ADMIN);
    t.p.stop();
  });
});

describe('one call answered', () => {
  it.each([
    ['on its row', async (p: Page) => void (await p.phone.answerCall('c1'))],
    ['by lifting the headset', async (p: Page) => void p.host.emit('headset-hook', { offHook: true })],
  ])('%s: while its media is set up it is already the call the user is in (the headset never reads idle in between)', async (_how, answer) => {
    const p = page();
    await p.register();
    p.tick();
    const ben = p.invite('102', 'Ben');
    await p.flush();
    await answer(p);
    await p.flush();
    ben.to('Establishing');
    await p.flush();
    expectShows(p, TALKING_TO_BEN);
    ben.to('Established');
    await p.flush();
    expectShows(p, TALKING_TO_BEN);
    // The reporter hears every change of the record; what matters is the order of the states.
    const heard = p.headset().filter((st, i, all) => st !== all[i - 1]);
    expect(heard.slice(heard.indexOf('ring'))).toEqual(['ring', 'offhook']);
    p.stop();
  });
});

describe('a dial link fetched before the phone is registered', () => {
  /** The host holds one pending number; the SIP WebSocket comes up when `open` is called. */
  function linkPage(startError: string | null = null) {
    let open: () => void = () => undefined;
    const p = page(new Promise<void>((r) => (open = r)));
    let pending: string | null = '0301234';
    p.host.on('take_pending_dial', () => {
      const n = pending;
      pending = null;
      return n;
    });
    if (startError) p.uas.failNextStart(startError);
    p.phone.update(true, account);
    const dialled = () => p.uas.agents.flatMap((a) => a.sessions.map((s) => s.target));
    return { p, open, dialled };
  }

  it('waits for the registration and is then dialled exactly once', async () => {
    const { p, open, dialled } = linkPage();
    p.tick(); // the main screen is up: the glue fetches the number at once
    await p.flush();
    expect(p.host.names()).toContain('take_pending_dial');
    await vi.advanceTimersByTimeAsync(10_000);
    p.tick();
    await p.flush();
    expect({ dialled: dialled(), ...p.shown() }).toEqual({ dialled: [], display: null, status: null, bubble: null, banner: null });

    open();
    await p.flush();
    p.uas.last().registererState('Registered');
    await p.flush();
    p.host.emit('dial-request', null);
    p.tick();
    await vi.advanceTimersByTimeAsync(4000);
    expect(dialled()).toEqual(['sip:0301234@demo.test']);
    expect(p.shown()).toMatchObject({ display: 'active: 0301234', banner: null });
  });

  it.each([
    ['the SIP WebSocket cannot be opened', 5_000, 'WebSocket closed'],
    ['registration does not come within 120 s of the fetch', 120_000, null],
  ])('%s: the dial banner names the number, and nothing is dialled later', async (_name, failAfter, startError) => {
    const { p, open, dialled } = linkPage(startError);
    p.tick();
    await p.flush();
    await vi.advanceTimersByTimeAsync(failAfter - 1000);
    expect(p.shown().banner).toBeNull();
    if (startError) open();
    await vi.advanceTimersByTimeAsync(1000);
    expect(p.shown()).toEqual({ display: null, status: null, bubble: null, banner: 'Anruf zu 0301234 fehlgeschlagen: SIP nicht verbunden' });
    expect(p.api().getCallState().state).toBe('idle');

    // A registration after the limit no longer dials the old number.
    open();
    await p.flush();
    p.uas.last().registererState('Registered');
    p.tick();
    await vi.advanceTimersByTimeAsync(4000);
    expect(dialled()).toEqual([]);
  });
});
