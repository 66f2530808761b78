// Who is calling: a name for a phone number from what the page already holds
// (colleagues, door stations, contacts), and from the service only for longer
// numbers nothing local can name. The lookup runs for every call card render
// and every history row, so the contact numbers are indexed once per list.
import type { ColleagueRecord } from '../../core/presence/api';
import type { ResolveAnswer } from './api';
import type { ContactEntry } from './contact-entry';

export interface CallerSources {
  colleagues(): readonly ColleagueRecord[];
  contacts(): readonly ContactEntry[];
  doorStation(number: string): { name?: string } | null;
}

/** The contact a number belongs to, as far as the caller display needs it. */
export interface CallerContact {
  id?: number;
  display_name: string;
  organization_name?: string;
}

const digitsOf = (s: string | number | null | undefined) => String(s ?? '').replace(/\D/g, '');
const TAIL = 7;

interface ContactIndex {
  /** Digits of each contact's number (E.164 form first) → the first contact with it. */
  exact: Map<string, number>;
  /** Last 7 digits of numbers with at least 7 → the first contact with it. */
  tail: Map<string, number>;
}

const indexes = new WeakMap<readonly ContactEntry[], ContactIndex>();

/** Builds the number index of a contact list ahead of the first call that needs it. */
export function indexContacts(contacts: readonly ContactEntry[]): void {
  indexOf(contacts);
}

function indexOf(contacts: readonly ContactEntry[]): ContactIndex {
  let index = indexes.get(contacts);
  if (index) return index;
  index = { exact: new Map(), tail: new Map() };
  contacts.forEach((c, i) => {
    for (const t of c.tel) {
      const d = digitsOf(t.e164 || t.number);
      if (!d) continue;
      if (!index!.exact.has(d)) index!.exact.set(d, i);
      if (d.length >= TAIL && !index!.tail.has(d.slice(-TAIL))) index!.tail.set(d.slice(-TAIL), i);
    }
  });
  indexes.set(contacts, index);
  return index;
}

/** The local answer: a colleague, a door station or a contact; null when none of them knows the number. */
export function findLocalCaller(number: string | null | undefined, sources: CallerSources): CallerContact | null {
  const digits = digitsOf(number);
  if (!digits) return null;
  const contacts = sources.contacts();
  const index = indexOf(contacts);
  const contact = (i: number | undefined): CallerContact | null => {
    const c = i === undefined ? undefined : contacts[i];
    return c ? { id: c.id, display_name: c.name, organization_name: c.company } : null;
  };
  if (digits.length <= 4) {
    const colleague = sources.colleagues().find((c) => digitsOf(c.ext) === digits);
    if (colleague?.name) return { display_name: colleague.name };
    const station = sources.doorStation(String(number));
    if (station?.name) return { display_name: station.name };
    return contact(index.exact.get(digits));
  }
  const exact = index.exact.get(digits);
  const tail = digits.length >= TAIL ? index.tail.get(digits.slice(-TAIL)) : undefined;
  if (exact === undefined) return contact(tail);
  return contact(tail === undefined ? exact : Math.min(exact, tail));
}

export interface CallerNamesDeps extends CallerSources {
  /** The service's answer for a number; it throws or gives nothing for no match. */
  resolve(phone: string): Promise<unknown>;
}

export interface CallerNames {
  /** The caller's name, or "" (a longer unknown number is named once the service answered). */
  resolveCallerName(number: string | null | undefined): string;
  /**
   * For the incoming call display: the local contact as `{contact}`, else the
   * service's answer as it came (asked at most once per number), else null.
   */
  lookUp(number: string | null | undefined): Promise<unknown>;
  /** The numbers of the current calls and the pending incoming call: ask the service about the unknown ones. */
  seen(numbers: readonly (string | null | undefined)[]): void;
  /** Called when the service answered about a number. */
  subscribe(listener: () => void): () => void;
}

/** The name cache reads only a found contact's display name. */
function foundName(answer: unknown): string {
  const a = answer as ResolveAnswer | null;
  return a && typeof a === 'object' && a.found && typeof a.contact?.display_name === 'string' ? a.contact.display_name : '';
}

export function createCallerNames(deps: CallerNamesDeps): CallerNames {
  /** Digits form → the service's answer, or null after an error or an empty answer. */
  const cache = new Map<string, unknown>();
  const asking = new Map<string, Promise<unknown>>();
  const listeners = new Set<() => void>();

  function ask(number: string, digits: string): Promise<unknown> {
    if (cache.has(digits)) return Promise.resolve(cache.get(digits));
    let pending = asking.get(digits);
    if (!pending) {
      pending = Promise.resolve()
        .then(() => deps.resolve(number.trim()))
        .then(
          (answer) => answer ?? null,
          () => null,
        )
        .then((answer) => {
          cache.set(digits, answer);
          asking.delete(digits);
          for (const l of [...listeners]) l();
          return answer;
        });
      asking.set(digits, pending);
    }
    return pending;
  }

  return {
    resolveCallerName(number) {
      const local = findLocalCaller(number, deps);
      if (local) return local.display_name;
      return foundName(cache.get(digitsOf(number)));
    },
    async lookUp(number) {
      const local = findLocalCaller(number, deps);
      if (local) return { found: true, contact: local };
      const digits = digitsOf(number);
      if (digits.length <= 4) return null;
      return ask(String(number), digits);
    },
    seen(numbers) {
      for (const n of numbers) {
        const digits = digitsOf(n);
        if (digits.length <= 4 || cache.has(digits) || asking.has(digits)) continue;
        if (findLocalCaller(n, deps)) continue;
        void ask(String(n), digits);
      }
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}
