// The suggestions under the dial field: colleagues first, then contacts, as
// few as fit on a glance. Worked out without a DOM; the field only renders.
import type { ColleagueRecord } from '../../core/presence/api';
import type { DialTarget } from '../../softphone/dial-number';
import type { ContactEntry } from './contact-entry';
import { DIAL_TEXTS } from './texts';

export const DIAL_SEARCH_DELAY_MS = 120;
export const MAX_SUGGESTIONS = 8;

export interface Suggestion {
  key: string;
  kind: 'colleague' | 'contact';
  title: string;
  sub: string;
  /** What is dialled: the extension, or the contact's first number. */
  number: string;
  contact?: ContactEntry;
}

/** All characters but 0-9 and "+" removed. */
export function digitsForm(text: string): string {
  return text.replace(/[^0-9+]/g, '');
}

export function dialSuggestions(
  text: string,
  colleagues: readonly ColleagueRecord[],
  contacts: readonly ContactEntry[],
  max = MAX_SUGGESTIONS,
): Suggestion[] {
  const needle = text.trim().toLowerCase();
  if (!needle) return [];
  const digits = digitsForm(text);
  // A lone "+" would be in every international number.
  const byDigits = /\d/.test(digits);
  const has = (s: string | null | undefined) => !!s && s.toLowerCase().includes(needle);
  const out: Suggestion[] = [];
  for (const c of colleagues) {
    if (out.length >= max) return out;
    const ext = c.ext ?? '';
    const shownExt = c.display_extension || ext;
    if (has(c.name) || (byDigits && (ext.includes(digits) || (c.display_extension ?? '').includes(digits)))) {
      out.push({ key: `colleague-${c.id}`, kind: 'colleague', title: c.name, sub: DIAL_TEXTS.extension(shownExt), number: ext });
    }
  }
  for (const c of contacts) {
    if (out.length >= max) return out;
    const numberMatch = byDigits && c.tel.some((t) => digitsForm(t.e164 || t.number).includes(digits));
    if (!(has(c.name) || has(c.company) || numberMatch)) continue;
    const first = c.tel[0];
    const firstNumber = first ? first.e164 || first.number : '';
    out.push({
      key: `contact-${c.id}`,
      kind: 'contact',
      title: c.name,
      sub: [c.company, first?.number || first?.e164 || ''].filter(Boolean).join(' · '),
      number: firstNumber,
      contact: c,
    });
  }
  return out;
}

/** What a chosen suggestion dials, with the field's anonymous switch and line passed through. */
export function suggestionTarget(s: Suggestion, pass: Pick<DialTarget, 'clir' | 'line'>): DialTarget {
  const c = s.contact;
  return {
    name: s.title,
    number: s.number,
    ...(c ? { company: c.company, initials: c.initials, bg: c.bg } : {}),
    ...pass,
  };
}
