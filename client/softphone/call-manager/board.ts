// The colleagues' calls as the service reports them: one entry per extension,
// replaced whole by each snapshot (the service sends one on every connect, so
// a snapshot after a lost channel drops whatever ended meanwhile) and changed
// one extension at a time by deltas.
import type { CallboardEntry, LiveEventHub } from '../../core/live/live-events';
import { createStore, type ReadableStore } from '../../core/store';

/** One extension's call, read defensively from the live event. */
export interface BoardEntry {
  /** "ringing", or a talking state. */
  state: string;
  callId: string;
  otherNumber: string;
  otherName: string | null;
  ringChannel: string;
  since: string;
}

/** Extension → its call. */
export type CallBoard = Readonly<Record<string, BoardEntry>>;

export interface CallBoardStore {
  entries: ReadableStore<CallBoard>;
  /** Follows the live events until the returned function is called. */
  start(): () => void;
}

const text = (v: unknown): string => (typeof v === 'string' ? v : typeof v === 'number' && Number.isFinite(v) ? String(v) : '');

function asEntry(raw: unknown): BoardEntry | null {
  if (!raw || typeof raw !== 'object' || Array.isArray(raw)) return null;
  const e = raw as Record<keyof CallboardEntry, unknown>;
  return {
    state: text(e.state),
    callId: text(e.callId),
    otherNumber: text(e.otherNumber),
    otherName: text(e.otherName) || null,
    ringChannel: text(e.ringChannel),
    since: text(e.since),
  };
}

export function createCallBoard(live: Pick<LiveEventHub, 'on'>): CallBoardStore {
  const entries = createStore<CallBoard>({});
  return {
    entries,
    start() {
      const stops = [
        live.on('callboard.snapshot', (event) => {
          const raw: unknown = event.entries;
          const pairs = raw && typeof raw === 'object' ? Object.entries(raw).map(([ext, value]) => [ext, asEntry(value)] as const) : [];
          // fromEntries defines each key as data, so an extension named "__proto__" stays an entry.
          entries.set(Object.fromEntries(pairs.filter((p): p is [string, BoardEntry] => !!p[0] && !!p[1])));
        }),
        live.on('callboard.delta', (event) => {
          const ext = text(event.ext);
          if (!ext) return;
          const entry = asEntry(event.entry);
          const current = entries.get();
          if (!entry && !Object.hasOwn(current, ext)) return;
          const next = Object.fromEntries(Object.entries(current).filter(([k]) => k !== ext));
          entries.set(entry ? { ...next, [ext]: entry } : next);
        }),
      ];
      return () => stops.forEach((s) => s());
    },
  };
}
