// The "Kalender" pane's view model: whose calendar is shown (the own, or a
// colleague's), the colleague roster with the favourites, and the
// "Kalender wechseln" dialog with its search. The widget itself is mounted
// by the view; this decides only what it shows.
import { createStore, type ReadableStore } from '../../core/store';
import type { Roster } from './api';
import { readFavourites, writeFavourites } from './favourites';

export interface Colleague {
  /** Lower case. */
  email: string;
  name: string;
}

export interface CalendarState {
  /** The own address, lower case; "" until known. */
  me: string;
  colleagues: readonly Colleague[];
  /** Stored favourites still in the roster, in their stored order. */
  favourites: readonly string[];
  /** The colleague whose calendar is shown; null for the own. */
  chosen: string | null;
  dialogOpen: boolean;
  query: string;
}

export interface CalendarStoreDeps {
  calendarColleagues(): Promise<Roster>;
  /** The session's address, used until (or unless) the roster names one. */
  me?: string;
}

export interface CalendarStore {
  state: ReadableStore<CalendarState>;
  /** Loads the roster; returns what drops a late answer. */
  start(): () => void;
  choose(email: string | null): void;
  toggleFavourite(email: string): void;
  openDialog(): void;
  closeDialog(): void;
  setQuery(query: string): void;
}

const lower = (s: unknown) => (typeof s === 'string' ? s.trim().toLowerCase() : '');

/** The roster in lower case, without the own address, blanks and repeats. */
export function colleaguesOf(roster: Roster, me: string): Colleague[] {
  const out: Colleague[] = [];
  for (const c of Array.isArray(roster.colleagues) ? roster.colleagues : []) {
    const email = lower(c?.email);
    if (email === '' || email === me || out.some((o) => o.email === email)) continue;
    out.push({ email, name: typeof c.name === 'string' ? c.name.trim() : '' });
  }
  return out;
}

export const displayName = (c: Colleague | undefined, email: string) => c?.name || email;

/** Name contains the text (any case), or the address does. */
export function matches(c: Colleague, query: string): boolean {
  const q = query.trim().toLowerCase();
  return q === '' || c.name.toLowerCase().includes(q) || c.email.includes(q);
}

/** The bar is worth showing with more than one colleague or any favourite. */
export const showsBar = (s: CalendarState) => s.colleagues.length > 1 || s.favourites.length > 0;
export const canSwitch = (s: CalendarState) => s.colleagues.length > 1;

/** The chips after "Mein Kalender": the favourites, then a chosen colleague who is not one. */
export function chips(s: CalendarState): Colleague[] {
  const of = (email: string) => s.colleagues.find((c) => c.email === email) ?? { email, name: '' };
  const out = s.favourites.map(of);
  if (s.chosen && !s.favourites.includes(s.chosen)) out.push(of(s.chosen));
  return out;
}

export function createCalendarStore({ calendarColleagues, me: sessionMe = '' }: CalendarStoreDeps): CalendarStore {
  const state = createStore<CalendarState>({
    me: lower(sessionMe),
    colleagues: [],
    favourites: [],
    chosen: null,
    dialogOpen: false,
    query: '',
  });
  const patch = (p: Partial<CalendarState>) => state.update((s) => ({ ...s, ...p }));
  // Everything stored, including addresses not in the roster now: toggling must not drop them.
  let stored: string[] = [];

  const visible = (s: Pick<CalendarState, 'me' | 'colleagues'>) =>
    stored.filter((e) => e !== s.me && s.colleagues.some((c) => c.email === e));

  return {
    state,
    start() {
      let live = true;
      calendarColleagues().then(
        (roster) => {
          if (!live) return;
          const me = lower(roster?.me) || state.get().me;
          const colleagues = colleaguesOf(roster ?? {}, me);
          stored = me ? readFavourites(me) : [];
          patch({ me, colleagues, favourites: visible({ me, colleagues }) });
        },
        // Without the roster the own calendar still works; there is just nobody to switch to.
        () => undefined,
      );
      return () => {
        live = false;
      };
    },
    choose(email) {
      const s = state.get();
      const target = email === null ? null : lower(email);
      patch({ chosen: target === null || target === s.me ? null : target, dialogOpen: false, query: '' });
    },
    toggleFavourite(email) {
      const s = state.get();
      const e = lower(email);
      if (!s.me || e === '' || e === s.me) return;
      stored = stored.includes(e) ? stored.filter((x) => x !== e) : [...stored, e];
      writeFavourites(s.me, stored);
      patch({ favourites: visible(s) });
    },
    openDialog: () => patch({ dialogOpen: true, query: '' }),
    closeDialog: () => patch({ dialogOpen: false, query: '' }),
    setQuery: (query) => patch({ query }),
  };
}
