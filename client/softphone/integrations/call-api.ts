// The page-level call API `window.tavrin`: the one place where dial links,
// headset buttons, the companion app's native call screen and notifications
// act on calls. The main screen attaches itself while a user is signed in;
// without it every member stays callable and does nothing, so callers never
// have to check whether someone is signed in.

export type GlobalCallState = 'incoming' | 'active' | 'idle';

export interface CallState {
  state: GlobalCallState;
  sessionState: string | null;
  peer: { name: string; number: string } | null;
  muted: boolean;
  held: boolean;
  timer: number;
}

/**
 * Hears every change of the record (not timer ticks), with a fresh copy of
 * the record as its only argument: the companion glue and the headset
 * reporter read `state` and `peer` from it.
 */
export type CallStateListener = (record: CallState) => void;

/** What the main screen provides while signed in. */
export interface CallApiTarget {
  accept(): unknown;
  reject(options?: { toVoicemail?: boolean }): unknown;
  hangup(): unknown;
  mute(): unknown;
  unmute(): unknown;
  hold(): unknown;
  unhold(): unknown;
  /** The main screen's `dialTarget({name: number, number})`. */
  dial(number: string): unknown;
  getState(): CallState;
}

/** The members this module owns on `window.tavrin`. */
export interface CallApi {
  sipAccept(): void;
  sipReject(): void;
  sipVoicemail(): void;
  sipHangup(): void;
  sipMute(on?: boolean): void;
  sipHold(on?: boolean): void;
  dial(number: string): void;
  onCallState(listener: unknown): void;
  getCallState(): CallState;
}

export interface CallApiHandle {
  /** The main screen is up: calls reach it and changes are reported. */
  attach(target: CallApiTarget): void;
  /** Sign-out: drops the listener, and every member does nothing. */
  detach(): void;
  /** The main screen changed something; reports it when the record changed apart from the timer. */
  changed(): void;
  isLive(): boolean;
}

export interface CallApiWindow {
  tavrin?: unknown;
}

export const INERT_CALL_STATE: Readonly<CallState> = Object.freeze({
  state: 'idle',
  sessionState: null,
  peer: null,
  muted: false,
  held: false,
  timer: 0,
});

/** A call display of the main screen, as far as the call state needs it. */
export interface CallDisplayLike {
  name?: string | null;
  number?: string | null;
}

export interface SoftphoneSummaryLike {
  sessionState: string;
  muted: boolean;
  held: boolean;
}

/**
 * The record from the main screen's displays and the softphone summary. A
 * waiting incoming call wins over the conversation. Without a softphone
 * (inside the companion app) the summary is null and reads as "idle": null
 * stays reserved for the signed-out API.
 */
export function callStateOf(
  incoming: CallDisplayLike | null | undefined,
  active: CallDisplayLike | null | undefined,
  summary: SoftphoneSummaryLike | null | undefined,
  timer: number,
): CallState {
  const shown = incoming ?? active ?? null;
  const state: GlobalCallState = incoming ? 'incoming' : active ? 'active' : 'idle';
  return {
    state,
    sessionState: summary?.sessionState ?? 'idle',
    peer: shown ? { name: shown.name ?? '', number: shown.number ?? '' } : null,
    muted: summary?.muted === true,
    held: summary?.held === true,
    timer: state === 'idle' || !Number.isFinite(timer) ? 0 : timer,
  };
}

function copy(s: CallState): CallState {
  return { ...s, peer: s.peer ? { ...s.peer } : null };
}

/** The record without the timer, so that ticking seconds do not count as a change. */
function fingerprint(s: CallState): string {
  return JSON.stringify([s.state, s.sessionState, s.peer?.name ?? null, s.peer?.number ?? null, s.muted, s.held]);
}

function sanitize(raw: unknown): CallState {
  if (!raw || typeof raw !== 'object') return copy(INERT_CALL_STATE);
  const r = raw as Partial<CallState>;
  const state: GlobalCallState = r.state === 'incoming' || r.state === 'active' ? r.state : 'idle';
  const peer = r.peer && typeof r.peer === 'object' ? { name: String(r.peer.name ?? ''), number: String(r.peer.number ?? '') } : null;
  return {
    state,
    sessionState: typeof r.sessionState === 'string' ? r.sessionState : null,
    peer,
    muted: r.muted === true,
    held: r.held === true,
    timer: typeof r.timer === 'number' && Number.isFinite(r.timer) ? r.timer : 0,
  };
}

/** Runs a call into the softphone so that neither a throw nor a rejection gets out. */
function guarded(fn: () => unknown): void {
  try {
    const r = fn();
    if (r && typeof (r as PromiseLike<unknown>).then === 'function') {
      (r as PromiseLike<unknown>).then(undefined, () => undefined);
    }
  } catch {
    /* the caller is a headset button or a native screen: nothing to tell it */
  }
}

const handles = new WeakMap<object, CallApiHandle>();

/**
 * Publishes the call API on `win.tavrin` (created when missing, other members
 * kept). Installing again on the same window hands back the same handle and
 * puts the members back in case the object was replaced.
 */
export function installCallApi(win: CallApiWindow): CallApiHandle {
  const known = handles.get(win);
  if (known) {
    publish(win, apiOf.get(known)!);
    return known;
  }

  let target: CallApiTarget | null = null;
  let listener: CallStateListener | null = null;
  let reported: string | null = null;
  let reportedState: GlobalCallState | null = null;

  const state = (): CallState => {
    if (!target) return copy(INERT_CALL_STATE);
    const t = target;
    try {
      return sanitize(t.getState());
    } catch {
      return copy(INERT_CALL_STATE);
    }
  };

  const report = (s: CallState): void => {
    reported = fingerprint(s);
    reportedState = s.state;
    const l = listener;
    if (!l) return;
    const record = copy(s);
    guarded(() => l(record));
  };

  const act = (fn: (t: CallApiTarget) => unknown): void => {
    const t = target;
    if (t) guarded(() => fn(t));
  };

  const api: CallApi = {
    sipAccept: () => act((t) => t.accept()),
    sipReject: () => act((t) => t.reject()),
    sipVoicemail: () => act((t) => t.reject({ toVoicemail: true })),
    sipHangup: () => act((t) => t.hangup()),
    sipMute: (on?: boolean) =>
      act((t) => {
        const next = on === undefined ? !state().muted : Boolean(on);
        return next ? t.mute() : t.unmute();
      }),
    sipHold: (on?: boolean) =>
      act((t) => {
        const next = on === undefined ? !state().held : Boolean(on);
        return next ? t.hold() : t.unhold();
      }),
    dial: (number: string) =>
      act((t) => {
        // Outside callers may hand anything; only text is a number.
        if (typeof number === 'string' && number.trim() !== '') return t.dial(number);
        return undefined;
      }),
    onCallState: (l: unknown) => {
      listener = typeof l === 'function' ? (l as CallStateListener) : null;
    },
    getCallState: () => state(),
  };

  const handle: CallApiHandle = {
    attach(t) {
      target = t;
    },
    detach() {
      if (!target) return;
      target = null;
      // A headset left ringing or off-hook, or a native call screen left
      // open, would outlive the signed-out page: tell the listener once.
      if (reportedState !== null && reportedState !== 'idle') report(copy(INERT_CALL_STATE));
      listener = null;
    },
    changed() {
      if (!target) return;
      const s = state();
      if (fingerprint(s) !== reported) report(s);
    },
    isLive: () => target !== null,
  };

  handles.set(win, handle);
  apiOf.set(handle, api);
  publish(win, api);
  return handle;
}

const apiOf = new WeakMap<CallApiHandle, CallApi>();

function publish(win: CallApiWindow, api: CallApi): void {
  const current = win.tavrin;
  const host = current && (typeof current === 'object' || typeof current === 'function') ? (current as Record<string, unknown>) : {};
  Object.assign(host, api);
  if (host !== current) win.tavrin = host;
}
