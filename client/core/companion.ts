// The page object `OrvoRelay` and the start of the mobile companion glue. The
// glue itself is loaded only inside the companion app; in a browser or the
// desktop host this file waits briefly for a native shell that never comes.

/** A plug-in of the companion app's native shell: methods resolve, listeners report. */
export interface NativePlugin {
  [method: string]: unknown;
  addListener?: (event: string, cb: (data: unknown) => void) => unknown;
}

/** The companion app's native shell object, injected by the app. */
export interface NativeShell {
  getPlatform(): string;
  Plugins?: Record<string, NativePlugin | undefined>;
}

export type CompanionPlatform = 'android' | 'ios' | 'web';

export interface RecorderFacade {
  verfuegbar(): boolean;
  start(options: { meetingId: string; segmentSeconds?: number; levels?: boolean }): Promise<unknown>;
  stop(): Promise<unknown>;
  pause(): Promise<unknown>;
  resume(): Promise<unknown>;
  getState(): Promise<unknown>;
  uploadSegment(segment: unknown): Promise<unknown>;
  on(event: string, cb: (data: unknown) => void): unknown;
}

export interface OrvoRelayObject {
  isNative: boolean;
  platform: CompanionPlatform;
  appVersion: string;
  recorder: RecorderFacade;
}

export const COMPANION_GLUE_VERSION = '0.1.0';
export const SHELL_WAIT_MS = 6000;
export const SHELL_POLL_MS = 100;
export const RECORDER_MISSING = 'Aufnahme ist in dieser App nicht verfügbar.';

interface ShellGlobals {
  OrvoRelayShell?: NativeShell;
}

export function nativeShell(win: ShellGlobals): NativeShell | null {
  const s = win.OrvoRelayShell;
  return s && typeof s.getPlatform === 'function' ? s : null;
}

export function shellPlatform(shell: NativeShell | null): CompanionPlatform {
  try {
    const p = shell?.getPlatform();
    return p === 'android' || p === 'ios' ? p : 'web';
  } catch {
    return 'web';
  }
}

/** Inside the companion app: its user agent, or a native shell that says Android or iOS. */
export function isCompanionApp(userAgent: string, shell: NativeShell | null): boolean {
  return /orvorelay/i.test(userAgent) || shellPlatform(shell) !== 'web';
}

function plugin(shell: () => NativeShell | null, name: string): NativePlugin | null {
  return shell()?.Plugins?.[name] ?? null;
}

async function callPlugin(p: NativePlugin | null, method: string, arg?: unknown): Promise<unknown> {
  const fn = p?.[method];
  if (typeof fn !== 'function') throw new Error(RECORDER_MISSING);
  return (fn as (a?: unknown) => unknown).call(p, arg);
}

/** The meeting recorder of the companion app, or its absence in a friendly form. */
export function createRecorderFacade(shell: () => NativeShell | null): RecorderFacade {
  const rec = () => plugin(shell, 'OrvoRelayRecorder');
  return {
    verfuegbar: () => rec() !== null,
    start: ({ meetingId, segmentSeconds = 480, levels = false }) =>
      callPlugin(rec(), 'start', { meetingId: String(meetingId), segmentSeconds, levels }),
    stop: () => callPlugin(rec(), 'stop'),
    pause: () => callPlugin(rec(), 'pause'),
    resume: () => callPlugin(rec(), 'resume'),
    getState: async () => (rec() ? callPlugin(rec(), 'getState') : { state: 'idle' }),
    uploadSegment: async (segment) => (rec() ? callPlugin(rec(), 'uploadSegment', segment) : { ok: false }),
    on: (event, cb) => rec()?.addListener?.(event, cb),
  };
}

export function createOrvoRelay(userAgent: string, shell: () => NativeShell | null): OrvoRelayObject {
  return {
    isNative: isCompanionApp(userAgent, shell()),
    platform: shellPlatform(shell()),
    appVersion: COMPANION_GLUE_VERSION,
    recorder: createRecorderFacade(shell),
  };
}

/** Polls for the native shell; null when it did not appear in time or was cancelled. */
export function waitForShell(
  get: () => NativeShell | null,
  signal?: { cancelled: boolean },
  timeoutMs = SHELL_WAIT_MS,
  intervalMs = SHELL_POLL_MS,
): Promise<NativeShell | null> {
  return new Promise((resolve) => {
    const started = Date.now();
    const poll = () => {
      if (signal?.cancelled) return resolve(null);
      const s = get();
      if (s) return resolve(s);
      if (Date.now() - started >= timeoutMs) return resolve(null);
      setTimeout(poll, intervalMs);
    };
    poll();
  });
}
