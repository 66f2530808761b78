import { describe, expect, it, vi } from 'vitest';
import type { HostEvent, Unlisten } from '../../core/host';
import { FakeHost } from '../../core/testing/fake-host';
import { installCallApi, type CallApiHandle, type CallApiTarget, type CallState } from './call-api';
import { startDesktopGlue } from './desktop-glue';

const flush = () => new Promise((r) => setTimeout(r, 0));

const IDLE: CallState = { state: 'idle', sessionState: 'idle', peer: null, muted: false, held: false, timer: 0 };
const RINGING: Partial<CallState> = { state: 'incoming', sessionState: 'ringing', peer: { name: 'Lena', number: '0301' } };
const TALKING: Partial<CallState> = { state: 'active', sessionState: 'established', peer: { name: 'Lena', number: '0301' } };
// A second call rings during a conversation: the record says "incoming".
const WAITING: Partial<CallState> = { state: 'incoming', sessionState: 'established', peer: { name: 'Max', number: '0302' } };

/** A main screen whose mute and hold act on its state, as the softphone's do. */
function screenStub(initial: Partial<CallState> = {}) {
  const calls: unknown[][] = [];
  let state: CallState = { ...IDLE, ...initial };
  const target: CallApiTarget = {
    accept: () => calls.push(['accept']),
    reject: (o) => calls.push(['reject', o]),
    hangup: () => calls.push(['hangup']),
    mute: () => {
      calls.push(['mute']);
      state = { ...state, muted: true };
    },
    unmute: () => {
      calls.push(['unmute']);
      state = { ...state, muted: false };
    },
    hold: () => calls.push(['hold']),
    unhold: () => calls.push(['unhold']),
    dial: (n) => calls.push(['dial', n]),
    getState: () => state,
  };
  return { target, calls, set: (next: Partial<CallState>) => void (state = { ...state, ...next }) };
}

function harness() {
  const host = new FakeHost().on('headset_set_state', () => null);
  const win: { tavrin?: unknown } = {};
  let tick: () => void = () => undefined;
  const clear = vi.fn();
  const stop = startDesktopGlue({
    host,
    win,
    setInterval: (fn, ms) => {
      expect(ms).toBe(2000);
      tick = fn;
      return 'timer-1';
    },
    clearInterval: clear,
  });
  const screen = screenStub();
  let handle: CallApiHandle | null = null;
  return {
    host,
    win,
    screen,
    stop,
    clear,
    tick: () => tick(),
    /** The main screen comes up (first sign-in creates the API). */
    signIn(state: Partial<CallState> = {}) {
      screen.set(state);
      handle = installCallApi(win);
      handle.attach(screen.target);
      return handle;
    },
    signOut: () => handle?.detach(),
    headsetStates: () => host.argsOf('headset_set_state').map((a) => a['state']),
  };
}

describe('desktop glue: headset buttons', () => {
  it.each<[string, string, unknown, Partial<CallState>, unknown[][]]>([
    ['lifting while a call rings answers it', 'headset-hook', { offHook: true }, RINGING, [['accept']]],
    ['putting down during a call ends it', 'headset-hook', { offHook: false }, TALKING, [['hangup']]],
    ['putting down with a second call waiting ends the conversation', 'headset-hook', { offHook: false }, WAITING, [['hangup']]],
    ['lifting during a call does nothing', 'headset-hook', { offHook: true }, TALKING, []],
    ['putting down while idle does nothing', 'headset-hook', { offHook: false }, {}, []],
    ['a hook payload that is not a boolean does nothing', 'headset-hook', { offHook: 'true' }, RINGING, []],
    ['a hook event without payload does nothing', 'headset-hook', null, TALKING, []],
    ['the mute button mutes', 'headset-mute', null, TALKING, [['mute']]],
  ])('%s', (_name, event, payload, state, expected) => {
    const h = harness();
    h.signIn(state);
    h.host.emit(event, payload);
    expect(h.screen.calls).toEqual(expected);
  });

  it('pressing mute twice unmutes again', () => {
    const h = harness();
    h.signIn(TALKING);
    h.host.emit('headset-mute', null);
    h.host.emit('headset-mute', null);
    expect(h.screen.calls).toEqual([['mute'], ['unmute']]);
  });

  it('buttons before sign-in, after sign-out or against a throwing API do nothing', () => {
    const h = harness();
    expect(() => h.host.emit('headset-hook', { offHook: false })).not.toThrow();
    h.signIn(RINGING);
    h.signOut();
    h.host.emit('headset-hook', { offHook: true });
    expect(h.screen.calls).toEqual([]);
    h.win.tavrin = {
      getCallState: () => {
        throw new Error('x');
      },
      sipMute: () => {
        throw new Error('y');
      },
    };
    expect(() => h.host.emit('headset-hook', { offHook: false })).not.toThrow();
    expect(() => h.host.emit('headset-mute', null)).not.toThrow();
  });
});

describe('desktop glue: host listeners', () => {
  const EVENTS = ['dial-request', 'headset-hook', 'headset-mute', 'headset-connected'];

  it('are installed once, even while the host has not confirmed them', async () => {
    const host = new FakeHost();
    host.holdListens = true;
    let tick: () => void = () => undefined;
    const stop = startDesktopGlue({ host, win: {}, setInterval: (fn) => ((tick = fn), 0), clearInterval: () => undefined });
    tick();
    tick();
    host.releaseListens();
    await flush();
    tick();
    await flush();
    expect(EVENTS.map((e) => host.listenerCount(e))).toEqual([1, 1, 1, 1]);
    stop();
    expect(EVENTS.map((e) => host.listenerCount(e))).toEqual([0, 0, 0, 0]);
  });

  it('retry on the next tick while the host offers no event channel yet', async () => {
    const host = new FakeHost();
    let channel = false;
    const listen = host.listen.bind(host);
    host.listen = <T,>(event: string, cb: (e: HostEvent<T>) => void): Promise<Unlisten> =>
      channel ? listen(event, cb) : Promise.reject(new Error('host offers no events'));
    let tick: () => void = () => undefined;
    startDesktopGlue({ host, win: {}, setInterval: (fn) => ((tick = fn), 0), clearInterval: () => undefined });
    await flush();
    expect(host.listenerCount('headset-hook')).toBe(0);
    channel = true;
    tick();
    await flush();
    tick();
    await flush();
    expect(EVENTS.map((e) => host.listenerCount(e))).toEqual([1, 1, 1, 1]);
  });

  it('stopping clears the loop', () => {
    const h = harness();
    h.stop();
    expect(h.clear).toHaveBeenCalledWith('timer-1');
  });
});

describe('desktop glue: pending dial', () => {
  it('a link from before the sign-in waits in the host and is dialled once on the first tick after it', async () => {
    const h = harness();
    let pending: string | null = '0301234';
    h.host.on('take_pending_dial', () => {
      const n = pending;
      pending = null;
      return n;
    });
    h.tick();
    await flush();
    h.signIn();
    h.signOut(); // the API exists now, but inert
    h.tick();
    h.host.emit('dial-request', null);
    await flush();
    expect(h.host.names()).not.toContain('take_pending_dial');

    h.signIn();
    h.tick();
    await flush();
    h.tick();
    await flush();
    expect(h.screen.calls).toEqual([['dial', '0301234']]);
    expect(h.host.argsOf('take_pending_dial')).toEqual([{}, {}]);
  });

  it('"dial-request" fetches at once; an event during a fetch waits for it, so each answer is dialled once', async () => {
    const h = harness();
    h.signIn();
    const answers: ((n: unknown) => void)[] = [];
    h.host.on('take_pending_dial', () => new Promise((r) => answers.push(r)));
    h.host.emit('dial-request', null);
    h.host.emit('dial-request', null);
    h.tick();
    expect(answers).toHaveLength(1);
    answers[0]!('0301');
    await flush();
    expect(answers).toHaveLength(2); // asked once more for what came meanwhile
    answers[1]!('0302');
    await flush();
    expect(h.screen.calls).toEqual([['dial', '0301'], ['dial', '0302']]);
    expect(answers).toHaveLength(2);
  });

  it.each([
    ['nothing pending', () => null],
    ['empty text', () => ''],
    ['not a text', () => 301],
    ['host failure', () => Promise.reject('take_pending_dial failed')],
  ])('%s dials nothing', async (_n, answer) => {
    const h = harness();
    h.signIn();
    h.host.on('take_pending_dial', answer);
    h.host.emit('dial-request', null);
    await flush();
    expect(h.screen.calls).toEqual([]);
  });
});

describe('desktop glue: headset indicators', () => {
  it('the reporter follows the call state; a reconnected headset hears the state again', async () => {
    const h = harness();
    const handle = h.signIn();
    h.tick();
    h.tick(); // registering the reporter again reports nothing by itself

    for (const s of [RINGING, TALKING, { muted: true }, { state: 'idle', peer: null, muted: false } as Partial<CallState>]) {
      h.screen.set(s);
      handle.changed();
    }
    h.screen.set(TALKING);
    handle.changed();
    h.host.emit('headset-connected', {});
    await flush();
    expect(h.headsetStates()).toEqual(['ring', 'offhook', 'offhook', 'idle', 'offhook', 'offhook']);
  });

  it('a refused indicator write is ignored', async () => {
    const h = harness();
    h.host.refuse('headset_set_state');
    const handle = h.signIn();
    h.tick();
    h.screen.set(RINGING);
    expect(() => handle.changed()).not.toThrow();
    await flush();
    expect(h.host.names()).toContain('headset_set_state');
  });
});
