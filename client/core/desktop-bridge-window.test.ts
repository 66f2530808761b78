import { describe, expect, it } from 'vitest';
import { createWindowBridge, windowCommands, type WindowBridge } from './desktop-bridge-window';
import { FakeHost, FakeWindow } from './testing/fake-host';

const windowOf = (host: FakeHost): WindowBridge => createWindowBridge(windowCommands(host));

describe('window commands and argument keys', () => {
  it.each<[string, (b: WindowBridge) => Promise<unknown>, string, Record<string, unknown>]>([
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
    await call(windowOf(host));
    expect(host.calls[0]).toEqual({ cmd, args });
  });

  it('returns what the host answers', async () => {
    const host = new FakeHost().on('plugin:window|is_maximized', () => true);
    expect(await windowOf(host).isMaximized()).toBe(true);
  });

  it('setWindowGeometry sets the physical size, then the physical position', async () => {
    const host = new FakeHost();
    const win = new FakeWindow(host);
    win.minW = win.minH = 0;
    expect(await windowOf(host).setWindowGeometry({ x: 30, y: 40, w: 700, h: 500 })).toBe(true);
    expect(host.names()).toEqual(['plugin:window|set_size', 'plugin:window|set_position']);
    expect(win.geometry).toEqual({ x: 30, y: 40, w: 700, h: 500 });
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
    expect(await windowOf(host).setWindowSize(lw!, lh!)).toBe(true);
    expect(host.argsOf('plugin:window|set_size')).toEqual([{ value: { type: 'Logical', width: lw, height: lh } }]);
    expect({ x: win.x, y: win.y, w: win.w, h: win.h }).toEqual({ ...expected, y: 50 });
  });

  it('reports the inner size in logical pixels and the outer geometry in physical ones', async () => {
    const host = new FakeHost();
    const win = new FakeWindow(host);
    Object.assign(win, { scale: 1.5, x: -10, y: 20, w: 1771, h: 1229 });
    const b = windowOf(host);
    expect(await b.getWindowSize()).toEqual({ width: 1181, height: 819 });
    expect(await b.getWindowGeometry()).toEqual({ x: -10, y: 20, w: 1771, h: 1229 });
  });
});
