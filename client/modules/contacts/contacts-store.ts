// The company's address book as the signed-in page holds it. It is loaded when
// the page starts and again only when something says it may have changed: a
// save in the data sheet, the browser coming back online, the live channel
// coming back after a loss (events may have been missed), or a call's end
// (a new caller may have been created). Nothing is polled.
import { createStore, type ReadableStore } from '../../core/store';
import { liveEvents as pageLiveEvents, type LiveEventHub } from '../../core/live/live-events';
import { contactsApi, type ContactRecord } from './api';
import { toContactEntry, type ContactEntry } from './contact-entry';

export interface ContactsState {
  contacts: ContactEntry[];
  addresses: unknown[];
  loading: boolean;
  /** The contact load's error message; the list is then empty. */
  error: string | null;
}

/**
 * The interaction list (call history) joins the store's reloads through this
 * seam once it exists: `reload()` then also reloads its first page, and a
 * call's end reloads nothing while the user has paged further than that.
 */
export interface InteractionListSeam {
  reloadFirstPage(): Promise<void> | void;
  pagedBeyondFirst(): boolean;
}

export interface ContactsStore extends ReadableStore<ContactsState> {
  /** Reloads contacts and addresses together (and the interaction list's first page once attached). */
  reload(): Promise<void>;
  /** The data sheet created or changed a contact. */
  contactSaved(): Promise<void>;
  /** First load and the reload triggers; the returned function releases them (and the list, once every starter stopped). */
  start(): () => void;
  attachInteractions(seam: InteractionListSeam): () => void;
}

export interface ContactsDeps {
  contacts(): Promise<{ contacts?: ContactRecord[] }>;
  addresses(): Promise<{ addresses?: unknown[] }>;
  live: Pick<LiveEventHub, 'on' | 'onReopen'>;
  /** Where the browser's "online" event arrives. */
  browser: Pick<EventTarget, 'addEventListener' | 'removeEventListener'> | null;
}

const EMPTY: ContactsState = { contacts: [], addresses: [], loading: false, error: null };

function message(e: unknown): string {
  return e instanceof Error && e.message ? e.message : String(e);
}

export function createContactsStore(deps: ContactsDeps): ContactsStore {
  const state = createStore<ContactsState>(EMPTY);
  let seam: InteractionListSeam | null = null;
  let generation = 0;
  let stopTriggers: (() => void) | null = null;

  async function reload(): Promise<void> {
    // An older load that answers late must not overwrite a newer one.
    const mine = ++generation;
    state.update((s) => ({ ...s, loading: true }));
    const history = seam ? Promise.resolve().then(() => seam?.reloadFirstPage()).catch(() => undefined) : undefined;
    const [contacts, addresses] = await Promise.allSettled([deps.contacts(), deps.addresses()]);
    if (mine === generation) {
      state.set({
        contacts: contacts.status === 'fulfilled' ? (contacts.value.contacts ?? []).map(toContactEntry) : [],
        addresses: addresses.status === 'fulfilled' ? (addresses.value.addresses ?? []) : [],
        loading: false,
        error: contacts.status === 'rejected' ? message(contacts.reason) : null,
      });
    }
    await history;
  }

  // The app and the module may both start the store; the triggers stay until
  // the last of them stops, and then the list is dropped with the sign-out.
  let starters = 0;
  function start(): () => void {
    starters += 1;
    if (!stopTriggers) {
      const again = () => void reload();
      const stops = [
        deps.live.onReopen(again),
        deps.live.on('call.ended', () => {
          if (!seam?.pagedBeyondFirst()) again();
        }),
      ];
      const browser = deps.browser;
      if (browser) {
        browser.addEventListener('online', again);
        stops.push(() => browser.removeEventListener('online', again));
      }
      stopTriggers = () => stops.forEach((s) => s());
      again();
    }
    let stopped = false;
    return () => {
      if (stopped) return;
      stopped = true;
      starters -= 1;
      if (starters > 0) return;
      stopTriggers?.();
      stopTriggers = null;
      generation += 1; // a load under way must not fill the list again
      state.set(EMPTY);
    };
  }

  return {
    get: state.get,
    subscribe: state.subscribe,
    reload,
    contactSaved: reload,
    start,
    attachInteractions(next) {
      seam = next;
      return () => {
        if (seam === next) seam = null;
      };
    },
  };
}

/** The page's one address book; the contacts module starts it once the user is signed in. */
export const contactsStore: ContactsStore = createContactsStore({
  contacts: () => contactsApi.contacts(),
  addresses: () => contactsApi.addresses(),
  live: pageLiveEvents,
  browser: typeof window === 'undefined' ? null : window,
});

/** The favourite contacts of the presence record, in its order; ids no longer in the list are skipped. */
export function resolveFavourites(ids: readonly (number | string)[] | null | undefined, contacts: readonly ContactEntry[]): ContactEntry[] {
  const byId = new Map(contacts.map((c) => [String(c.id), c]));
  const seen = new Set<string>();
  const out: ContactEntry[] = [];
  for (const id of ids ?? []) {
    const c = byId.get(String(id));
    if (!c || seen.has(String(id))) continue;
    seen.add(String(id));
    out.push({ ...c, favorite: true });
  }
  return out;
}
