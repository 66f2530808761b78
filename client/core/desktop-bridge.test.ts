import { afterEach, describe, expect, it, vi } from 'vitest';
import { createDesktopBridge, type BridgeEnvironment, type DesktopBridge } from './desktop-bridge';
import { detectHost } from './host';
import { FakeHost, FakeWindow } from './testing/fake-host';

function bridgeWith(host: FakeHost | null, extra: Partial<BridgeEnvironment> = {}): DesktopBridge {
  return createDesktopBridge({
    host,
    appVersion: '0.1.5',
    isIOSNative: false,
    pageUrl: () => 'https://hub.orv.example/app/?v=0.1.5',
    openWindow: vi.fn(),
    log: { info: vi.fn(), warn: vi.fn(), error: vi.fn() },
    ...extra,
  });
}

const update = { rid: 7, version: '0.1.6', body: 'Fehlerbehebungen' };

// Every member with harmless arguments; the value each must give without a host.
const MEMBERS: [string, (b: DesktopBridge) => Promise<unknown>, unknown][] = [
  ['setPresence', (b) => b.setPresence('busy'), undefined],
  ['openExternal', (b) => b.openExternal('/hilfe'), undefined],
  ['checkForUpdate', (b) => b.checkForUpdate(), null],
  ['installUpdateAndRelaunch', (b) => b.installUpdateAndRelaunch(update), undefined],
  ['fetchSnapshot', (b) => b.fetchSnapshot('http://cam/snap.jpg'), null],
  ['startCameraStream', (b) => b.startCameraStream('http://cam/stream'), null],
  ['stopCameraStream', (b) => b.stopCameraStream('s1'), undefined],
  ['getStartup', (b) => b.getStartup(), { enabled: false, minimized: false, canChooseMode: false }],
  ['setStartup', (b) => b.setStartup(true, true), false],
  ['openTelephonySettings', (b) => b.openTelephonySettings(), false],
  ['setWindowSize', (b) => b.setWindowSize(440, 820), false],
  ['getWindowSize', (b) => b.getWindowSize(), null],
  ['getWindowGeometry', (b) => b.getWindowGeometry(), null],
  ['setWindowGeometry', (b) => b.setWindowGeometry({ x: 1, y: 2, w: 300, h: 200 }), false],
  ['setDecorations', (b) => b.setDecorations(true), false],
  ['setAlwaysOnTop', (b) => b.setAlwaysOnTop(true), false],
  ['setSkipTaskbar', (b) => b.setSkipTaskbar(true), false],
  ['setResizable', (b) => b.setResizable(true), false],
  ['startDragging', (b) => b.startDragging(), false],
  ['minimize', (b) => b.minimize(), false],
  ['unminimize', (b) => b.unminimize(), false],
  ['toggleMaximize', (b) => b.toggleMaximize(), false],
  ['isMaximized', (b) => b.isMaximized(), false],
  ['isMinimized', (b) => b.isMinimized(), false],
  ['show', (b) => b.show(), false],
  ['setFocus', (b) => b.setFocus(), false],
  ['close', (b) => b.close(), false],
  ['bringToFront', (b) => b.bringToFront(), false],
  ['enterBubble', (b) => b.enterBubble(null), false],
  ['exitBubble', (b) => b.exitBubble(null), false],
  ['exitBubbleToMinimized', (b) => b.exitBubbleToMinimized(null), false],
  ['resetWindowChromeNonBubble', (b) => b.resetWindowChromeNonBubble(), false],
];

afterEach(() => {
  vi.useRealTimers();
});

describe('desktopBridge without the host', () => {
  it('reports no desktop and no host version', () => {
    const b = bridgeWith(null);
    expect([b.isDesktop, b.appVersion]).toEqual([false, null]);
  });

  it('has a test row for every member', () => {
    const functions = Object.entries(bridgeWith(null)).filter(([, v]) => typeof v === 'function').map(([k]) => k);
    const covered = [...MEMBERS.map(([n]) => n), 'onCameraFrame', 'onWindowMoved', 'onWindowResized', 'releaseUpdate'];
    expect(functions.sort()).toEqual(covered.sort());
  });

  it.each(MEMBERS)('%s resolves to its neutral value', async (_name, call, neutral) => {
    await expect(call(bridgeWith(null))).resolves.toEqual(neutral);
  });

  it('gives no-op unsubscribes for events', () => {
    const b = bridgeWith(null);
    for (const un of [b.onCameraFrame('s1', vi.fn()), b.onWindowMoved(vi.fn()), b.onWindowResized(vi.fn())]) {
      expect(() => un()).not.toThrow();
    }
  });

  it('opens web, mail and phone links in a new browsing context without opener, and nothing else', async () => {
    const openWindow = vi.fn();
    const b = bridgeWith(null, { openWindow });
    await b.openExternal('/impressum');
    await b.openExternal('mailto:hilfe@orv.example');
    await b.openExternal('javascript:alert(1)');
    await b.openExternal('');
    expect(openWindow.mock.calls).toEqual([
      ['https://hub.orv.example/impressum', '_blank', 'noopener'],
      ['mailto:hilfe@orv.example', '_blank', 'noopener'],
    ]);
  });
});

describe('desktopBridge with a host that refuses everything', () => {
  it.each(MEMBERS.filter(([n]) => n !== 'installUpdateAndRelaunch'))('%s swallows the error and gives the neutral value', async (_name, call, neutral) => {
    await expect(call(bridgeWith(new FakeHost()))).resolves.toEqual(neutral);
  });

  it('installUpdateAndRelaunch rejects with the host error so the banner can show it', async () => {
    let channel = '';
    const host = new FakeHost().on('plugin:updater|download_and_install', (args) => {
      channel = `channel://${String(args['onEvent'])}`;
      throw 'Signatur ungültig';
    });
    await expect(bridgeWith(host).installUpdateAndRelaunch(update)).rejects.toBe('Signatur ungültig');
    expect(host.names()).not.toContain('plugin:process|restart');
    expect(channel).toMatch(/^channel:\/\/\d+$/);
    expect(host.listenerCount(channel)).toBe(0);
  });

  it('logs the openExternal failure text', async () => {
    const warn = vi.fn();
    await bridgeWith(new FakeHost(), { log: { info: vi.fn(), warn, error: vi.fn() } }).openExternal('https://orv.example');
    expect(warn).toHaveBeenCalledWith('openExternal: Link konnte nicht geöffnet werden (App-Version zu alt?)');
  });
});

describe('desktopBridge commands and argument keys', () => {
  it.each<[string, (b: DesktopBridge) => Promise<unknown>, string, Record<string, unknown>]>([
    ['setPresence', (b) => b.setPresence('busy'), 'set_presence', { state: 'busy' }],
    ['setPresence without state', (b) => b.setPresence(undefined), 'set_presence', { state: 'offline' }],
    ['openExternal relative', (b) => b.openExternal('../hilfe?x=1'), 'plugin:shell|open', { path: 'https://hub.orv.example/hilfe?x=1' }],
    ['openExternal unparsable', (b) => b.openExternal('http://[nope'), 'plugin:shell|open', { path: 'http://[nope' }],
    ['fetchSnapshot', (b) => b.fetchSnapshot('http://cam/a.jpg'), 'fetch_snapshot', { url: 'http://cam/a.jpg' }],
    ['startCameraStream', (b) => b.startCameraStream('http://cam/s'), 'start_camera_stream', { url: 'http://cam/s' }],
    ['stopCameraStream', (b) => b.stopCameraStream('s17'), 'stop_camera_stream', { streamId: 's17' }],
    ['openTelephonySettings', (b) => b.openTelephonySettings(), 'open_telephony_settings', {}],
    ['setStartup', (b) => b.setStartup(true, false), 'autostart_set', { enabled: true, minimized: false }],
    ['setDecorations', (b) => b.setDecorations(false), 'plugin:window|set_decorations', { value: false }],
    ['setAlwaysOnTop', (b) => b.setAlwaysOnTop(true), 'plugin:window|set_always_on_top', { value: true }],
    ['setSkipTaskbar', (b) => b.setSkipTaskbar(true), 'plugin:window|set_skip_taskbar', { value: true }],
    ['setResizable', (b) => b.setResizable(false), 'plugin:window|set_resizable', { value: false }],
    ['startDragging', (b) => b.startDragging(), 'plugin:window|start_dragging', {}],
    ['minimize', (b) => b.minimize(), 'plugin:window|minimize', {}],
    ['unminimize', (b) => b.unminimize(), 'plugin:window|unminimize', {}],
    ['toggleMaximize', (b) => b.toggleMaximize(), 'plugin:window|toggle_maximize', {}],
    ['show', (b) => b.show(), 'plugin:window|show', {}],
    ['setFocus', (b) => b.setFocus(), 'plugin:window|set_focus', {}],
    ['close', (b) => b.close(), 'plugin:window|close', {}],
    ['setWindowGeometry', (b) => b.setWindowGeometry({ x: 5, y: 6, w: 700, h: 500 }), 'plugin:window|set_size', { value: { type: 'Physical', width: 700, height: 500 } }],
  ])('%s', async (_name, call, cmd, args) => {
    const host = new FakeHost().on(cmd, () => null);
    await call(bridgeWith(host));
    expect(host.calls[0]).toEqual({ cmd, args });
  });

  it('returns what the host answers', async () => {
    const host = new FakeHost()
      .on('fetch_snapshot', () => 'data:image/jpeg;base64,AAAA')
      .on('start_camera_stream', () => 's1700000000000')
      .on('plugin:window|is_maximized', () => true)
      .on('open_telephony_settings', () => null);
    const b = bridgeWith(host);
    expect(await b.fetchSnapshot('http://cam/a.jpg')).toBe('data:image/jpeg;base64,AAAA');
    expect(await b.startCameraStream('http://cam/s')).toBe('s1700000000000');
    expect(await b.isMaximized()).toBe(true);
    expect(await b.openTelephonySettings()).toBe(true);
  });

  it('setWindowGeometry sets the physical size, then the physical position', async () => {
    const host = new FakeHost();
    const win = new FakeWindow(host);
    win.minW = win.minH = 0;
    expect(await bridgeWith(host).setWindowGeometry({ x: 30, y: 40, w: 700, h: 500 })).toBe(true);
    expect(host.names()).toEqual(['plugin:window|set_size', 'plugin:window|set_position']);
    expect(win.geometry).toEqual({ x: 30, y: 40, w: 700, h: 500 });
  });
});

describe('camera frames', () => {
  it('passes only string pictures of the own stream, until unsubscribed', async () => {
    const host = new FakeHost();
    const cb = vi.fn();
    const un = bridgeWith(host).onCameraFrame('s1', cb);
    await Promise.resolve();
    host.emit('camera-frame', { stream_id: 's2', data_url: 'data:image/jpeg;base64,B' });
    host.emit('camera-frame', { stream_id: 's1', data_url: 42 });
    host.emit('camera-frame', null);
    host.emit('camera-frame', { stream_id: 's1', data_url: 'data:image/jpeg;base64,A' });
    un();
    host.emit('camera-frame', { stream_id: 's1', data_url: 'data:image/jpeg;base64,C' });
    expect(cb.mock.calls).toEqual([['data:image/jpeg;base64,A']]);
    expect(host.listenerCount('camera-frame')).toBe(0);
  });

  it('releases a listener the host confirms only after the unsubscribe', async () => {
    const host = new FakeHost();
    host.holdListens = true;
    const cb = vi.fn();
    const un = bridgeWith(host).onCameraFrame('s1', cb);
    un();
    host.releaseListens();
    await Promise.resolve();
    await Promise.resolve();
    host.emit('camera-frame', { stream_id: 's1', data_url: 'data:,x' });
    expect(cb).not.toHaveBeenCalled();
    expect(host.listenerCount('camera-frame')).toBe(0);
  });

  it('gives a no-op unsubscribe when the host has no event channel', () => {
    const internalsOnly = detectHost({ __TAVRIN_INTERNALS__: { invoke: () => Promise.resolve(null) } })!;
    const b = createDesktopBridge({ host: internalsOnly, appVersion: null, isIOSNative: false, pageUrl: () => 'tavrin://app/', openWindow: vi.fn() });
    expect(() => b.onCameraFrame('s1', vi.fn())()).not.toThrow();
  });
});

describe('start with Windows', () => {
  it.each<[string, (h: FakeHost) => void, unknown]>([
    ['autostart_get answers', (h) => h.on('autostart_get', () => ({ enabled: true, minimized: true })), { enabled: true, minimized: true, canChooseMode: true }],
    ['older host: the plain switch', (h) => h.on('plugin:autostart|is_enabled', () => true), { enabled: true, minimized: false, canChooseMode: false }],
    ['autostart_get answers no object', (h) => h.on('autostart_get', () => null).on('plugin:autostart|is_enabled', () => false), { enabled: false, minimized: false, canChooseMode: false }],
    ['nothing answers', () => undefined, { enabled: false, minimized: false, canChooseMode: false }],
  ])('getStartup: %s', async (_name, setup, expected) => {
    const host = new FakeHost();
    setup(host);
    expect(await bridgeWith(host).getStartup()).toEqual(expected);
  });

  it.each<[string, boolean, (h: FakeHost) => void, boolean, string[]]>([
    ['autostart_set', true, (h) => h.on('autostart_set', () => null), true, ['autostart_set']],
    ['fallback enable', true, (h) => h.on('plugin:autostart|enable', () => null), true, ['autostart_set', 'plugin:autostart|enable']],
    ['fallback disable', false, (h) => h.on('plugin:autostart|disable', () => null), true, ['autostart_set', 'plugin:autostart|disable']],
    ['all refused', true, () => undefined, false, ['autostart_set', 'plugin:autostart|enable']],
  ])('setStartup: %s', async (_name, enabled, setup, result, names) => {
    const host = new FakeHost();
    setup(host);
    expect(await bridgeWith(host).setStartup(enabled, true)).toBe(result);
    expect(host.names()).toEqual(names);
  });
});

describe('window size and geometry', () => {
  it.each([
    // scale, window x, width (physical), requested logical size -> size, x after
    [1, 100, 1180, [440, 820], { x: 840, w: 440, h: 820 }],
    [1.5, 100, 1770, [440, 820], { x: 1210, w: 660, h: 1230 }],
    [1, 900, 440, [1180, 820], { x: 160, w: 1180, h: 820 }],
  ])('keeps the right and top edges at scale %s', async (scale, x, w, [lw, lh], expected) => {
    const host = new FakeHost();
    const win = new FakeWindow(host);
    Object.assign(win, { scale, x, w, h: Math.round(820 * scale) });
    expect(await bridgeWith(host).setWindowSize(lw!, lh!)).toBe(true);
    expect(host.argsOf('plugin:window|set_size')).toEqual([{ value: { type: 'Logical', width: lw, height: lh } }]);
    expect({ x: win.x, y: win.y, w: win.w, h: win.h }).toEqual({ ...expected, y: 50 });
  });

  it('reports the inner size in logical pixels and the outer geometry in physical ones', async () => {
    const host = new FakeHost();
    const win = new FakeWindow(host);
    Object.assign(win, { scale: 1.5, x: -10, y: 20, w: 1771, h: 1229 });
    const b = bridgeWith(host);
    expect(await b.getWindowSize()).toEqual({ width: 1181, height: 819 });
    expect(await b.getWindowGeometry()).toEqual({ x: -10, y: 20, w: 1771, h: 1229 });
  });
});

describe('bubble chrome', () => {
  it('enters: small, on top, off the taskbar, fixed, below the host minimum', async () => {
    const host = new FakeHost();
    const win = new FakeWindow(host);
    win.minimized = true;
    expect(await bridgeWith(host).enterBubble({ x: 1552, y: 868, w: 344, h: 188 })).toBe(true);
    expect(win).toMatchObject({ x: 1552, y: 868, w: 344, h: 188, alwaysOnTop: true, skipTaskbar: true, resizable: false, minimized: false });
    expect(host.names()[0]).toBe('plugin:window|unminimize');
    expect(host.names().at(-1)).toBe('plugin:window|set_focus');
  });

  it('enters without a geometry at the logical size given', async () => {
    const host = new FakeHost();
    const win = new FakeWindow(host);
    win.scale = 2;
    await bridgeWith(host).enterBubble(null, 344, 510);
    expect([win.w, win.h]).toEqual([688, 1020]);
  });

  it.each([
    ['exitBubble', false],
    ['exitBubbleToMinimized', true],
  ] as const)('%s restores the normal window chrome and minimum', async (member, minimized) => {
    const host = new FakeHost();
    const win = new FakeWindow(host);
    const b = bridgeWith(host);
    await b.enterBubble({ x: 1552, y: 868, w: 344, h: 188 });
    expect(await b[member]({ x: 100, y: 50, w: 1180, h: 820 })).toBe(true);
    expect(win).toMatchObject({ x: 100, y: 50, w: 1180, h: 820, alwaysOnTop: false, skipTaskbar: false, resizable: true, minimized, minW: 360, minH: 560 });
  });

  it('leaves to the view mode size when there is no normal geometry', async () => {
    const host = new FakeHost();
    const win = new FakeWindow(host);
    await bridgeWith(host).exitBubble(null, 440, 820);
    expect([win.w, win.h]).toEqual([440, 820]);
  });

  it('resetWindowChromeNonBubble: resizable, no decorations, not on top, in the taskbar', async () => {
    const host = new FakeHost();
    const win = new FakeWindow(host);
    Object.assign(win, { resizable: false, decorated: true, alwaysOnTop: true, skipTaskbar: true, minW: 0 });
    expect(await bridgeWith(host).resetWindowChromeNonBubble()).toBe(true);
    expect(win).toMatchObject({ resizable: true, decorated: false, alwaysOnTop: false, skipTaskbar: false, minW: 360 });
  });

  it('bringToFront: unminimises, shows, focuses, pulses always-on-top for 1200 ms', async () => {
    vi.useFakeTimers();
    const host = new FakeHost();
    const win = new FakeWindow(host);
    win.minimized = true;
    expect(await bridgeWith(host).bringToFront()).toBe(true);
    expect(host.names()).toEqual([
      'plugin:window|is_minimized',
      'plugin:window|unminimize',
      'plugin:window|show',
      'plugin:window|set_focus',
      'plugin:window|set_always_on_top',
      'plugin:window|request_user_attention',
    ]);
    expect(win.alwaysOnTop).toBe(true);
    await vi.advanceTimersByTimeAsync(1199);
    expect(win.alwaysOnTop).toBe(true);
    await vi.advanceTimersByTimeAsync(1);
    expect(win.alwaysOnTop).toBe(false);
  });
});

describe('update check and install', () => {
  it('checks through the updater with an options object and logs the result', async () => {
    const info = vi.fn();
    const host = new FakeHost().on('plugin:updater|check', () => update);
    expect(await bridgeWith(host, { log: { info, warn: vi.fn(), error: vi.fn() } }).checkForUpdate()).toEqual(update);
    expect(host.calls).toEqual([{ cmd: 'plugin:updater|check', args: {} }]);
    expect(info).toHaveBeenCalledWith('checkForUpdate: Ergebnis', update);
  });

  it('gives null and logs when the check fails', async () => {
    const warn = vi.fn();
    expect(await bridgeWith(new FakeHost(), { log: { info: vi.fn(), warn, error: vi.fn() } }).checkForUpdate()).toBeNull();
    expect(warn.mock.calls[0]?.[0]).toBe('checkForUpdate fehlgeschlagen');
  });

  it('listens on its channel before the download, reports progress, releases and restarts', async () => {
    const host = new FakeHost();
    host.on('plugin:updater|download_and_install', (args) => {
      const ch = `channel://${String(args['onEvent'])}`;
      expect(host.listenerCount(ch)).toBe(1);
      host.emit(ch, { event: 'Started', data: { contentLength: 1000 } });
      host.emit(ch, { event: 'Progress', data: { chunkLength: 400 } });
      host.emit(ch, { event: 'Progress', data: { chunkLength: 400 } });
      host.emit(ch, { event: 'Progress', data: { chunkLength: 400 } });
      host.emit(ch, { event: 'Finished' });
      return null;
    });
    host.on('plugin:resources|close', () => null).on('plugin:process|restart', () => null);
    const progress: (number | null)[] = [];
    await bridgeWith(host).installUpdateAndRelaunch(update, (f) => progress.push(f));
    expect(progress).toEqual([0, 0.4, 0.8, 1, 1]);
    const download = host.argsOf('plugin:updater|download_and_install')[0]!;
    expect(download).toEqual({ onEvent: expect.any(Number), rid: 7 });
    expect(host.names().slice(1)).toEqual(['plugin:resources|close', 'plugin:process|restart']);
    expect(host.argsOf('plugin:resources|close')).toEqual([{ rid: 7 }]);
    expect(host.listenerCount(`channel://${String(download['onEvent'])}`)).toBe(0);
  });

  it('reports an unknown fraction when the total is 0', async () => {
    const host = new FakeHost();
    host.on('plugin:updater|download_and_install', (args) => {
      const ch = `channel://${String(args['onEvent'])}`;
      host.emit(ch, { event: 'Started', data: { contentLength: 0 } });
      host.emit(ch, { event: 'Progress', data: { chunkLength: 10 } });
      return null;
    });
    host.on('plugin:resources|close', () => null).on('plugin:process|restart', () => null);
    const progress: (number | null)[] = [];
    await bridgeWith(host).installUpdateAndRelaunch(update, (f) => progress.push(f));
    expect(progress).toEqual([null, null]);
  });
});
