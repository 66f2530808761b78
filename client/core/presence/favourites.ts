// The user's favourite contacts: ids kept in local storage in the user's
// order, and the picker that offers contacts not yet among them.
import { readJson, writeJson } from '../storage';
import { createStore, type ReadableStore } from '../store';

export const FAVOURITES_KEY = 'tavrin:favorites';
/** The picker lists at most this many contacts. */
export const PICKER_LIMIT = 30;

export type ContactId = number | string;

/** What presence needs of a contact of the address book. */
export interface FavouriteContact {
  id: ContactId;
  name: string;
  company?: string | null;
  initials?: string | null;
  bg?: string | null;
  /** An internal extension, where the address book knows one. */
  ext?: string | null;
  tel: readonly { number: string; e164?: string | null }[];
}

function readIds(): ContactId[] {
  const stored = readJson(FAVOURITES_KEY);
  if (!Array.isArray(stored)) return [];
  return stored.filter((id): id is ContactId => typeof id === 'number' || (typeof id === 'string' && id !== ''));
}

const same = (a: ContactId, b: ContactId) => String(a) === String(b);

export interface FavouriteIds extends ReadableStore<readonly ContactId[]> {
  add(id: ContactId): void;
  remove(id: ContactId): void;
}

/** Read once from storage; every change is written back. */
export function createFavouriteIds(): FavouriteIds {
  const store = createStore<readonly ContactId[]>(readIds());
  const save = (ids: readonly ContactId[]) => {
    store.set(ids);
    writeJson(FAVOURITES_KEY, ids);
  };
  return {
    get: store.get,
    subscribe: store.subscribe,
    add(id) {
      if (store.get().some((f) => same(f, id))) return;
      save([...store.get(), id]);
    },
    remove(id) {
      const ids = store.get();
      if (!ids.some((f) => same(f, id))) return;
      save(ids.filter((f) => !same(f, id)));
    },
  };
}

const noSpaces = (text: string) => text.replace(/\s+/g, '');

/**
 * Contacts for the picker: not yet favourites, whose name or company contains
 * the query (any case), or one of whose numbers contains it with spaces
 * ignored on both sides; in address-book order, at most `PICKER_LIMIT`.
 */
export function pickerMatches<C extends FavouriteContact>(query: string, contacts: readonly C[], favourites: readonly ContactId[]): C[] {
  const needle = query.trim().toLowerCase();
  const compact = noSpaces(needle);
  const taken = new Set(favourites.map(String));
  const out: C[] = [];
  for (const c of contacts) {
    if (out.length >= PICKER_LIMIT) break;
    if (taken.has(String(c.id))) continue;
    const hit =
      !needle ||
      c.name.toLowerCase().includes(needle) ||
      (c.company ?? '').toLowerCase().includes(needle) ||
      c.tel.some((t) => noSpaces(t.number).includes(compact) || noSpaces(t.e164 ?? '').includes(compact));
    if (hit) out.push(c);
  }
  return out;
}
