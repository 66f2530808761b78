// The desktop host's script interface as the page sees it. The host injects
// it into the main frame of its allowed origins only; everything else in the
// client reaches the host through `desktopBridge`, never through these globals.

export type Unlisten = () => void;

export interface HostEvent<T = unknown> {
  event: string;
  payload: T;
}

/** The low-level transport both globals offer. */
export interface HostInvoke {
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
}

/** The public interface (`window.__TAVRIN__`). */
export interface HostApi extends HostInvoke {
  listen<T = unknown>(event: string, cb: (e: HostEvent<T>) => void): Promise<Unlisten>;
  emit?(event: string, payload?: unknown): Promise<unknown>;
}

export interface HostGlobals {
  __TAVRIN__?: HostApi;
  __TAVRIN_INTERNALS__?: HostInvoke;
}

/** What the bridge needs of the host; null outside the desktop host. */
export interface Host {
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  /** Rejects when the host offers no event channel (only the internals global). */
  listen<T = unknown>(event: string, cb: (e: HostEvent<T>) => void): Promise<Unlisten>;
}

function isFn(v: unknown): v is (...a: never[]) => unknown {
  return typeof v === 'function';
}

/**
 * The desktop host is present when either of its two globals exists. The
 * internals global alone still carries commands; events then cannot arrive.
 */
export function detectHost(globals: HostGlobals): Host | null {
  const api = globals.__TAVRIN__;
  const internals = globals.__TAVRIN_INTERNALS__;
  if (!api && !internals) return null;
  const invoker = api && isFn(api.invoke) ? api : internals && isFn(internals.invoke) ? internals : null;
  return {
    invoke(cmd, args) {
      if (!invoker) return Promise.reject(new Error('host offers no invoke'));
      try {
        return Promise.resolve(invoker.invoke(cmd, args ?? {}));
      } catch (e) {
        return Promise.reject(e);
      }
    },
    listen(event, cb) {
      if (!api || !isFn(api.listen)) return Promise.reject(new Error('host offers no events'));
      try {
        return Promise.resolve(api.listen(event, cb));
      } catch (e) {
        return Promise.reject(e);
      }
    },
  };
}

/** Host version from the page address (`?v=`); only meaningful with the host. */
export function versionFromSearch(search: string): string | null {
  const v = new URLSearchParams(search).get('v');
  return v ? v : null;
}
