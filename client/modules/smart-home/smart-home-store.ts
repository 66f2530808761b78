// The "Smart Home" view's model: the board, the states polled every 20 s,
// and commands shown at once as the state they will bring. A device stays
// marked pending for 1.5 s after its command succeeded, so that a poll the
// hub answered before the device moved cannot undo what the user sees.
import { ApiError } from '../../core/api';
import { createStore, type ReadableStore } from '../../core/store';
import type { SmartBoard, SmartCommand, SmartDeviceRecord, SmartDeviceState } from './api';
import { expectedState } from './devices';
import { actionFailed } from './view-texts';

export const POLL_MS = 20_000;
export const PENDING_HOLD_MS = 1_500;
export const CONFIRM_MS = 1_600;

export type BoardPhase = 'loading' | 'ready' | 'refused' | 'failed';

export interface SmartHomeState {
  phase: BoardPhase;
  board: SmartBoard | null;
  /** A board load is under way while one is shown. */
  refreshing: boolean;
  /** Per device id: the state to show instead of the board's (polled, or expected after a command). */
  overrides: Readonly<Record<string, SmartDeviceState>>;
  /** Devices whose command is in progress: polls leave them alone. */
  pending: ReadonlySet<string>;
  /** Devices whose command has been sent and not yet answered. */
  sending: ReadonlySet<string>;
  /** Doors and scenes that have just done what they were told. */
  confirmed: ReadonlySet<string>;
  error: string | null;
}

export interface SmartHomeDeps {
  smartBoard(): Promise<SmartBoard>;
  smartStates(): Promise<{ states?: Record<string, { state?: SmartDeviceState | null }> }>;
  smartAction(id: number | string, command: SmartCommand): Promise<unknown>;
}

export interface SmartHomeStore {
  readonly state: ReadableStore<SmartHomeState>;
  /** Loads the board and polls the states until the returned function is called. */
  start(): () => void;
  load(): Promise<void>;
  poll(): Promise<void>;
  /** Sends a command; `confirm` shows the device's success mark for a moment (doors, scenes). */
  send(id: number | string, command: SmartCommand, confirm?: boolean): Promise<void>;
}

/** The device as it is to be shown: its override, if any, over the board's state. */
export function shownDevice(s: SmartHomeState, d: SmartDeviceRecord): SmartDeviceRecord {
  const o = s.overrides[String(d.id)];
  return o ? { ...d, state: o } : d;
}

const without = (set: ReadonlySet<string>, id: string) => {
  const next = new Set(set);
  next.delete(id);
  return next;
};
const withId = (set: ReadonlySet<string>, id: string) => new Set([...set, id]);

function findDevice(board: SmartBoard | null, id: string): SmartDeviceRecord | undefined {
  if (!board) return undefined;
  const all = [...(board.rooms ?? []).flatMap((r) => r.devices ?? []), ...(board.unassigned ?? [])];
  return all.find((d) => String(d.id) === id);
}

export function createSmartHomeStore(deps: SmartHomeDeps): SmartHomeStore {
  const state = createStore<SmartHomeState>({
    phase: 'loading',
    board: null,
    refreshing: false,
    overrides: {},
    pending: new Set(),
    sending: new Set(),
    confirmed: new Set(),
    error: null,
  });
  const patch = (p: Partial<SmartHomeState> | ((s: SmartHomeState) => Partial<SmartHomeState>)) =>
    state.update((s) => ({ ...s, ...(typeof p === 'function' ? p(s) : p) }));
  let running = false;
  let pollTimer: ReturnType<typeof setTimeout> | null = null;
  const timers = new Set<ReturnType<typeof setTimeout>>();
  // The latest command per device: an older one's hold must not end a newer one's.
  const generation = new Map<string, number>();
  let loadSeq = 0;

  const later = (ms: number, fn: () => void) => {
    const t = setTimeout(() => {
      timers.delete(t);
      fn();
    }, ms);
    timers.add(t);
  };

  async function load() {
    const seq = ++loadSeq;
    patch((s) => (s.board ? { refreshing: true } : { phase: 'loading' }));
    try {
      const board = await deps.smartBoard();
      if (seq !== loadSeq) return;
      // A new board is the truth: what was shown over it goes.
      patch({ phase: 'ready', board, refreshing: false, overrides: {} });
    } catch (e) {
      if (seq !== loadSeq) return;
      patch({ phase: e instanceof ApiError && e.status === 403 ? 'refused' : 'failed', board: null, refreshing: false, overrides: {} });
    }
  }

  async function poll() {
    try {
      const states = (await deps.smartStates()).states ?? {};
      patch((s) => {
        const overrides = { ...s.overrides };
        for (const [id, entry] of Object.entries(states)) {
          if (s.pending.has(id) || !entry?.state || !findDevice(s.board, id)) continue;
          overrides[id] = entry.state;
        }
        return { overrides };
      });
    } catch {
      // The next poll will tell.
    }
  }

  function schedulePoll() {
    if (!running) return;
    pollTimer = setTimeout(() => {
      pollTimer = null;
      void poll().finally(schedulePoll);
    }, POLL_MS);
  }

  async function send(rawId: number | string, command: SmartCommand, confirm = false) {
    const id = String(rawId);
    const s = state.get();
    const device = findDevice(s.board, id);
    const before = s.overrides[id] ?? device?.state ?? {};
    const gen = (generation.get(id) ?? 0) + 1;
    generation.set(id, gen);
    patch((s) => ({
      overrides: { ...s.overrides, [id]: expectedState(before, command) },
      pending: withId(s.pending, id),
      sending: withId(s.sending, id),
    }));
    try {
      await deps.smartAction(rawId, command);
    } catch (e) {
      if (generation.get(id) !== gen) return;
      patch((s) => {
        const overrides = { ...s.overrides };
        delete overrides[id];
        return {
          overrides,
          pending: without(s.pending, id),
          sending: without(s.sending, id),
          error: actionFailed(e instanceof Error ? e.message : String(e)),
        };
      });
      return;
    }
    patch((s) => ({ error: null, sending: generation.get(id) === gen ? without(s.sending, id) : s.sending }));
    later(PENDING_HOLD_MS, () => {
      if (generation.get(id) === gen) patch((s) => ({ pending: without(s.pending, id) }));
    });
    if (confirm) {
      patch((s) => ({ confirmed: withId(s.confirmed, id) }));
      later(CONFIRM_MS, () => {
        if (generation.get(id) === gen) patch((s) => ({ confirmed: without(s.confirmed, id) }));
      });
    }
  }

  return {
    state,
    load,
    poll,
    send,
    start() {
      running = true;
      void load();
      schedulePoll();
      return () => {
        running = false;
        if (pollTimer) clearTimeout(pollTimer);
        pollTimer = null;
        for (const t of timers) clearTimeout(t);
        timers.clear();
      };
    },
  };
}
