// Filtering and letter groups of the "Kontakte" list, apart from the view so
// that a keystroke over thousands of contacts stays a plain scan: each entry's
// search key is made once (entries are built once per load and never changed)
// and kept beside the entry.
import type { ContactEntry } from '../contact-entry';
import { labelText, PHONE_LABELS } from '../labels';

interface SearchKey {
  name: string;
  company: string;
  /** Every number without blanks, separated by a character no query holds after blank removal. */
  numbers: string;
}

// Two caches: the first paint needs only the letters, a search the rest.
const letters = new WeakMap<ContactEntry, string>();
const keys = new WeakMap<ContactEntry, SearchKey>();

const BLANKS = /\s+/g;
const noBlanks = (s: string) => (/\s/.test(s) ? s.replace(BLANKS, '') : s);

/** The upper-cased first character of the last word of the name; "?" without one. */
export function letterOf(name: string): string {
  const n = name.trimEnd();
  let i = n.length;
  while (i > 0 && !/\s/.test(n[i - 1]!)) i--;
  if (i === n.length) return '?';
  return String.fromCodePoint(n.codePointAt(i)!).toUpperCase();
}

function letterKey(e: ContactEntry): string {
  let l = letters.get(e);
  if (l === undefined) {
    l = letterOf(e.name);
    letters.set(e, l);
  }
  return l;
}

function keyOf(e: ContactEntry): SearchKey {
  let k = keys.get(e);
  if (!k) {
    let numbers = '';
    for (const t of e.tel) {
      if (t.number) numbers += `${noBlanks(t.number)}\n`;
      if (t.e164) numbers += `${noBlanks(t.e164)}\n`;
    }
    k = { name: e.name.toLowerCase(), company: e.company.toLowerCase(), numbers };
    keys.set(e, k);
  }
  return k;
}

/**
 * Makes the search keys of `count` entries from `from` on, so that the first
 * keystroke finds them ready; returns where to go on.
 */
export function prepareSearch(list: readonly ContactEntry[], from: number, count: number): number {
  const end = Math.min(list.length, from + count);
  for (let i = from; i < end; i++) keyOf(list[i]!);
  return end;
}

/** The entries whose name or company holds the text, or one of whose numbers holds it (blanks ignored on both sides). */
export function filterContacts(list: readonly ContactEntry[], text: string): readonly ContactEntry[] {
  const q = text.trim().toLowerCase();
  if (!q) return list;
  const digits = noBlanks(q);
  return list.filter((e) => {
    const k = keyOf(e);
    return k.name.includes(q) || k.company.includes(q) || k.numbers.includes(digits);
  });
}

/**
 * The same filter, narrowing the previous result while the user keeps typing
 * at the end: an entry the longer text finds was found by the shorter one.
 */
export function createNarrowingFilter(): (list: readonly ContactEntry[], text: string) => readonly ContactEntry[] {
  let lastList: readonly ContactEntry[] | null = null;
  let lastQuery = '';
  let lastResult: readonly ContactEntry[] = [];
  return (list, text) => {
    const q = text.trim().toLowerCase();
    const from = list === lastList && lastQuery !== '' && q.startsWith(lastQuery) ? lastResult : list;
    const result = filterContacts(from, q);
    lastList = list;
    lastQuery = q;
    lastResult = result;
    return result;
  };
}

export interface LetterGroup {
  letter: string;
  entries: ContactEntry[];
}

const collator = new Intl.Collator('de');

/** Groups by letter, sorted by the letters; the entries keep their order. */
export function groupContacts(list: readonly ContactEntry[]): LetterGroup[] {
  const groups = new Map<string, ContactEntry[]>();
  for (const e of list) {
    const letter = letterKey(e);
    const g = groups.get(letter);
    if (g) g.push(e);
    else groups.set(letter, [e]);
  }
  return [...groups].map(([letter, entries]) => ({ letter, entries })).sort((a, b) => collator.compare(a.letter, b.letter));
}

/** A row of the rendered list: a letter heading or a contact. */
export type ListRow = { kind: 'letter'; letter: string } | { kind: 'contact'; entry: ContactEntry };

/** The groups as rows, cut after `limit` contacts so that only what can be seen is built. */
export function listRows(groups: readonly LetterGroup[], limit: number): { rows: ListRow[]; shown: number; total: number } {
  const rows: ListRow[] = [];
  let shown = 0;
  let total = 0;
  for (const g of groups) {
    total += g.entries.length;
    if (shown >= limit) continue;
    rows.push({ kind: 'letter', letter: g.letter });
    for (const entry of g.entries) {
      if (shown >= limit) break;
      rows.push({ kind: 'contact', entry });
      shown++;
    }
  }
  return { rows, shown, total };
}

const MOBILE_TEXTS = new Set([labelText(PHONE_LABELS, 'mobile'), labelText(PHONE_LABELS, 'private_mobile')]);

/**
 * The number for a chat: the first mobile one with an E.164 form, else the
 * first with one, reduced to its digits; empty when none has an E.164 form.
 */
export function chatNumber(e: Pick<ContactEntry, 'tel'>): string {
  const withE164 = e.tel.filter((t) => t.e164.replace(/\D/g, ''));
  const pick = withE164.find((t) => MOBILE_TEXTS.has(t.label)) ?? withE164[0];
  return pick ? pick.e164.replace(/\D/g, '') : '';
}

/** The click-to-chat address for a number's digits. */
export function chatAddress(base: string, digits: string): string {
  return base + digits;
}
