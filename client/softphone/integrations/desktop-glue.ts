// Connects the desktop host to the call API: dial links waiting in the host,
// the headset's hook and mute buttons, and the headset's ring and off-hook
// indicators. It starts with the page, long before anyone signs in, and
// finds the call API by polling, because the API only appears at sign-in.
// While nobody is signed in the glue leaves a dial link in the host instead
// of taking it: taken, it would be lost; left there, the first tick after the
// next sign-in dials it, as long as the host still keeps it.
import type { Host, HostEvent, Unlisten } from '../../core/host';

export const GLUE_TICK_MS = 2000;

export type HeadsetState = 'ring' | 'offhook' | 'idle';

const EVENTS = ['dial-request', 'headset-hook', 'headset-mute', 'headset-connected'] as const;

/** "ring" while a call rings (also one waiting during a conversation), "offhook" in a call. */
export function headsetStateOf(state: unknown): HeadsetState {
  return state === 'incoming' ? 'ring' : state === 'active' ? 'offhook' : 'idle';
}

/** What the glue uses of `window.tavrin`; everything may be missing. */
interface CallApiView {
  sipAccept?: unknown;
  sipHangup?: unknown;
  sipMute?: unknown;
  dial?: unknown;
  onCallState?: unknown;
  getCallState?: unknown;
}

export interface DesktopGlueOptions {
  host: Host;
  win: { tavrin?: unknown };
  /**
   * Whether the call API acts now. While it is inert (signed out) a pending
   * dial is left in the host, so that it is dialled after the next sign-in
   * instead of being taken and dropped. By default: `dial` exists and
   * `getCallState()` does not give the signed-out record (sessionState null).
   */
  isLive?: () => boolean;
  setInterval?: (fn: () => void, ms: number) => unknown;
  clearInterval?: (id: unknown) => void;
}

function apiOf(win: { tavrin?: unknown }): CallApiView | null {
  const t = win.tavrin;
  return t && (typeof t === 'object' || typeof t === 'function') ? (t as CallApiView) : null;
}

/** Calls a member of the API if it is a function; nothing it does reaches the host glue. */
function invokeMember(api: CallApiView | null, name: keyof CallApiView, ...args: unknown[]): unknown {
  const fn = api?.[name];
  if (typeof fn !== 'function') return undefined;
  try {
    const r: unknown = (fn as (...a: unknown[]) => unknown).apply(api, args);
    if (r && typeof (r as PromiseLike<unknown>).then === 'function') (r as PromiseLike<unknown>).then(undefined, () => undefined);
    return r;
  } catch {
    return undefined;
  }
}

function stateOf(api: CallApiView | null): { state?: unknown; sessionState?: unknown } | null {
  if (!api || typeof api.getCallState !== 'function') return null;
  const r = invokeMember(api, 'getCallState');
  return r && typeof r === 'object' ? (r as { state?: unknown; sessionState?: unknown }) : null;
}

function defaultIsLive(win: { tavrin?: unknown }): boolean {
  const api = apiOf(win);
  if (!api || typeof api.dial !== 'function') return false;
  if (typeof api.getCallState !== 'function') return true; // an API that cannot tell is taken as live
  const s = stateOf(api);
  return s !== null && s.sessionState !== null;
}

/** Starts the glue; the returned function stops the loop and releases the host listeners. */
export function startDesktopGlue(options: DesktopGlueOptions): () => void {
  const { host, win } = options;
  const isLive = options.isLive ?? (() => defaultIsLive(win));
  const every = options.setInterval ?? ((fn: () => void, ms: number) => globalThis.setInterval(fn, ms));
  const cancel = options.clearInterval ?? ((id: unknown) => globalThis.clearInterval(id as ReturnType<typeof setInterval>));

  let stopped = false;
  const listening = new Map<string, 'pending' | Unlisten>();
  let fetching = false;
  let fetchAgain = false;

  // The same function every time, so that re-registering it changes nothing.
  const reporter = (state: unknown): void => {
    const name = state && typeof state === 'object' ? (state as { state?: unknown }).state : state;
    host.invoke('headset_set_state', { state: headsetStateOf(name) }).catch(() => undefined);
  };

  // One fetch at a time: a "dial-request" during the poll's fetch asks again
  // once that one is answered, instead of racing it.
  const fetchPendingDial = (): void => {
    if (stopped) return;
    if (fetching) {
      fetchAgain = true;
      return;
    }
    if (!isLive() || typeof apiOf(win)?.dial !== 'function') return;
    fetching = true;
    host
      .invoke('take_pending_dial')
      .then(
        (number) => {
          if (typeof number === 'string' && number.trim() !== '') invokeMember(apiOf(win), 'dial', number);
        },
        () => undefined,
      )
      .finally(() => {
        fetching = false;
        if (fetchAgain) {
          fetchAgain = false;
          fetchPendingDial();
        }
      });
  };

  const onEvent = (event: string, payload: unknown): void => {
    if (stopped) return;
    const api = apiOf(win);
    switch (event) {
      case 'dial-request':
        fetchPendingDial();
        break;
      case 'headset-hook': {
        const offHook = payload && typeof payload === 'object' ? (payload as { offHook?: unknown }).offHook : undefined;
        const s = stateOf(api);
        if (!s) return;
        if (offHook === true && s.state === 'incoming') invokeMember(api, 'sipAccept');
        // Also with a second call waiting ("incoming"): putting down ends the conversation.
        else if (offHook === false && s.state !== 'idle') invokeMember(api, 'sipHangup');
        break;
      }
      case 'headset-mute':
        invokeMember(api, 'sipMute');
        break;
      case 'headset-connected': {
        const s = stateOf(api);
        if (s) reporter(s.state);
        break;
      }
    }
  };

  const installListeners = (): void => {
    for (const event of EVENTS) {
      if (listening.has(event)) continue;
      listening.set(event, 'pending');
      let p: Promise<Unlisten>;
      try {
        p = host.listen(event, (e: HostEvent) => onEvent(event, e?.payload));
      } catch {
        listening.delete(event);
        continue;
      }
      p.then(
        (unlisten) => {
          if (stopped) safeRelease(unlisten);
          else listening.set(event, unlisten);
        },
        // Only the internals global so far: the next tick tries again.
        () => listening.delete(event),
      );
    }
  };

  const tick = (): void => {
    if (stopped) return;
    installListeners();
    const api = apiOf(win);
    if (api && typeof api.onCallState === 'function') {
      invokeMember(api, 'onCallState', reporter);
      fetchPendingDial();
    }
  };

  const id = every(tick, GLUE_TICK_MS);
  tick(); // listeners at once: a headset button in the first two seconds is not lost

  return () => {
    if (stopped) return;
    stopped = true;
    cancel(id);
    for (const u of listening.values()) if (u !== 'pending') safeRelease(u);
    listening.clear();
  };
}

function safeRelease(unlisten: Unlisten): void {
  try {
    unlisten();
  } catch {
    /* best effort */
  }
}
