// The colleagues' line states: the service's values, translated to what the
// panel shows, kept per extension from the live channel's snapshot and
// deltas for as long as the main screen lives.
import type { LiveEventHub } from '../live/live-events';
import { createStore, type ReadableStore } from '../store';
import { LINE_STATES, type LineState } from './texts';

const FROM_SERVICE: Record<string, string> = { free: 'free', in_call: 'busy', ringing: 'ring', offline: 'offline', dormant: 'free' };

/** The service's value as a display state; values without a translation stay as they are. */
export function translateLineState(value: string): string {
  return Object.hasOwn(FROM_SERVICE, value) ? FROM_SERVICE[value]! : value;
}

function known(state: string | null | undefined): state is LineState {
  return typeof state === 'string' && Object.hasOwn(LINE_STATES, state);
}

/** The label of a display state, or null for an unknown one. */
export function lineLabel(state: string | null | undefined): string | null {
  return known(state) ? LINE_STATES[state].label : null;
}

export function lineClass(state: string | null | undefined): string {
  return known(state) ? LINE_STATES[state].className : 'pres-offline';
}

/** Extension → display state. */
export type LineStates = Readonly<Record<string, string>>;

export interface LineStateStore extends ReadableStore<LineStates> {
  snapshot(entries: Record<string, unknown>): void;
  delta(ext: string, state: unknown): void;
  /** Follows the live channel until the returned function is called. */
  start(): () => void;
}

/**
 * `isColleague` tells whether an extension belongs to the colleague list. A
 * delta for an extension that is neither a colleague nor in the last snapshot
 * is dropped: nothing shows it, and it must not wake the panel.
 */
export function createLineStates(live: Pick<LiveEventHub, 'on'>, isColleague: (ext: string) => boolean): LineStateStore {
  const store = createStore<LineStates>({});
  const lines: LineStateStore = {
    get: store.get,
    subscribe: store.subscribe,
    snapshot(entries) {
      const next: Record<string, string> = {};
      if (entries && typeof entries === 'object') {
        for (const [ext, value] of Object.entries(entries)) {
          if (typeof value === 'string') next[ext] = translateLineState(value);
        }
      }
      store.set(next);
    },
    delta(ext, value) {
      if (typeof ext !== 'string' || typeof value !== 'string') return;
      const current = store.get();
      if (!Object.hasOwn(current, ext) && !isColleague(ext)) return;
      const state = translateLineState(value);
      if (current[ext] === state) return;
      store.set({ ...current, [ext]: state });
    },
    start() {
      const offSnapshot = live.on('presence.snapshot', (e) => lines.snapshot(e.entries));
      const offDelta = live.on('presence.delta', (e) => lines.delta(e.ext, e.state));
      return () => {
        offSnapshot();
        offDelta();
      };
    },
  };
  return lines;
}
