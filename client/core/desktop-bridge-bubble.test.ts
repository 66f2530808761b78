import { afterEach, describe, expect, it, vi } from 'vitest';
import { createBubbleBridge, type BubbleBridge } from './desktop-bridge-bubble';
import { windowCommands } from './desktop-bridge-window';
import { FakeHost, FakeWindow } from './testing/fake-host';

const bubbleOf = (host: FakeHost): BubbleBridge => createBubbleBridge(windowCommands(host));

afterEach(() => {
  vi.useRealTimers();
});

describe('bubble chrome', () => {
  it('enters: small, on top, off the taskbar, fixed, below the host minimum', async () => {
    const host = new FakeHost();
    const win = new FakeWindow(host);
    win.minimized = true;
    expect(await bubbleOf(host).enterBubble({ x: 1552, y: 868, w: 344, h: 188 })).toBe(true);
    expect(win).toMatchObject({ x: 1552, y: 868, w: 344, h: 188, alwaysOnTop: true, skipTaskbar: true, resizable: false, minimized: false });
    expect(host.names()[0]).toBe('plugin:window|unminimize');
    expect(host.names().at(-1)).toBe('plugin:window|set_focus');
  });

  it('enters without a geometry at the logical size given', async () => {
    const host = new FakeHost();
    const win = new FakeWindow(host);
    win.scale = 2;
    await bubbleOf(host).enterBubble(null, 344, 510);
    expect([win.w, win.h]).toEqual([688, 1020]);
  });

  it.each([
    ['exitBubble', false],
    ['exitBubbleToMinimized', true],
  ] as const)('%s restores the normal window chrome and minimum', async (member, minimized) => {
    const host = new FakeHost();
    const win = new FakeWindow(host);
    const b = bubbleOf(host);
    await b.enterBubble({ x: 1552, y: 868, w: 344, h: 188 });
    expect(await b[member]({ x: 100, y: 50, w: 1180, h: 820 })).toBe(true);
    expect(win).toMatchObject({ x: 100, y: 50, w: 1180, h: 820, alwaysOnTop: false, skipTaskbar: false, resizable: true, minimized, minW: 360, minH: 560 });
  });

  it('leaves to the view mode size when there is no normal geometry', async () => {
    const host = new FakeHost();
    const win = new FakeWindow(host);
    await bubbleOf(host).exitBubble(null, 440, 820);
    expect([win.w, win.h]).toEqual([440, 820]);
  });

  it('resetWindowChromeNonBubble: resizable, no decorations, not on top, in the taskbar', async () => {
    const host = new FakeHost();
    const win = new FakeWindow(host);
    Object.assign(win, { resizable: false, decorated: true, alwaysOnTop: true, skipTaskbar: true, minW: 0 });
    expect(await bubbleOf(host).resetWindowChromeNonBubble()).toBe(true);
    expect(win).toMatchObject({ resizable: true, decorated: false, alwaysOnTop: false, skipTaskbar: false, minW: 360 });
  });

  it('bringToFront: unminimises, shows, focuses, pulses always-on-top for 1200 ms', async () => {
    vi.useFakeTimers();
    const host = new FakeHost();
    const win = new FakeWindow(host);
    win.minimized = true;
    expect(await bubbleOf(host).bringToFront()).toBe(true);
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
