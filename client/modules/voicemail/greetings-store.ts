// The greetings' view model: the list (or the note that the user has no
// mailbox), the typed greeting with its slot and suggested text, saving and
// activating.
import { ApiError } from '../../core/api';
import { createStore, type ReadableStore } from '../../core/store';
import type { GreetingRecord, NewGreeting } from './api';
import { errorText } from './mailbox-store';
import { GREETING_TEXTS as T, SLOT_TITLES, suggestedText } from './view-texts';

export interface GreetingsState {
  greetings: GreetingRecord[];
  loading: boolean;
  /** The service keeps no mailbox for this user (409): no greeting tools. */
  noMailbox: boolean;
  error: string | null;
  /** What the last save did ("Ansage gespeichert."). */
  notice: string | null;
  text: string;
  slot: string;
  busy: boolean;
}

export interface GreetingsDeps {
  vmList(): Promise<{ greetings?: GreetingRecord[] }>;
  vmCreate(body: NewGreeting): Promise<unknown>;
  vmActivate(id: number | string): Promise<unknown>;
  /** The signed-in user's name for the suggested texts. */
  userName: string | null;
}

export interface GreetingsStore {
  readonly state: ReadableStore<GreetingsState>;
  load(): Promise<void>;
  setText(text: string): void;
  setSlot(slot: string): void;
  insertSuggestion(): void;
  save(activate: boolean): Promise<void>;
  activate(id: number | string): Promise<void>;
}

export function createGreetingsStore(deps: GreetingsDeps): GreetingsStore {
  const state = createStore<GreetingsState>({
    greetings: [],
    loading: false,
    noMailbox: false,
    error: null,
    notice: null,
    text: '',
    slot: 'unavail',
    busy: false,
  });
  const patch = (p: Partial<GreetingsState>) => state.update((s) => ({ ...s, ...p }));

  async function load() {
    patch({ loading: true });
    try {
      const greetings = (await deps.vmList()).greetings ?? [];
      patch({ greetings, noMailbox: false, error: null });
    } catch (e) {
      if (e instanceof ApiError && e.status === 409) patch({ noMailbox: true, error: null });
      else patch({ error: T.error(errorText(e)) });
    } finally {
      patch({ loading: false });
    }
  }

  async function change(run: () => Promise<unknown>, after: () => void) {
    if (state.get().busy) return;
    patch({ busy: true, error: null, notice: null });
    try {
      await run();
      after();
    } catch (e) {
      patch({ error: T.error(errorText(e)) });
      return;
    } finally {
      patch({ busy: false });
    }
    await load();
  }

  return {
    state,
    load,
    setText: (text) => patch({ text }),
    setSlot: (slot) => patch({ slot }),
    insertSuggestion: () => patch({ text: suggestedText(state.get().slot, deps.userName) }),
    async save(activate) {
      const { text, slot } = state.get();
      const trimmed = text.trim();
      if (!trimmed) return;
      await change(
        () => deps.vmCreate({ text: trimmed, slot, title: SLOT_TITLES[slot] ?? T.typedTitle, activate }),
        () => patch({ text: '', notice: T.saved(activate) }),
      );
    },
    activate: (id) => change(() => deps.vmActivate(id), () => undefined),
  };
}
