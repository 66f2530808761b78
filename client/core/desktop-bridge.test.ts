import { describe, expect, it, vi } from 'vitest';
import { createDesktopBridge, type BridgeEnvironment, type DesktopBridge } from './desktop-bridge';
import { FakeHost } from './testing/fake-host';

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
});

describe('desktopBridge with a host that refuses everything', () => {
  it.each(MEMBERS.filter(([n]) => n !== 'installUpdateAndRelaunch'))('%s swallows the error and gives the neutral value', async (_name, call, neutral) => {
    await expect(call(bridgeWith(new FakeHost()))).resolves.toEqual(neutral);
  });
});
