/**
 * Contact and calendar cards sent in the chat: a vCard becomes company
 * contacts (new ones created, known ones completed), an iCalendar file the
 * event the client offers to put into the calendar. Both are read with
 * ical.js, which parses iCalendar and vCard (as jCard) alike.
 */
import ICAL from 'ical.js';
import { phoneMatchKey, type ContactInput, type ContactStore } from './contacts.ts';
import { HttpError } from './context.ts';

export const CARD_UNREADABLE = 'Die Kontaktdatei lässt sich nicht lesen.';
export const CALENDAR_UNREADABLE = 'Die Kalenderdatei lässt sich nicht lesen.';
export const NOT_A_CARD = 'Diese Nachricht enthält keine Kontaktdatei.';

export interface ImportResult {
  name: string;
  phone: string | null;
  detail: string | null;
  status: 'neu' | 'ergaenzt' | 'unveraendert';
  existing_name: string | null;
  added: string[];
}

export interface CardEvent {
  title: string;
  start: string;
  end: string | null;
  location: string | null;
  description: string | null;
  url: string | null;
}

type Jcal = ConstructorParameters<typeof ICAL.Component>[0];

function components(text: string, kind: string): ICAL.Component[] {
  const parsed = ICAL.parse(text) as unknown as Jcal | Jcal[];
  const list: Jcal[] = Array.isArray(parsed) && typeof parsed[0] !== 'string' ? (parsed as Jcal[]) : [parsed as Jcal];
  return list.map((j) => new ICAL.Component(j)).filter((c) => c.name === kind);
}

const str = (v: unknown): string | null => {
  const s = Array.isArray(v) ? v.filter((x) => typeof x === 'string' && x.trim()).join(' ') : typeof v === 'string' ? v : null;
  return s && s.trim() ? s.trim() : null;
};

/** One card as a contact to store. */
export function contactOfCard(card: ICAL.Component): ContactInput & { display_name: string } {
  const n = card.getFirstPropertyValue('n') as unknown;
  const [last, first] = Array.isArray(n) ? n.map((p) => str(p)) : [null, null];
  const org = str(card.getFirstPropertyValue('org'));
  const display = str(card.getFirstPropertyValue('fn')) ?? ([first, last].filter(Boolean).join(' ') || org || '');
  const phones = card
    .getAllProperties('tel')
    .map((p) => str(p.getFirstValue())?.replace(/^tel:/i, '') ?? null)
    .filter((t): t is string => !!t && phoneMatchKey(t) !== null);
  const emails = card
    .getAllProperties('email')
    .map((p) => str(p.getFirstValue())?.replace(/^mailto:/i, ''))
    .filter((e): e is string => !!e && /^[^\s@]+@[^\s@]+$/.test(e));
  const adr = card.getFirstPropertyValue('adr') as unknown;
  const parts = Array.isArray(adr) ? adr.map((p) => str(p)) : [];
  const address = parts.length >= 7 && (parts[2] || parts[3] || parts[5]) ? [{ street: parts[2], city: parts[3], zip: parts[5], country: parts[6] }] : [];
  return {
    contact_type: !first && !last && !str(card.getFirstPropertyValue('fn')) && org ? 'organization' : 'person',
    display_name: display,
    first_name: first,
    last_name: last,
    organization_name: org,
    job_title: str(card.getFirstPropertyValue('title')),
    website: str(card.getFirstPropertyValue('url')),
    phones: phones.map((t, i) => ({ number_raw: t, is_primary: i === 0 })),
    emails: emails.map((e, i) => ({ email: e, is_primary: i === 0 })),
    addresses: address,
    origin_source: 'chat',
  };
}

export function parseCards(text: string): ReturnType<typeof contactOfCard>[] {
  let cards: ICAL.Component[];
  try {
    cards = components(text, 'vcard');
  } catch {
    throw new HttpError(422, CARD_UNREADABLE, 'unreadable');
  }
  return cards.map(contactOfCard).filter((c) => c.display_name || c.phones!.length > 0);
}

/** What a merge brought, as the user reads it. */
const FIELD_TEXT: Record<string, string> = {
  organization_name: 'Firma',
  job_title: 'Position',
  website: 'Webseite',
  first_name: 'Vorname',
  last_name: 'Nachname',
};

/**
 * Creates or completes the company's contacts from the cards: a card whose
 * number or e-mail address a contact already has completes that contact,
 * any other card becomes a new one.
 */
export function importCards(contacts: ContactStore, tenantId: number, text: string): ImportResult[] {
  return contacts.db.transaction(() =>
    parseCards(text).map((c): ImportResult => {
      const phone = c.phones![0]?.number_raw ?? null;
      const detail = c.organization_name ?? c.emails![0]?.email ?? null;
      const name = c.display_name || phone || '';
      const keys = c.phones!.map((p) => phoneMatchKey(p.number_raw!)).filter((k): k is string => !!k);
      const emails = c.emails!.map((e) => e.email!.toLowerCase());
      const existing = contacts.findExisting(tenantId, keys, emails);
      if (existing === null) {
        contacts.create(tenantId, { ...c, display_name: name });
        return { name, phone, detail, status: 'neu', existing_name: null, added: [] };
      }
      const [before] = contacts.records([contacts.row(tenantId, existing)!]) as Snapshot[];
      const changed = contacts.mergeInto(tenantId, existing, c);
      const [after] = contacts.records([contacts.row(tenantId, existing)!]) as Snapshot[];
      const added = changed ? whatWasAdded(before!, after!) : [];
      return { name, phone, detail, status: changed ? 'ergaenzt' : 'unveraendert', existing_name: before!.display_name, added };
    }),
  )();
}

interface Snapshot {
  display_name: string;
  phones: { number_raw: string }[];
  emails: { email: string }[];
  addresses: unknown[];
  [field: string]: unknown;
}

function whatWasAdded(before: Snapshot, after: Snapshot): string[] {
  const added: string[] = [];
  for (const [field, label] of Object.entries(FIELD_TEXT)) if (!before[field] && after[field]) added.push(label);
  const phones = new Set(before.phones.map((p) => p.number_raw));
  for (const p of after.phones) if (!phones.has(p.number_raw)) added.push(p.number_raw);
  const emails = new Set(before.emails.map((e) => e.email));
  for (const e of after.emails) if (!emails.has(e.email)) added.push(e.email);
  if (before.addresses.length === 0 && after.addresses.length > 0) added.push('Adresse');
  return added;
}

/** The UTC instant of a wall-clock time in an IANA zone (the file's zone table is not needed for these). */
function zonedToUtc(t: ICAL.Time, zone: string): Date | null {
  let guess = Date.UTC(t.year, t.month - 1, t.day, t.hour, t.minute, t.second);
  try {
    const fmt = new Intl.DateTimeFormat('en-US', {
      timeZone: zone,
      hourCycle: 'h23',
      year: 'numeric',
      month: '2-digit',
      day: '2-digit',
      hour: '2-digit',
      minute: '2-digit',
      second: '2-digit',
    });
    // Twice: the first step can land across a change of offset.
    for (let i = 0; i < 2; i++) {
      const p = Object.fromEntries(fmt.formatToParts(new Date(guess)).map((x) => [x.type, Number(x.value)]));
      const shown = Date.UTC(p.year!, p.month! - 1, p.day!, p.hour!, p.minute!, p.second!);
      guess += Date.UTC(t.year, t.month - 1, t.day, t.hour, t.minute, t.second) - shown;
    }
    return new Date(guess);
  } catch {
    return null;
  }
}

/** A date-time as an ISO time in UTC; an all-day date as YYYY-MM-DD. */
function when(t: ICAL.Time | null, tzid: string | null): string | null {
  if (!t) return null;
  if (t.isDate) return t.toString().slice(0, 10);
  if (t.zone === ICAL.Timezone.utcTimezone) return t.toJSDate().toISOString();
  const zoned = tzid ? zonedToUtc(t, tzid) : null;
  // Floating times (no zone) are the reader's local time, as the client reads chat times.
  return (zoned ?? t.toJSDate()).toISOString();
}

/** The first event of a calendar file, or null when it has none. */
export function eventOfCalendar(text: string): CardEvent | null {
  let events: ICAL.Component[];
  try {
    events = components(text, 'vcalendar').flatMap((c) => c.getAllSubcomponents('vevent'));
  } catch {
    throw new HttpError(422, CALENDAR_UNREADABLE, 'unreadable');
  }
  const ev = events[0];
  if (!ev) return null;
  const e = new ICAL.Event(ev);
  const tzid = (p: string) => (ev.getFirstProperty(p)?.getParameter('tzid') as string | undefined) ?? null;
  const start = when(e.startDate, tzid('dtstart'));
  if (!start) return null;
  return {
    title: str(e.summary) ?? 'Termin',
    start,
    end: when(ev.hasProperty('dtend') || ev.hasProperty('duration') ? e.endDate : null, tzid('dtend') ?? tzid('dtstart')),
    location: str(e.location),
    description: str(e.description),
    url: str(ev.getFirstPropertyValue('url')),
  };
}
