import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { RegistrationEngine, SIP_BUILD, type SipStatus } from './registration-engine';
import { resolveSipAccount } from './sip-account';
import { sipBanner, sipIndicator } from './sip-status';
import { FakeCallSession } from './testing/fake-call-session';
import { fakeUserAgents, type FakeUserAgent } from './testing/fake-user-agent';
import type { SipAccount } from './user-agent';

const account: SipAccount = { username: '101', password: 'pw-1', domain: 'demo.test', wssUrl: 'ws://127.0.0.1:5066/ws' };

function setup() {
  const uas = fakeUserAgents();
  const win = new EventTarget();
  const doc = Object.assign(new EventTarget(), { visibilityState: 'visible' as DocumentVisibilityState });
  const diag: Record<string, unknown> = {};
  const logs: string[] = [];
  const log = { log: (...a: unknown[]) => logs.push(a.map(String).join(' ')), warn: (...a: unknown[]) => logs.push(a.map(String).join(' ')) };
  const onInvite = vi.fn();
  const engine = new RegistrationEngine({
    factory: uas.factory,
    stunServers: ['stun:stun.example:19302'],
    onInvite,
    page: { win, doc, diag, log },
  });
  const flush = () => vi.advanceTimersByTimeAsync(0);
  /** Starts with `account` and lets the server accept the first REGISTER. */
  async function registered() {
    engine.update(true, account);
    await flush();
    uas.last().registererState('Registered');
    return uas.last();
  }
  return { uas, win, doc, diag, logs, onInvite, engine, flush, registered };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('start', () => {
  it('connects, registers and turns "registered" only when the server accepts', async () => {
    const t = setup();
    const seen: SipStatus[] = [];
    t.engine.subscribe((s) => seen.push(s.status));
    t.engine.update(true, account);
    await t.flush();
    const ua = t.uas.last();
    expect(ua.settings.aor).toBe('sip:101@demo.test');
    expect(ua.settings.displayName).toBe('Tavrin');
    expect(ua.settings.stunServers).toEqual(['stun:stun.example:19302']);
    expect(ua.registers).toBe(1);
    expect(t.engine.getState()).toMatchObject({ status: 'connecting', registered: false, hasCredentials: true });
    ua.registererState('Registered');
    expect(t.engine.getState()).toMatchObject({ status: 'registered', registered: true, error: null });
    // The acceptance of the same REGISTER reports it again: no second notice.
    ua.registererState('Registered');
    expect(seen).toEqual(['connecting', 'registered']);
  });

  it.each([
    ['no password', { ...account, password: '' }],
    ['no user name', { ...account, username: '' }],
  ])('%s: "no-credentials" and no WebSocket', async (_, acc) => {
    const t = setup();
    t.engine.update(true, acc);
    await t.flush();
    expect(t.uas.agents).toHaveLength(0);
    expect(t.engine.getState()).toMatchObject({ status: 'no-credentials', hasCredentials: false, registered: false });
  });

  it('stays "idle" while disabled', async () => {
    const t = setup();
    t.engine.update(false, account);
    await t.flush();
    expect(t.uas.agents).toHaveLength(0);
    expect(t.engine.getState().status).toBe('idle');
  });

  it('ends in "error" with the message when the WebSocket cannot be reached, and does not retry', async () => {
    const t = setup();
    t.uas.failNextStart('WebSocket closed ws://127.0.0.1:5066/ws (code: 1006)');
    t.engine.update(true, account);
    await t.flush();
    const state = t.engine.getState();
    expect(state).toMatchObject({ status: 'error', error: 'WebSocket closed ws://127.0.0.1:5066/ws (code: 1006)' });
    expect(sipBanner(state)).toBe('SIP: error — WebSocket closed ws://127.0.0.1:5066/ws (code: 1006)');
    expect(t.diag.__sipLastError).toBe(state.error);
    expect(t.logs[0]).toMatch(/^\[SIP\] init failed:/);
    await vi.advanceTimersByTimeAsync(120_000);
    t.win.dispatchEvent(new Event('online'));
    await t.flush();
    expect(t.uas.last().starts).toBe(1);
    expect(t.uas.last().registers).toBe(0);
    // Switched off, the old failure is no longer the engine's message.
    t.engine.update(false, null);
    expect(t.engine.getState()).toMatchObject({ status: 'idle', error: null });
  });

  it('fails with "invalid SIP URI" for an unusable address of record', async () => {
    const t = setup();
    t.engine.update(true, { ...account, username: 'a b' });
    await t.flush();
    expect(t.engine.getState()).toMatchObject({ status: 'error', error: 'invalid SIP URI' });
  });

  it('does not restart for the same account, and restarts from "connecting" for a new address', async () => {
    const t = setup();
    await t.registered();
    t.engine.update(true, { ...account });
    await t.flush();
    expect(t.uas.agents).toHaveLength(1);
    t.engine.update(true, { ...account, wssUrl: 'ws://127.0.0.1:5067/ws' });
    expect(t.engine.getState()).toMatchObject({ status: 'connecting', registered: false });
    await t.flush();
    expect(t.uas.agents).toHaveLength(2);
  });
});

describe('teardown', () => {
  it('a new password unregisters and stops the old agent before the new one starts', async () => {
    const t = setup();
    await t.registered();
    t.engine.update(true, { ...account, password: 'pw-2' });
    await t.flush();
    expect(t.uas.journal).toEqual(['start pw-1', 'register pw-1', 'unregister pw-1', 'stop pw-1', 'start pw-2', 'register pw-2']);
  });

  it('a start overtaken by teardown leaves the state alone and stops the agent it opened', async () => {
    const t = setup();
    let open!: () => void;
    const origFactory = t.uas.factory;
    t.engine = new RegistrationEngine({
      factory: async (settings) => {
        const ua = await origFactory(settings);
        (ua as FakeUserAgent).gate = new Promise((r) => (open = r));
        return ua;
      },
      stunServers: [],
      onInvite: t.onInvite,
      page: { win: t.win, doc: t.doc, diag: t.diag, log: console },
    });
    t.engine.update(true, account);
    await t.flush();
    const ua = t.uas.last();
    expect(ua.starts).toBe(1);
    const seen: string[] = [];
    t.engine.subscribe((s) => seen.push(s.status));
    const done = t.engine.dispose();
    open();
    await done;
    await t.flush();
    expect(seen).toEqual(['idle']);
    expect(ua.registers).toBe(0);
    expect(ua.stops).toBeGreaterThan(0);
    expect(ua.connected).toBe(false);
  });

  it('releases the timer and the page listeners: no check runs afterwards', async () => {
    const t = setup();
    const ua = await t.registered();
    await t.engine.dispose();
    expect(ua.unregisters).toBe(1);
    expect(ua.stops).toBe(1);
    ua.connected = false;
    t.win.dispatchEvent(new Event('online'));
    t.doc.dispatchEvent(new Event('visibilitychange'));
    await vi.advanceTimersByTimeAsync(60_000);
    expect(ua.reconnects).toBe(0);
    expect(ua.registers).toBe(1);
  });

  it('ignores unregister and stop failures', async () => {
    const t = setup();
    const ua = await t.registered();
    ua.stop = () => Promise.reject(new Error('gone'));
    await expect(t.engine.dispose()).resolves.toBeUndefined();
  });
});

describe('self-heal check', () => {
  it('a lost transport clears "registered" at once but keeps the status; 1500 ms later it reconnects', async () => {
    const t = setup();
    const ua = await t.registered();
    ua.drop();
    expect(t.engine.getState()).toMatchObject({ registered: false, status: 'registered' });
    expect(sipIndicator(t.engine.getState()).mark).toBe('off');
    await vi.advanceTimersByTimeAsync(1_499);
    expect(ua.reconnects).toBe(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(ua.reconnects).toBe(1);
    expect(t.logs).toContain('[SIP] Selbstheilung: Transport getrennt → reconnect');
    // Not yet accepted: the check also sends REGISTER.
    expect(ua.registers).toBe(2);
    expect(t.logs).toContain('[SIP] Selbstheilung: nicht registriert → re-register');
    // The library's registerer never left "Registered"; the new REGISTER's acceptance reports it again.
    ua.registererState('Registered');
    expect(t.engine.getState().registered).toBe(true);
  });

  it('falls back to a fresh start when reconnecting fails', async () => {
    const t = setup();
    const ua = await t.registered();
    ua.failReconnect = true;
    ua.drop();
    await vi.advanceTimersByTimeAsync(1_500);
    expect(ua.starts).toBe(2);
  });

  it.each([
    ['the 30 s timer', async (_t: ReturnType<typeof setup>) => void (await vi.advanceTimersByTimeAsync(30_000))],
    ['the "online" event', async (t: ReturnType<typeof setup>) => void t.win.dispatchEvent(new Event('online'))],
    [
      'the page becoming visible',
      async (t: ReturnType<typeof setup>) => void t.doc.dispatchEvent(new Event('visibilitychange')),
    ],
  ])('%s re-registers a refused registration', async (_, trigger) => {
    const t = setup();
    t.engine.update(true, account);
    await t.flush();
    const ua = t.uas.last();
    ua.registererState('Unregistered');
    expect(t.engine.getState()).toMatchObject({ status: 'connecting', registered: false });
    await trigger(t);
    await t.flush();
    expect(ua.registers).toBe(2);
    expect(ua.reconnects).toBe(0);
  });

  it('a hidden page does not trigger a check, and a healthy agent is left alone', async () => {
    const t = setup();
    const ua = await t.registered();
    t.doc.visibilityState = 'hidden';
    t.doc.dispatchEvent(new Event('visibilitychange'));
    await vi.advanceTimersByTimeAsync(30_000);
    expect(ua.registers).toBe(1);
    expect(ua.reconnects).toBe(0);
  });

  it('swallows errors of the check', async () => {
    const t = setup();
    const ua = await t.registered();
    ua.failReconnect = true;
    ua.start = () => Promise.reject(new Error('down'));
    ua.drop();
    await vi.advanceTimersByTimeAsync(1_500);
    expect(t.engine.getState()).toMatchObject({ status: 'registered', registered: false });
  });
});

describe('delegate', () => {
  it('registers on connect and hands invitations on, but not after teardown', async () => {
    const t = setup();
    const ua = await t.registered();
    ua.settings.delegate.onConnect();
    expect(ua.registers).toBe(2);
    const call = { session: new FakeCallSession(), user: '102', name: 'Ben', line: '' };
    ua.settings.delegate.onInvite(call);
    expect(t.onInvite).toHaveBeenCalledWith(call);
    await t.engine.dispose();
    ua.settings.delegate.onConnect();
    ua.settings.delegate.onInvite({ ...call, user: '103' });
    expect(ua.registers).toBe(2);
    expect(t.onInvite).toHaveBeenCalledTimes(1);
  });
});

describe('diagnostics', () => {
  it('publishes the state and account without the password, and the build tag', async () => {
    const t = setup();
    expect(t.diag.__orvoSipBuild).toBe(SIP_BUILD);
    await t.registered();
    expect(t.diag.__sip).toEqual({
      status: 'registered',
      error: null,
      registered: true,
      hasCredentials: true,
      cfg: { wssUrl: account.wssUrl, domain: 'demo.test', username: '101', hasPass: true },
    });
    expect(JSON.stringify(t.diag)).not.toContain('pw-1');
  });
});

describe('account', () => {
  it.each([
    [{ username: '101', password: 'p', domain: 'demo.test', wss_url: 'wss://sip.demo.test/ws' }, { wssUrl: '', domain: 'cfg.example' }, { domain: 'demo.test', wssUrl: 'wss://sip.demo.test/ws' }],
    [{ username: '101', password: 'p' }, { wssUrl: '', domain: 'cfg.example' }, { domain: 'cfg.example', wssUrl: 'wss://cfg.example/ws' }],
    [{ username: '101', password: 'p', domain: null, wss_url: '' }, { wssUrl: 'wss://edge.example/ws', domain: 'cfg.example' }, { domain: 'cfg.example', wssUrl: 'wss://edge.example/ws' }],
  ])('fills the missing fields from the configuration (%#)', (sip, defaults, expected) => {
    expect(resolveSipAccount(sip, defaults)).toEqual({ username: '101', password: 'p', ...expected });
  });

  it('a record without sip has no credentials', () => {
    expect(resolveSipAccount(null, { wssUrl: '', domain: 'd' })).toMatchObject({ username: '', password: '' });
  });
});

describe('indicator and banner', () => {
  it.each([
    [{ status: 'registered', registered: true, error: null }, 'ok', 'SIP verbunden', null],
    [{ status: 'registered', registered: false, error: null }, 'off', 'SIP: registered', null],
    [{ status: 'connecting', registered: false, error: null }, 'wait', 'SIP: connecting', 'SIP: connecting'],
    [{ status: 'error', registered: false, error: 'boom' }, 'down', 'SIP: error', 'SIP: error — boom'],
    [{ status: 'no-credentials', registered: false, error: null }, 'off', 'SIP: no-credentials', 'SIP: no-credentials'],
  ] as const)('%o', (s, mark, tooltip, banner) => {
    expect(sipIndicator(s)).toEqual({ mark, tooltip });
    expect(sipBanner(s)).toBe(banner);
  });

  it('the tooltip says "getrennt" without a status', () => {
    expect(sipIndicator({ status: '', registered: false }).tooltip).toBe('SIP: getrennt');
  });
});
