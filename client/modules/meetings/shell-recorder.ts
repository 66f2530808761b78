// The mobile shell's own meeting recorder (`window.OrvoRelay.recorder`): its
// shape, how its state answers read, and the page's one set of listeners. The
// shell may inject the recorder after the page started, so the page keeps
// looking every 500 ms, at most 20 times; a failure it reports while no
// meetings view is open waits for the next view.

export type ShellStateAnswer = string | { state?: string; status?: string; seconds?: number; meetingId?: string | number } | null | undefined;

export interface ShellRecorderLike {
  verfuegbar(): boolean;
  start(opts: { meetingId: string; segmentSeconds?: number; levels?: boolean }): Promise<unknown>;
  pause(): Promise<ShellStateAnswer>;
  resume(): Promise<ShellStateAnswer>;
  stop(): Promise<unknown>;
  getState(): Promise<ShellStateAnswer>;
  on(event: ShellEventName, handler: (data?: { message?: string; last?: boolean }) => void): unknown;
}

export interface OrvoRelayGlobal {
  isNative?: boolean;
  recorder?: ShellRecorderLike;
}

export type ShellEventName = 'interrupted' | 'resumed' | 'failed' | 'segmentReady';
export interface ShellEvent {
  type: ShellEventName;
  message?: string;
  last?: boolean;
}

export const SHELL_RETRY_MS = 500;
export const SHELL_RETRIES = 20;

export type RecordingMode = 'none' | 'rec' | 'pause';

/** What a state answer says: running, paused or nothing; null when it names no state. */
export function readShellState(answer: ShellStateAnswer): { mode: RecordingMode | null; seconds?: number; meetingId?: string } {
  const raw = typeof answer === 'string' ? answer : (answer?.state ?? answer?.status);
  const out: { mode: RecordingMode | null; seconds?: number; meetingId?: string } = { mode: null };
  if (answer && typeof answer === 'object') {
    if (typeof answer.seconds === 'number' && Number.isFinite(answer.seconds)) out.seconds = answer.seconds;
    if (answer.meetingId !== undefined && answer.meetingId !== null && answer.meetingId !== '') out.meetingId = String(answer.meetingId);
  }
  if (typeof raw !== 'string' || raw === '') return out;
  out.mode = raw === 'idle' || raw === 'stopped' ? 'none' : raw === 'paused' || raw === 'pause' || raw === 'interrupted' ? 'pause' : 'rec';
  return out;
}

export interface ShellLinkDeps {
  relay(): OrvoRelayGlobal | undefined;
  setTimeout(fn: () => void, ms: number): unknown;
}

export interface ShellLink {
  /** Looks for the recorder (and keeps looking in the shell); once only. */
  attach(): void;
  /** The handler gets a failure reported while nobody listened, then every event. */
  subscribe(handler: (e: ShellEvent) => void): () => void;
}

export function createShellLink(deps: ShellLinkDeps): ShellLink {
  const handlers = new Set<(e: ShellEvent) => void>();
  let pendingFailure: ShellEvent | null = null;
  let attached = false;
  let started = false;

  const dispatch = (e: ShellEvent) => {
    if (handlers.size === 0) {
      if (e.type === 'failed') pendingFailure = e;
      return;
    }
    for (const h of [...handlers]) h(e);
  };

  function tryAttach(triesLeft: number) {
    const relay = deps.relay();
    const recorder = relay?.recorder;
    if (recorder) {
      attached = true;
      for (const type of ['interrupted', 'resumed', 'failed', 'segmentReady'] as const) {
        recorder.on(type, (data) => dispatch({ type, message: data?.message, last: data?.last }));
      }
      return;
    }
    if (relay?.isNative && triesLeft > 0) deps.setTimeout(() => tryAttach(triesLeft - 1), SHELL_RETRY_MS);
  }

  return {
    attach() {
      if (started || attached) return;
      started = true;
      tryAttach(SHELL_RETRIES);
    },
    subscribe(handler) {
      handlers.add(handler);
      if (pendingFailure) {
        const e = pendingFailure;
        pendingFailure = null;
        handler(e);
      }
      return () => handlers.delete(handler);
    },
  };
}

const pageRelay = () => (globalThis as { OrvoRelay?: OrvoRelayGlobal }).OrvoRelay;

/** The page's one link, started by the module when the company has it. */
export const shellLink = createShellLink({ relay: pageRelay, setTimeout: (fn, ms) => globalThis.setTimeout(fn, ms) });

export { pageRelay };
