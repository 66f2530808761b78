// The host window through the bridge: size and place, window events and the
// plain window operations. Every operation reports failure as false (or null
// for queries); nothing the host refuses reaches the caller as an exception.
import type { Host, Unlisten } from './host';
import { invokeOk, noop, subscribe } from './desktop-bridge-host';
import { HOST_MIN_SIZE, logicalSize, rightAnchoredPosition, type Geometry, type Size } from './window-geometry';

export interface WindowBridge {
  setWindowSize(width: number, height: number): Promise<boolean>;
  getWindowSize(): Promise<Size | null>;
  getWindowGeometry(): Promise<Geometry | null>;
  setWindowGeometry(g: Geometry): Promise<boolean>;
  onWindowMoved(cb: (pos: { x: number; y: number }) => void): Unlisten;
  onWindowResized(cb: (size: Size) => void): Unlisten;
  setDecorations(on: boolean): Promise<boolean>;
  setAlwaysOnTop(on: boolean): Promise<boolean>;
  setSkipTaskbar(on: boolean): Promise<boolean>;
  setResizable(on: boolean): Promise<boolean>;
  startDragging(): Promise<boolean>;
  minimize(): Promise<boolean>;
  unminimize(): Promise<boolean>;
  toggleMaximize(): Promise<boolean>;
  isMaximized(): Promise<boolean>;
  isMinimized(): Promise<boolean>;
  show(): Promise<boolean>;
  setFocus(): Promise<boolean>;
  close(): Promise<boolean>;
}

/** The window commands of the host, shared by the window and bubble parts. */
export interface WindowCommands {
  readonly host: Host | null;
  /** A window command: true on success, false on any failure. */
  run(cmd: string, args?: Record<string, unknown>): Promise<boolean>;
  /** A window query: its answer, or null on any failure. */
  query(cmd: string): Promise<unknown>;
  /**
   * Window steps in order. A step the host refuses does not stop the rest: a
   * bubble that could not leave the taskbar should still be small and on top.
   */
  steps(...actions: (() => Promise<boolean>)[]): Promise<boolean>;
  /** The device pixel ratio the host reports, 1 when it reports none. */
  scale(): Promise<number>;
  /** Physical size, then physical position. */
  applyGeometry(g: Geometry): Promise<boolean>;
  /** The geometry when there is one, otherwise the logical size. */
  applyGeometryOrSize(g: Geometry | null | undefined, w: number, h: number): Promise<boolean>;
  /** The bubble is smaller than the host's minimum window size: lifted while it shows. */
  clearMinSize(): Promise<boolean>;
  restoreMinSize(): Promise<boolean>;
}

function num(v: unknown): number | null {
  return typeof v === 'number' && Number.isFinite(v) ? v : null;
}

function readSize(v: unknown): Size | null {
  if (!v || typeof v !== 'object') return null;
  const o = v as Record<string, unknown>;
  const width = num(o['width']);
  const height = num(o['height']);
  return width === null || height === null ? null : { width, height };
}

function readPoint(v: unknown): { x: number; y: number } | null {
  if (!v || typeof v !== 'object') return null;
  const o = v as Record<string, unknown>;
  const x = num(o['x']);
  const y = num(o['y']);
  return x === null || y === null ? null : { x, y };
}

const physicalSize = (w: number, h: number) => ({ value: { type: 'Physical', width: Math.round(w), height: Math.round(h) } });
const logicalSizeArg = (w: number, h: number) => ({ value: { type: 'Logical', width: w, height: h } });
const physicalPos = (x: number, y: number) => ({ value: { type: 'Physical', x: Math.round(x), y: Math.round(y) } });

export function windowCommands(host: Host | null): WindowCommands {
  const run = (cmd: string, args: Record<string, unknown> = {}) => invokeOk(host, `plugin:window|${cmd}`, args);
  const query = async (cmd: string): Promise<unknown> => {
    if (!host) return null;
    try {
      return await host.invoke(`plugin:window|${cmd}`, {});
    } catch {
      return null;
    }
  };
  const steps = async (...actions: (() => Promise<boolean>)[]): Promise<boolean> => {
    if (!host) return false;
    let ok = true;
    for (const action of actions) {
      if (!(await action())) ok = false;
    }
    return ok;
  };
  const applyGeometry = (g: Geometry) => steps(
    () => run('set_size', physicalSize(g.w, g.h)),
    () => run('set_position', physicalPos(g.x, g.y)),
  );
  return {
    host,
    run,
    query,
    steps,
    async scale() {
      const s = num(await query('scale_factor'));
      return s && s > 0 ? s : 1;
    },
    applyGeometry,
    applyGeometryOrSize: (g, w, h) => (g ? applyGeometry(g) : run('set_size', logicalSizeArg(w, h))),
    clearMinSize: () => run('set_min_size', { value: null }),
    restoreMinSize: () => run('set_min_size', logicalSizeArg(HOST_MIN_SIZE.width, HOST_MIN_SIZE.height)),
  };
}

export function createWindowBridge(cmds: WindowCommands): WindowBridge {
  const { host, run, query } = cmds;
  const flag = (cmd: string) => (on: boolean) => run(cmd, { value: Boolean(on) });
  return {
    async setWindowSize(width, height) {
      if (!host) return false;
      const [pos, outer, inner, d] = await Promise.all([
        query('outer_position').then(readPoint),
        query('outer_size').then(readSize),
        query('inner_size').then(readSize),
        cmds.scale(),
      ]);
      if (!(await run('set_size', logicalSizeArg(width, height)))) return false;
      if (!pos || !outer || !inner) return true; // sized; the place could not be kept
      const next = rightAnchoredPosition(pos, outer, inner, { width, height }, d);
      if (next.x === pos.x && next.y === pos.y) return true;
      return run('set_position', physicalPos(next.x, next.y));
    },

    async getWindowSize() {
      if (!host) return null;
      const size = readSize(await query('inner_size'));
      if (!size) return null;
      return logicalSize(size, await cmds.scale());
    },

    async getWindowGeometry() {
      if (!host) return null;
      const [pos, size] = await Promise.all([query('outer_position').then(readPoint), query('outer_size').then(readSize)]);
      if (!pos || !size) return null;
      return { x: pos.x, y: pos.y, w: size.width, h: size.height };
    },

    setWindowGeometry(g) {
      if (!host || !g) return Promise.resolve(false);
      return cmds.applyGeometry(g);
    },

    onWindowMoved(cb) {
      if (!host) return noop;
      return subscribe(host, 'window://moved', (e) => {
        const p = readPoint(e.payload);
        if (p) cb(p);
      });
    },

    onWindowResized(cb) {
      if (!host) return noop;
      return subscribe(host, 'window://resized', (e) => {
        const s = readSize(e.payload);
        if (s) cb(s);
      });
    },

    setDecorations: flag('set_decorations'),
    setAlwaysOnTop: flag('set_always_on_top'),
    setSkipTaskbar: flag('set_skip_taskbar'),
    setResizable: flag('set_resizable'),
    startDragging: () => run('start_dragging'),
    minimize: () => run('minimize'),
    unminimize: () => run('unminimize'),
    toggleMaximize: () => run('toggle_maximize'),
    isMaximized: async () => (await query('is_maximized')) === true,
    isMinimized: async () => (await query('is_minimized')) === true,
    show: () => run('show'),
    setFocus: () => run('set_focus'),
    close: () => run('close'),
  };
}
