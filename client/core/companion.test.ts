import { afterEach, describe, expect, it, vi } from 'vitest';
import { CompanionGlue, type CallApi } from './companion-glue';
import { createOrvoRelay, isCompanionApp, RECORDER_MISSING, waitForShell, type NativeShell } from './companion';

afterEach(() => {
  vi.useRealTimers();
});

function fakeShell(platform = 'android', plugins: Record<string, Record<string, unknown>> = {}): NativeShell & { emit(plugin: string, event: string, data?: unknown): void } {
  const listeners: Record<string, ((d: unknown) => void)[]> = {};
  const Plugins: NativeShell['Plugins'] = {};
  for (const [name, methods] of Object.entries(plugins)) {
    Plugins[name] = { ...methods, addListener: (event: string, cb: (d: unknown) => void) => (listeners[`${name}:${event}`] ??= []).push(cb) };
  }
  return {
    getPlatform: () => platform,
    Plugins,
    emit: (plugin, event, data) => listeners[`${plugin}:${event}`]?.forEach((cb) => cb(data)),
  };
}

describe('companion page object', () => {
  it.each([
    ['desktop browser', 'Mozilla/5.0 Chrome/120', null, false, 'web'],
    ['companion user agent', 'Mozilla/5.0 orvoRelay/0.1', null, true, 'web'],
    ['native shell on iOS', 'Mozilla/5.0', fakeShell('ios'), true, 'ios'],
    ['shell that says web', 'Mozilla/5.0', fakeShell('web'), false, 'web'],
  ])('%s', (_name, ua, shell, native, platform) => {
    const relay = createOrvoRelay(ua, () => shell);
    expect([relay.isNative, relay.platform, relay.appVersion]).toEqual([native, platform, '0.1.0']);
    expect(isCompanionApp(ua, shell)).toBe(native);
  });

  it('the recorder facade without the plug-in: defaults, and start refuses in German', async () => {
    const rec = createOrvoRelay('x', () => null).recorder;
    expect(rec.verfuegbar()).toBe(false);
    expect(await rec.getState()).toEqual({ state: 'idle' });
    expect(await rec.uploadSegment({})).toEqual({ ok: false });
    await expect(rec.start({ meetingId: '5' })).rejects.toThrow(RECORDER_MISSING);
  });

  it('the recorder facade passes the meeting with its segment default', async () => {
    const start = vi.fn(async () => ({ ok: true }));
    const rec = createOrvoRelay('x', () => fakeShell('ios', { OrvoRelayRecorder: { start } })).recorder;
    await rec.start({ meetingId: '5' });
    expect(start).toHaveBeenCalledWith({ meetingId: '5', segmentSeconds: 480, levels: false });
  });

  it('waits up to 6 s for the native shell, polling every 100 ms, then gives up', async () => {
    vi.useFakeTimers();
    const get = vi.fn(() => null);
    const found = waitForShell(get);
    await vi.advanceTimersByTimeAsync(6000);
    expect(await found).toBeNull();
    expect(get).toHaveBeenCalledTimes(61);
  });
});

describe('companion glue', () => {
  function glue(shell: NativeShell, me: Record<string, unknown> | null, callApi: () => CallApi | null = () => null) {
    const post = vi.fn(async () => undefined);
    const g = new CompanionGlue({ shell, post, me: async () => me, callApi, sipDomain: 'sip.orv.example', log: { info: vi.fn(), warn: vi.fn() } });
    return { g, post };
  }

  it('registers the device, then its push and VoIP tokens', async () => {
    const shell = fakeShell('ios', {
      Device: { getId: async () => ({ identifier: 'dev-1' }) },
      PushNotifications: { requestPermissions: async () => ({ receive: 'granted' }), register: async () => undefined },
      OrvoRelaySip: {},
    });
    const { g, post } = glue(shell, null);
    await g.start();
    shell.emit('PushNotifications', 'registration', { value: 'push-abc' });
    shell.emit('OrvoRelaySip', 'voipToken', { token: 'voip-xyz' });
    g.stop();
    const base = { platform: 'ios', app: 'orvorelay', app_version: '0.1.0', device_id: 'dev-1' };
    expect(post.mock.calls).toEqual([
      ['/api/devices', base],
      ['/api/devices', { ...base, push_token: 'push-abc' }],
      ['/api/devices', { ...base, voip_token: 'voip-xyz' }],
    ]);
  });

  it('a refused device registration is logged as "/api/devices failed" and the glue goes on', async () => {
    const warn = vi.fn();
    const register = vi.fn(async () => undefined);
    const shell = fakeShell('android', { OrvoRelaySip: { register } });
    const post = vi.fn(async () => {
      throw new Error('/api/devices → 401');
    });
    const g = new CompanionGlue({ shell, post, me: async () => ({ native_sip: { user: '1001', pass: 'x' } }), callApi: () => null, sipDomain: 's', log: { info: vi.fn(), warn } });
    await g.start();
    g.stop();
    expect(warn).toHaveBeenCalledWith('[OrvoRelay] /api/devices failed', expect.any(Error));
    expect(register).toHaveBeenCalled();
  });

  it('registers native SIP with defaults, and not again for the same account', async () => {
    const register = vi.fn(async () => undefined);
    const shell = fakeShell('android', { OrvoRelaySip: { register } });
    const me = { native_sip: { user: '1001', pass: 'geheim' } };
    const { g } = glue(shell, me);
    await g.registerNativeSip();
    await g.registerNativeSip();
    expect(register.mock.calls).toEqual([[{ user: '1001', pass: 'geheim', domain: 'sip.orv.example', port: 5061 }]]);
    me.native_sip.pass = 'neu';
    await g.registerNativeSip();
    expect(register).toHaveBeenCalledTimes(2);
  });

  it('mirrors incoming calls to the native screen and honours an early native accept once', async () => {
    vi.useFakeTimers();
    const showIncoming = vi.fn();
    const shell = fakeShell('android', { OrvoRelaySip: { showIncoming, endCall: vi.fn() } });
    let stateCb: Parameters<CallApi['onCallState']>[0] = () => undefined;
    let api: CallApi | null = null;
    const real: CallApi = { sipAccept: vi.fn(), sipReject: vi.fn(), onCallState: (cb) => (stateCb = cb) };
    const { g } = glue(shell, null, () => api);
    await g.start();
    shell.emit('OrvoRelaySip', 'answer');
    api = real;
    await vi.advanceTimersByTimeAsync(500);
    stateCb({ state: 'incoming', peer: { name: '', number: '+4930123' } });
    stateCb({ state: 'incoming', peer: { name: '', number: '+4930123' } });
    expect(showIncoming).toHaveBeenCalledWith({ name: 'Anruf', number: '+4930123', callId: '' });
    expect(real.sipAccept).toHaveBeenCalledTimes(1);
    g.stop();
  });
});
