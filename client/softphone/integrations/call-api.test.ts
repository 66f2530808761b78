import { describe, expect, it, vi } from 'vitest';
import { CompanionGlue, type CallApi as CompanionCallApi } from '../../core/companion-glue';
import type { NativeShell } from '../../core/companion';
import { INERT_CALL_STATE, callStateOf, installCallApi, type CallApi, type CallApiTarget, type CallState } from './call-api';

const IDLE: CallState = { state: 'idle', sessionState: 'idle', peer: null, muted: false, held: false, timer: 0 };

/** A main screen that records what it was asked to do. */
function screenStub(initial: Partial<CallState> = {}) {
  const calls: unknown[][] = [];
  let state: CallState = { ...IDLE, ...initial };
  const rec =
    (name: string) =>
    (...args: unknown[]) => {
      calls.push([name, ...args]);
    };
  const target: CallApiTarget = {
    accept: rec('accept'),
    reject: rec('reject'),
    hangup: rec('hangup'),
    mute: rec('mute'),
    unmute: rec('unmute'),
    hold: rec('hold'),
    unhold: rec('unhold'),
    dial: rec('dial'),
    getState: () => state,
  };
  return {
    target,
    calls,
    set(next: Partial<CallState>) {
      state = { ...state, ...next };
    },
  };
}

function setup(initial: Partial<CallState> = {}) {
  const win: { tavrin?: unknown } = {};
  const handle = installCallApi(win);
  const screen = screenStub(initial);
  handle.attach(screen.target);
  return { win, handle, screen, api: win.tavrin as CallApi };
}

const ringing: Partial<CallState> = { state: 'incoming', sessionState: 'ringing', peer: { name: 'Lena Ost', number: '0301234' } };

describe('window.tavrin', () => {
  it('is added to an existing object without touching its other members, or created', () => {
    const foreign = { version: 3, sipAccept: 'old' };
    const win: { tavrin?: unknown } = { tavrin: foreign };
    installCallApi(win);
    expect(win.tavrin).toBe(foreign);
    expect(foreign.version).toBe(3);
    expect(typeof foreign.sipAccept).toBe('function');

    for (const start of [undefined, 'junk']) {
      const w: { tavrin?: unknown } = { tavrin: start };
      installCallApi(w);
      expect(typeof (w.tavrin as CallApi).getCallState).toBe('function');
    }
  });

  it('installing again gives the same handle and puts the members back on a replaced object', () => {
    const win: { tavrin?: unknown } = {};
    const first = installCallApi(win);
    win.tavrin = { other: 1 };
    expect(installCallApi(win)).toBe(first);
    expect(win.tavrin).toMatchObject({ other: 1 });
    expect(typeof (win.tavrin as CallApi).sipHangup).toBe('function');
  });

  it.each<[string, (api: CallApi) => void, Partial<CallState>, unknown[]]>([
    ['sipAccept', (a) => a.sipAccept(), ringing, ['accept']],
    ['sipReject', (a) => a.sipReject(), ringing, ['reject']],
    ['sipVoicemail', (a) => a.sipVoicemail(), ringing, ['reject', { toVoicemail: true }]],
    ['sipHangup', (a) => a.sipHangup(), {}, ['hangup']],
    ['sipMute() while unmuted', (a) => a.sipMute(), {}, ['mute']],
    ['sipMute() while muted', (a) => a.sipMute(), { muted: true }, ['unmute']],
    ['sipMute(true) while muted', (a) => a.sipMute(true), { muted: true }, ['mute']],
    ['sipMute(false) while unmuted', (a) => a.sipMute(false), {}, ['unmute']],
    ['sipHold() while held', (a) => a.sipHold(), { held: true }, ['unhold']],
    ['sipHold() while not held', (a) => a.sipHold(), {}, ['hold']],
    ['sipHold(false) while not held', (a) => a.sipHold(false), {}, ['unhold']],
    ['dial', (a) => a.dial('0301234'), {}, ['dial', '0301234']],
  ])('%s', (_name, run, state, expected) => {
    const { api, screen } = setup(state);
    run(api);
    expect(screen.calls).toEqual([expected]);
  });

  it('dial ignores what is not a number text', () => {
    const { api, screen } = setup();
    for (const bad of [undefined, null, 42, { number: '1' }, '  ']) api.dial(bad as unknown as string);
    expect(screen.calls).toEqual([]);
  });

  it('no exception of the softphone gets out, thrown or rejected', async () => {
    const { api, screen, win } = setup(ringing);
    const unhandled = vi.fn();
    process.on('unhandledRejection', unhandled);
    screen.target.accept = () => {
      throw new Error('boom');
    };
    screen.target.hangup = () => Promise.reject(new Error('later boom'));
    screen.target.getState = () => {
      throw new Error('no state');
    };
    expect(() => api.sipAccept()).not.toThrow();
    expect(() => api.sipHangup()).not.toThrow();
    expect(api.getCallState()).toEqual(INERT_CALL_STATE);
    await new Promise((r) => setTimeout(r, 0));
    process.off('unhandledRejection', unhandled);
    expect(unhandled).not.toHaveBeenCalled();
    expect(win.tavrin).toBeDefined();
  });
});

describe('call-state listener', () => {
  it('hears changes of state, peer, sessionState, muted and held, not timer ticks, each as the fresh record alone', () => {
    const { api, handle, screen } = setup();
    const seen: unknown[][] = [];
    api.onCallState((...args: unknown[]) => seen.push(args));

    screen.set(ringing);
    handle.changed();
    handle.changed(); // nothing new
    screen.set({ state: 'active', sessionState: 'established', timer: 0 });
    handle.changed();
    for (let t = 1; t <= 3; t++) {
      screen.set({ timer: t });
      handle.changed();
    }
    screen.set({ muted: true, timer: 4 });
    handle.changed();
    screen.set({ held: true, sessionState: 'held' });
    handle.changed();
    screen.set({ peer: { name: 'Lena Ost (Firma)', number: '0301234' } });
    handle.changed();

    expect(seen.every((args) => args.length === 1)).toBe(true);
    const records = seen.map(([r]) => r as CallState);
    expect(records.map((r) => r.state)).toEqual(['incoming', 'active', 'active', 'active', 'active']);
    expect(records[0]).toEqual({ ...IDLE, ...ringing });
    expect(records[2]).toMatchObject({ muted: true, timer: 4 });
    // Fresh each time: a listener that keeps or changes a record changes nothing else.
    records[4]!.peer!.name = 'geändert';
    expect(api.getCallState().peer?.name).toBe('Lena Ost (Firma)');
  });

  it('keeps one listener: a later one replaces it, a non-function clears it', () => {
    const { api, handle, screen } = setup();
    const first = vi.fn();
    const second = vi.fn();
    api.onCallState(first);
    api.onCallState(second);
    screen.set(ringing);
    handle.changed();
    expect(first).not.toHaveBeenCalled();
    expect(second).toHaveBeenCalledTimes(1);

    api.onCallState('not a function');
    screen.set({ state: 'idle', peer: null });
    handle.changed();
    expect(second).toHaveBeenCalledTimes(1);
  });

  it('a throwing listener does not break the main screen', () => {
    const { api, handle, screen } = setup();
    api.onCallState(() => {
      throw new Error('listener');
    });
    screen.set(ringing);
    expect(() => handle.changed()).not.toThrow();
  });
});

describe('the companion app glue on this API', () => {
  it('opens the native call screen with the caller on "incoming" and ends it on "idle"', async () => {
    const { win, handle, screen } = setup();
    const native = { showIncoming: vi.fn(), endCall: vi.fn(), addListener: () => undefined };
    const shell: NativeShell = { getPlatform: () => 'android', Plugins: { OrvoRelaySip: native } };
    const glue = new CompanionGlue({
      shell,
      post: async () => undefined,
      me: async () => null,
      callApi: () => win.tavrin as CompanionCallApi,
      sipDomain: 'sip.example',
      log: { info: () => undefined, warn: () => undefined },
    });
    await glue.start();
    screen.set(ringing);
    handle.changed();
    screen.set({ state: 'idle', sessionState: 'idle', peer: null });
    handle.changed();
    glue.stop();
    expect(native.showIncoming).toHaveBeenCalledWith({ name: 'Lena Ost', number: '0301234', callId: '' });
    expect(native.endCall).toHaveBeenCalledTimes(1);
  });
});

describe('after sign-out', () => {
  it('is inert: no calls, the signed-out record, stored listeners never called; a new sign-in makes it live again', () => {
    const { api, handle, screen, win } = setup(ringing);
    const before = vi.fn();
    api.onCallState(before);
    handle.changed();
    handle.detach();
    // The ringing headset hears once that it is over; then the listener is gone.
    expect(before.mock.calls.map((c) => (c[0] as CallState).state)).toEqual(['incoming', 'idle']);

    const during = vi.fn();
    api.onCallState(during);
    api.sipAccept();
    api.sipMute();
    api.dial('0301');
    handle.changed();
    expect(screen.calls).toEqual([]);
    expect(during).not.toHaveBeenCalled();
    expect(api.getCallState()).toEqual({ state: 'idle', sessionState: null, peer: null, muted: false, held: false, timer: 0 });
    expect(handle.isLive()).toBe(false);

    const next = screenStub();
    installCallApi(win).attach(next.target);
    api.dial('0302');
    next.set(ringing);
    handle.changed();
    expect(next.calls).toEqual([['dial', '0302']]);
    expect(during).toHaveBeenCalledTimes(1);
    expect(before).toHaveBeenCalledTimes(2);
  });

  it('signing out while idle reports nothing', () => {
    const { api, handle } = setup();
    const l = vi.fn();
    api.onCallState(l);
    handle.changed();
    handle.detach();
    expect(l.mock.calls.map((c) => (c[0] as CallState).state)).toEqual(['idle']);
  });
});

describe('callStateOf', () => {
  const summary = { sessionState: 'established', muted: true, held: false };
  const a = { name: 'Anna', number: '101' };
  const b = { name: 'Bert', number: '0301' };
  it.each([
    ['a waiting call wins over the conversation', b, a, summary, 42, { state: 'incoming', peer: b, timer: 42 }],
    ['conversation', null, a, summary, 7, { state: 'active', peer: a, timer: 7 }],
    ['display without number', null, { name: 'Gespräch' }, summary, 1, { state: 'active', peer: { name: 'Gespräch', number: '' } }],
    ['idle shows no peer and no timer', null, null, summary, 9, { state: 'idle', peer: null, timer: 0 }],
    ['no softphone reads as idle, not signed out', b, null, null, 0, { sessionState: 'idle', muted: false, held: false }],
  ])('%s', (_n, incoming, active, sum, timer, expected) => {
    expect(callStateOf(incoming, active, sum, timer)).toMatchObject(expected);
  });
});
