// Outgoing lines: which prefix the dial field puts in front of external
// numbers. The choice is kept across reloads; a line the service no longer
// offers falls back to the standard line.
import { apiRequest } from '../../core/api';
import { readText, remove, writeText } from '../../core/storage';
import { createStore, type Store } from '../../core/store';

export const LINE_NEXT_KEY = 'tavrin:lineNext';

export interface OutgoingLine {
  prefix: string;
  label: string;
}

export async function fetchLines(): Promise<OutgoingLine[]> {
  const body = await apiRequest<{ lines?: unknown }>('/api/calls/lines');
  const raw = Array.isArray(body.lines) ? body.lines : [];
  return raw
    .filter((l): l is Record<string, unknown> => l !== null && typeof l === 'object')
    .map((l) => ({ prefix: typeof l.prefix === 'string' ? l.prefix : '', label: typeof l.label === 'string' ? l.label : '' }));
}

/** "Standard" is a choice of its own only when no line already is the standard one (no prefix). */
export function offersStandard(lines: readonly OutgoingLine[]): boolean {
  return lines.length > 0 && lines.every((l) => l.prefix !== '');
}

export interface LineState {
  /** The loaded lines; empty before loading and after a failed load. */
  lines: OutgoingLine[];
  /** The selected prefix; empty text for the standard line. */
  selected: string;
}

export interface LineSelection {
  readonly state: Store<LineState>;
  load(): Promise<void>;
  select(prefix: string): void;
}

export function createLineSelection(load: () => Promise<OutgoingLine[]> = fetchLines): LineSelection {
  const state = createStore<LineState>({ lines: [], selected: readText(LINE_NEXT_KEY) ?? '' });
  const store = (prefix: string) => {
    if (prefix) writeText(LINE_NEXT_KEY, prefix);
    else remove(LINE_NEXT_KEY);
  };
  return {
    state,
    async load() {
      let lines: OutgoingLine[];
      try {
        lines = await load();
      } catch {
        // Without the list the selector stays hidden; the stored choice is
        // left alone, as nothing says it has gone.
        state.set({ ...state.get(), lines: [] });
        return;
      }
      let selected = state.get().selected;
      if (selected && !lines.some((l) => l.prefix === selected)) {
        selected = '';
        store('');
      }
      state.set({ lines, selected });
    },
    select(prefix) {
      store(prefix);
      state.set({ ...state.get(), selected: prefix });
    },
  };
}
