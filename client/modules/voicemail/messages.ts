// What a message card says about a message: who called (the telephone
// system's caller id, named from the address book where it can be), when,
// and for how long.
import type { VoicemailMessage } from './api';
import { MAILBOX_TEXTS as T } from './view-texts';

/** The part of a contact the caller name needs. */
export interface NamedNumbers {
  name: string;
  tel: readonly { number?: string; e164?: string }[];
}

const TAIL = 7;
const MIN_SHOWN_DIGITS = 5;
const digitsOf = (s: string) => s.replace(/\D/g, '');

/**
 * The caller's name: a quoted name that is not a number, else the first
 * contact whose number ends with the caller's last seven digits, else the
 * digits when there are enough to be a phone number, else the text itself.
 */
export function callerName(callerid: string | null | undefined, contacts: readonly NamedNumbers[]): string {
  const text = (callerid ?? '').trim();
  const quoted = /"([^"]*)"/.exec(text)?.[1]?.trim();
  if (quoted && !/^\+?\d+$/.test(quoted)) return quoted;
  const bracketed = /<([^>]*)>/.exec(text)?.[1];
  const digits = digitsOf(bracketed ?? text);
  if (!digits) return text || T.unknown;
  // A number shorter than the tail (an extension) would match the end of
  // every contact number that happens to end alike: only the whole number counts.
  const matches = digits.length >= TAIL ? (d: string) => d.endsWith(digits.slice(-TAIL)) : (d: string) => d === digits;
  for (const c of contacts) {
    if (c.tel.some((t) => matches(digitsOf(t.e164 || t.number || '')))) return c.name;
  }
  if (digits.length >= MIN_SHOWN_DIGITS) return digits;
  return text || T.unknown;
}

const BERLIN = new Intl.DateTimeFormat('de-DE', {
  timeZone: 'Europe/Berlin',
  day: '2-digit',
  month: '2-digit',
  year: 'numeric',
  hour: '2-digit',
  minute: '2-digit',
});

/** `origdate` as the system wrote it, else `origtime` in Berlin time; empty when neither says anything. */
export function messageDate(m: Pick<VoicemailMessage, 'origdate' | 'origtime'>): string {
  if (m.origdate?.trim()) return m.origdate.trim();
  const seconds = Number(m.origtime);
  if (!m.origtime?.trim() || !Number.isFinite(seconds)) return '';
  return BERLIN.format(new Date(seconds * 1000));
}

/** m:ss, or null when the message has no usable length. */
export function messageLength(duration: string | null | undefined): string | null {
  if (duration === undefined || duration === null || duration.trim() === '') return null;
  const total = Math.round(Number(duration));
  if (!Number.isFinite(total) || total < 0) return null;
  return `${Math.floor(total / 60)}:${String(total % 60).padStart(2, '0')}`;
}

/** The card's second line: date, then " · " and the length when there is one. */
export function messageMeta(m: VoicemailMessage): string {
  const length = messageLength(m.duration);
  const date = messageDate(m);
  return length === null ? date : `${date} · ${length}`;
}
