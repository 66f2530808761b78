// The one object through which the client reaches the desktop host. Outside
// the host every member resolves to a neutral value and does nothing else;
// inside it, host failures are swallowed: callers never see an exception.
import type { Host, HostEvent, Unlisten } from './host';
import type * as Updater from './updater';
import type { ProgressCallback, UpdateDescriptor } from './updater';
import { HOST_MIN_SIZE, logicalSize, rightAnchoredPosition, type Geometry, type Size } from './window-geometry';

export type { UpdateDescriptor, ProgressCallback } from './updater';

export interface StartupState {
  enabled: boolean;
  minimized: boolean;
  canChooseMode: boolean;
}

export interface DesktopBridge {
  readonly isDesktop: boolean;
  readonly appVersion: string | null;
  readonly isIOSNative: boolean;
  setPresence(state?: string | null): Promise<void>;
  openExternal(url: string): Promise<void>;
  checkForUpdate(): Promise<UpdateDescriptor | null>;
  installUpdateAndRelaunch(update: UpdateDescriptor, onProgress?: ProgressCallback): Promise<void>;
  releaseUpdate(update: UpdateDescriptor): Promise<void>;
  fetchSnapshot(url: string): Promise<string | null>;
  startCameraStream(url: string): Promise<string | null>;
  stopCameraStream(id: string): Promise<void>;
  onCameraFrame(id: string, cb: (dataUrl: string) => void): Unlisten;
  getStartup(): Promise<StartupState>;
  setStartup(enabled: boolean, minimized: boolean): Promise<boolean>;
  openTelephonySettings(): Promise<boolean>;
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
  bringToFront(): Promise<boolean>;
  enterBubble(geometry?: Geometry | null, w?: number, h?: number): Promise<boolean>;
  exitBubble(geometry?: Geometry | null, w?: number, h?: number): Promise<boolean>;
  exitBubbleToMinimized(geometry?: Geometry | null, w?: number, h?: number): Promise<boolean>;
  resetWindowChromeNonBubble(): Promise<boolean>;
}

export interface BridgeEnvironment {
  host: Host | null;
  appVersion: string | null;
  isIOSNative: boolean;
  /** The page address, against which relative links are resolved. */
  pageUrl: () => string;
  /** Opens a new browsing context (the browser's window.open). */
  openWindow: (url: string, target: string, features: string) => unknown;
  log?: Pick<Console, 'info' | 'warn' | 'error'>;
  /** Loads the updater code; a seam for tests. */
  loadUpdater?: () => Promise<typeof Updater>;
}

const FRONT_PULSE_MS = 1200;
// Schemes the host's shell opening accepts; the browser path keeps to the same.
const EXTERNAL_SCHEMES = new Set(['http:', 'https:', 'mailto:', 'tel:']);

type Unlistener = () => void;

function noop(): void {
  /* neutral */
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

/**
 * Subscribes to a host event and hands back a synchronous unsubscribe. An
 * unsubscribe that comes before the host confirmed the listener releases it
 * as soon as the confirmation arrives.
 */
function subscribe<T>(host: Host, event: string, cb: (e: HostEvent<T>) => void): Unlistener {
  let released = false;
  let unlisten: Unlisten | null = null;
  host.listen<T>(event, (e) => {
    if (!released) cb(e);
  }).then(
    (u) => {
      if (released) safeCall(u);
      else unlisten = u;
    },
    noop,
  );
  return () => {
    if (released) return;
    released = true;
    if (unlisten) safeCall(unlisten);
  };
}

function safeCall(fn: () => void): void {
  try {
    fn();
  } catch {
    /* releasing is best effort */
  }
}

export function createDesktopBridge(env: BridgeEnvironment): DesktopBridge {
  const { host } = env;
  const log = env.log ?? console;
  const loadUpdater = env.loadUpdater ?? (() => import('./updater'));
  const isDesktop = host !== null;

  // A window command that reports success as true and any failure as false.
  const op = async (cmd: string, args: Record<string, unknown> = {}): Promise<boolean> => {
    if (!host) return false;
    try {
      await host.invoke(`plugin:window|${cmd}`, args);
      return true;
    } catch {
      return false;
    }
  };
  const query = async (cmd: string): Promise<unknown> => {
    if (!host) return null;
    try {
      return await host.invoke(`plugin:window|${cmd}`, {});
    } catch {
      return null;
    }
  };
  const flag = (cmd: string) => (on: boolean) => op(cmd, { value: Boolean(on) });
  const physicalSize = (w: number, h: number) => ({ value: { type: 'Physical', width: Math.round(w), height: Math.round(h) } });
  const logicalSizeArg = (w: number, h: number) => ({ value: { type: 'Logical', width: w, height: h } });
  const physicalPos = (x: number, y: number) => ({ value: { type: 'Physical', x: Math.round(x), y: Math.round(y) } });

  // Window steps in order. A step the host refuses does not stop the rest: a
  // bubble that could not leave the taskbar should still be small and on top.
  const steps = async (...actions: (() => Promise<boolean>)[]): Promise<boolean> => {
    if (!host) return false;
    let ok = true;
    for (const action of actions) {
      if (!(await action())) ok = false;
    }
    return ok;
  };

  const scale = async (): Promise<number> => {
    const s = num(await query('scale_factor'));
    return s && s > 0 ? s : 1;
  };

  const applyGeometry = (g: Geometry) => steps(
    () => op('set_size', physicalSize(g.w, g.h)),
    () => op('set_position', physicalPos(g.x, g.y)),
  );

  const applyGeometryOrSize = (g: Geometry | null | undefined, w: number, h: number) =>
    g ? applyGeometry(g) : op('set_size', logicalSizeArg(w, h));

  // The bubble is smaller than the host's minimum window size: lifted while
  // the bubble shows, restored when it goes.
  const clearMinSize = () => op('set_min_size', { value: null });
  const restoreMinSize = () => op('set_min_size', logicalSizeArg(HOST_MIN_SIZE.width, HOST_MIN_SIZE.height));

  const bridge: DesktopBridge = {
    isDesktop,
    appVersion: isDesktop ? env.appVersion : null,
    isIOSNative: env.isIOSNative,

    async setPresence(state) {
      if (!host) return;
      await host.invoke('set_presence', { state: state || 'offline' }).catch(noop);
    },

    async openExternal(url) {
      if (!url) return;
      let target = url;
      try {
        target = new URL(url, env.pageUrl()).href;
      } catch {
        /* an unparsable address goes on unchanged */
      }
      if (host) {
        try {
          await host.invoke('plugin:shell|open', { path: target });
        } catch {
          log.warn('openExternal: Link konnte nicht geöffnet werden (App-Version zu alt?)');
        }
        return;
      }
      let scheme: string | null = null;
      try {
        scheme = new URL(target).protocol;
      } catch {
        scheme = null;
      }
      // A javascript: or data: address would run in a window this page created.
      if (!scheme || !EXTERNAL_SCHEMES.has(scheme)) return;
      try {
        env.openWindow(target, '_blank', 'noopener');
      } catch {
        /* a blocked pop-up is not an error of the caller */
      }
    },

    async checkForUpdate() {
      log.info(`checkForUpdate: Prüfung gestartet (Desktop: ${isDesktop})`);
      if (!host) return null;
      try {
        const updater = await loadUpdater();
        const result = await updater.checkForUpdate(host);
        log.info('checkForUpdate: Ergebnis', result);
        return result;
      } catch (e) {
        log.warn('checkForUpdate fehlgeschlagen', e);
        return null;
      }
    },

    async installUpdateAndRelaunch(update, onProgress) {
      if (!host) return;
      const updater = await loadUpdater();
      await updater.installUpdateAndRelaunch(host, update, onProgress);
    },

    async releaseUpdate(update) {
      if (!host) return;
      const updater = await loadUpdater().catch(() => null);
      if (updater) await updater.releaseUpdate(host, update);
    },

    async fetchSnapshot(url) {
      if (!host) return null;
      try {
        const r = await host.invoke('fetch_snapshot', { url });
        return typeof r === 'string' ? r : null;
      } catch {
        return null;
      }
    },

    async startCameraStream(url) {
      if (!host) return null;
      try {
        const id = await host.invoke('start_camera_stream', { url });
        return typeof id === 'string' && id ? id : null;
      } catch {
        return null;
      }
    },

    async stopCameraStream(id) {
      if (!host) return;
      await host.invoke('stop_camera_stream', { streamId: id }).catch(noop);
    },

    onCameraFrame(id, cb) {
      if (!host) return noop;
      return subscribe<unknown>(host, 'camera-frame', (e) => {
        const p = e.payload as { stream_id?: unknown; data_url?: unknown } | null;
        if (p && p.stream_id === id && typeof p.data_url === 'string') cb(p.data_url);
      });
    },

    async getStartup() {
      const none = { enabled: false, minimized: false, canChooseMode: false };
      if (!host) return none;
      try {
        const r = await host.invoke('autostart_get', {});
        if (r && typeof r === 'object') {
          const o = r as Record<string, unknown>;
          return { enabled: o['enabled'] === true, minimized: o['minimized'] === true, canChooseMode: true };
        }
      } catch {
        /* an older host: try the plain switch */
      }
      try {
        const enabled = await host.invoke('plugin:autostart|is_enabled', {});
        return { enabled: enabled === true, minimized: false, canChooseMode: false };
      } catch {
        return none;
      }
    },

    async setStartup(enabled, minimized) {
      if (!host) return false;
      try {
        await host.invoke('autostart_set', { enabled: Boolean(enabled), minimized: Boolean(minimized) });
        return true;
      } catch {
        /* an older host: the plain switch */
      }
      try {
        await host.invoke(enabled ? 'plugin:autostart|enable' : 'plugin:autostart|disable', {});
        return true;
      } catch {
        return false;
      }
    },

    async openTelephonySettings() {
      if (!host) return false;
      try {
        await host.invoke('open_telephony_settings', {});
        return true;
      } catch {
        return false;
      }
    },

    async setWindowSize(width, height) {
      if (!host) return false;
      const [pos, outer, inner, d] = await Promise.all([
        query('outer_position').then(readPoint),
        query('outer_size').then(readSize),
        query('inner_size').then(readSize),
        scale(),
      ]);
      if (!(await op('set_size', logicalSizeArg(width, height)))) return false;
      if (!pos || !outer || !inner) return true; // sized; the place could not be kept
      const next = rightAnchoredPosition(pos, outer, inner, { width, height }, d);
      if (next.x === pos.x && next.y === pos.y) return true;
      return op('set_position', physicalPos(next.x, next.y));
    },

    async getWindowSize() {
      if (!host) return null;
      const size = readSize(await query('inner_size'));
      if (!size) return null;
      return logicalSize(size, await scale());
    },

    async getWindowGeometry() {
      if (!host) return null;
      const [pos, size] = await Promise.all([query('outer_position').then(readPoint), query('outer_size').then(readSize)]);
      if (!pos || !size) return null;
      return { x: pos.x, y: pos.y, w: size.width, h: size.height };
    },

    setWindowGeometry(g) {
      if (!host || !g) return Promise.resolve(false);
      return applyGeometry(g);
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
    startDragging: () => op('start_dragging'),
    minimize: () => op('minimize'),
    unminimize: () => op('unminimize'),
    toggleMaximize: () => op('toggle_maximize'),
    isMaximized: async () => (await query('is_maximized')) === true,
    isMinimized: async () => (await query('is_minimized')) === true,
    show: () => op('show'),
    setFocus: () => op('set_focus'),
    close: () => op('close'),

    async bringToFront() {
      if (!host) return false;
      if (await bridge.isMinimized()) await op('unminimize');
      const ok = await steps(() => op('show'), () => op('set_focus'));
      if (await op('set_always_on_top', { value: true })) {
        setTimeout(() => void op('set_always_on_top', { value: false }), FRONT_PULSE_MS);
      }
      // Hosts that do not grant the attention request refuse it; the window is in front anyway.
      await host.invoke('plugin:window|request_user_attention', { value: 'Critical' }).catch(noop);
      return ok;
    },

    enterBubble(g, w = 344, h = 188) {
      return steps(
        () => op('unminimize'),
        () => op('show'),
        () => op('set_resizable', { value: true }),
        clearMinSize,
        () => applyGeometryOrSize(g, w, h),
        () => op('set_always_on_top', { value: true }),
        () => op('set_skip_taskbar', { value: true }),
        () => op('set_resizable', { value: false }),
        () => op('set_focus'),
      );
    },

    exitBubble(g, w = 1180, h = 820) {
      return steps(
        () => op('set_resizable', { value: true }),
        restoreMinSize,
        () => op('set_skip_taskbar', { value: false }),
        () => op('set_always_on_top', { value: false }),
        () => applyGeometryOrSize(g, w, h),
      );
    },

    exitBubbleToMinimized(g, w = 1180, h = 820) {
      return steps(
        () => op('set_resizable', { value: true }),
        restoreMinSize,
        () => applyGeometryOrSize(g, w, h),
        () => op('set_skip_taskbar', { value: false }),
        () => op('set_always_on_top', { value: false }),
        () => op('minimize'),
      );
    },

    resetWindowChromeNonBubble() {
      return steps(
        () => op('set_resizable', { value: true }),
        restoreMinSize,
        () => op('set_decorations', { value: false }),
        () => op('set_always_on_top', { value: false }),
        () => op('set_skip_taskbar', { value: false }),
      );
    },
  };
  return bridge;
}
