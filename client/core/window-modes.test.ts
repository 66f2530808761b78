import { describe, expect, it, vi } from 'vitest';
import { createDesktopBridge } from './desktop-bridge';
import { KEYS } from './shell-settings';
import { FakeHost, FakeWindow } from './testing/fake-host';
import { initialViewMode, NO_CALLS, WindowModes, type CallSummary } from './window-modes';

const RINGING: CallSummary = { ringing: true, incoming: true, active: false, any: true };
const ACTIVE: CallSummary = { ringing: false, incoming: false, active: true, any: true };

function setup({ hidden = false, d = 1, host = new FakeHost() as FakeHost | null } = {}) {
  const win = host ? new FakeWindow(host) : null;
  if (win) win.scale = d;
  const info = vi.fn();
  const bridge = createDesktopBridge({ host, appVersion: '0.1.5', isIOSNative: false, pageUrl: () => 'tavrin://app/', openWindow: vi.fn() });
  const modes = new WindowModes({
    bridge,
    screenArea: () => ({ left: 0, top: 0, width: 1920, height: 1040 }),
    devicePixelRatio: () => d,
    isPageHidden: () => hidden,
    innerWidth: () => 1180,
    coarsePointer: () => false,
    isCompanion: false,
    log: { info },
  });
  // Events of the window queue further work: wait until nothing is left.
  const settle = async () => {
    for (let i = 0; i < 5; i++) {
      await new Promise((r) => setTimeout(r, 0));
      await modes.whenIdle();
    }
  };
  return { host: host!, win: win!, modes, info, settle };
}

describe('view mode at start', () => {
  it.each([
    ['stored value wins', 'full', { isCompanion: true, coarsePointer: true, width: 300 }, 'full'],
    ['companion app', null, { isCompanion: true, coarsePointer: false, width: 1400 }, 'mobile'],
    ['coarse pointer, narrow', null, { isCompanion: false, coarsePointer: true, width: 639 }, 'mobile'],
    ['coarse pointer, 640 wide', null, { isCompanion: false, coarsePointer: true, width: 640 }, 'compact'],
    ['fine pointer, narrow', null, { isCompanion: false, coarsePointer: false, width: 500 }, 'compact'],
    ['899 wide', null, { isCompanion: false, coarsePointer: false, width: 899 }, 'compact'],
    ['900 wide', null, { isCompanion: false, coarsePointer: false, width: 900 }, 'full'],
  ] as const)('%s', (_name, stored, c, expected) => {
    expect(initialViewMode(stored, c)).toBe(expected);
  });
});

describe('normal window', () => {
  it('starts at the view mode size with the normal chrome and remembers its place', async () => {
    localStorage.setItem(KEYS.viewMode, 'compact');
    const { win, modes, settle } = setup();
    Object.assign(win, { alwaysOnTop: true, skipTaskbar: true });
    modes.start();
    await settle();
    expect(win).toMatchObject({ x: 840, y: 50, w: 440, h: 820, alwaysOnTop: false, skipTaskbar: false });
    expect(JSON.parse(localStorage.getItem(KEYS.normalGeo)!)).toEqual({ x: 840, y: 50, w: 440, h: 820 });
    await modes.setViewMode('full');
    await settle();
    expect([win.x, win.w, localStorage.getItem(KEYS.viewMode)]).toEqual([100, 1180, 'full']);
  });

  it('stops following the window on teardown', async () => {
    const { host, modes, settle } = setup();
    const stop = modes.start();
    await settle();
    expect(host.listenerCount('window://moved') + host.listenerCount('window://resized')).toBe(2);
    stop();
    expect(host.listenerCount('window://moved') + host.listenerCount('window://resized')).toBe(0);
  });

  it('does nothing to a window without the host', async () => {
    const { modes, settle } = setup({ host: null });
    modes.start();
    await modes.callsChanged(RINGING);
    expect(await modes.openBubble()).toBe(false);
    await settle();
    expect(modes.state.get().mode).toBe('normal');
  });
});

describe('bubble', () => {
  it('a call ringing while minimised opens the bubble; unanswered, the window goes back and minimises', async () => {
    const { win, modes, info, settle } = setup();
    modes.start();
    await settle();
    win.minimized = true;
    await modes.callsChanged(RINGING);
    await settle();
    expect(info).toHaveBeenCalledWith('[Bubble] Prüfung (call-state-changed): ringing=true, minimized=true, hidden=false');
    expect(modes.state.get()).toMatchObject({ mode: 'bubble', automatic: true, content: 'normal' });
    expect(win).toMatchObject({ x: 1552, y: 828, w: 344, h: 188, alwaysOnTop: true, skipTaskbar: true, resizable: false, minimized: false });
    await modes.callsChanged(NO_CALLS);
    await settle();
    expect(modes.state.get().mode).toBe('normal');
    expect(win).toMatchObject({ x: 100, y: 50, w: 1180, h: 820, minimized: true, alwaysOnTop: false, skipTaskbar: false, resizable: true });
  });

  it('opens when the page is hidden, at d=1.5 in the scaled default place', async () => {
    const { win, modes, settle } = setup({ hidden: true, d: 1.5 });
    await modes.callsChanged(RINGING);
    await settle();
    expect(win.geometry).toEqual({ x: 2328, y: 1242, w: 516, h: 282 });
  });

  it('a call ringing at a visible window brings it to the front once, without a bubble', async () => {
    const { host, modes, settle } = setup();
    await modes.callsChanged(RINGING);
    await modes.callsChanged({ ...RINGING, any: true });
    await settle();
    expect(host.names().filter((n) => n === 'plugin:window|request_user_attention')).toHaveLength(1);
    expect(modes.state.get().mode).toBe('normal');
    await modes.callsChanged(NO_CALLS);
    await modes.callsChanged(RINGING);
    await settle();
    expect(host.names().filter((n) => n === 'plugin:window|request_user_attention')).toHaveLength(2);
  });

  it('a bubble-sized stored normal place is ignored: leaving only sets the mode size', async () => {
    localStorage.setItem(KEYS.normalGeo, JSON.stringify({ x: 10, y: 10, w: 344, h: 188 }));
    const { host, win, modes, settle } = setup();
    await modes.openBubble();
    await settle();
    host.calls.length = 0;
    await modes.leaveBubble();
    await settle();
    expect(host.argsOf('plugin:window|set_size')).toEqual([{ value: { type: 'Logical', width: 1180, height: 820 } }]);
    expect(host.argsOf('plugin:window|set_position')).toEqual([]);
    expect([win.w, win.h, win.minimized]).toEqual([1180, 820, false]);
  });

  it('grows for the camera picture near the bottom edge and goes back to its place', async () => {
    const { win, modes, settle } = setup();
    await modes.openBubble();
    await modes.setBubbleContent('video');
    expect(win.geometry).toEqual({ x: 1492, y: 472, w: 420, h: 560 });
    await modes.setBubbleContent('tall');
    expect(win.geometry).toEqual({ x: 1492, y: 472, w: 344, h: 510 });
    await modes.setBubbleContent('normal');
    await settle();
    expect(win.geometry).toEqual({ x: 1552, y: 828, w: 344, h: 188 });
    expect(modes.state.get().content).toBe('normal');
  });

  it('remembers where the user put the plain bubble, not the grown one', async () => {
    const { host, win, modes, settle } = setup();
    modes.start();
    await modes.openBubble();
    await settle();
    win.x = 700;
    win.y = 300;
    host.emit('window://moved', { x: 700, y: 300 });
    await settle();
    expect(JSON.parse(localStorage.getItem(KEYS.bubbleGeo)!)).toEqual({ x: 700, y: 300, w: 344, h: 188 });
    await modes.setBubbleContent('tall');
    win.x = 20;
    host.emit('window://moved', { x: 20, y: 300 });
    await settle();
    expect(JSON.parse(localStorage.getItem(KEYS.bubbleGeo)!)).toEqual({ x: 700, y: 300, w: 344, h: 188 });
    // and the normal place was not overwritten by the bubble
    expect(JSON.parse(localStorage.getItem(KEYS.normalGeo)!)).toEqual({ x: 100, y: 50, w: 1180, h: 820 });
  });

  it('answering from the page leaves an automatic bubble to the normal, not minimised window', async () => {
    const { win, modes, settle } = setup();
    win.minimized = true;
    await modes.callsChanged(RINGING);
    await settle();
    await modes.answeredFromUi();
    await settle();
    expect(modes.state.get()).toMatchObject({ mode: 'normal', automatic: false });
    expect(win.minimized).toBe(false);
  });

  it('stays open while a call is active, and to the taskbar keeps the mode', async () => {
    const { win, modes, settle } = setup();
    await modes.openBubble();
    await modes.callsChanged(ACTIVE);
    await modes.toTaskbar();
    await settle();
    expect(modes.state.get().mode).toBe('bubble');
    expect([win.minimized, win.skipTaskbar]).toEqual([true, false]);
  });
});
