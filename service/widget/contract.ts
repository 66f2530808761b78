// The widget's side of the calendar requests: the addresses it asks, how the
// service's entries become calendar entries, and the bodies it sends when the
// user creates, moves or edits an entry. Pure, so that it is tested in Node.

/** One entry as the service sends it. */
export interface ServiceEvent {
  uid: string;
  title: string;
  /** ISO 8601; for all-day entries "YYYY-MM-DD". */
  start: string;
  /** Same form; all-day ends are exclusive. */
  end?: string | null;
  allDay?: boolean;
  location?: string | null;
  description?: string | null;
  url?: string | null;
  calendar?: string;
  kind?: 'event' | 'birthday';
  readOnly?: boolean;
  /** Set for an occurrence of a repeating entry (each occurrence carries the series' uid). */
  recurring?: boolean;
}

export interface MountOptions {
  /** "" for the page's own origin. */
  apiBase?: string;
  fetchOpts?: RequestInit;
  /** A colleague's calendar; without it the own one. */
  email?: string;
  /** The company contacts' birthdays in the own calendar. */
  birthdays?: boolean;
}

/** What the calendar component is given per entry. */
export interface EntryInput {
  id: string;
  title: string;
  start: string;
  end?: string;
  allDay: boolean;
  editable: boolean;
  classNames: string[];
  extendedProps: { kind: 'event' | 'birthday'; readOnly: boolean; series: boolean; location: string; description: string; url: string; calendar: string };
}

const text = (v: unknown) => (typeof v === 'string' ? v : '');

export function eventsUrl(o: MountOptions, from: string, to: string): string {
  const q = new URLSearchParams({ from, to });
  if (o.email) q.set('email', o.email);
  else if (o.birthdays) q.set('birthdays', '1');
  return `${o.apiBase ?? ''}/api/calendar/events?${q.toString()}`;
}

export function eventUrl(o: MountOptions, uid: string, withEmail = false): string {
  const path = `${o.apiBase ?? ''}/api/calendar/events/${encodeURIComponent(uid)}`;
  return withEmail && o.email ? `${path}?${new URLSearchParams({ email: o.email }).toString()}` : path;
}

/**
 * Entries without uid, title type or start are dropped rather than shown
 * wrong. An entry of a series (flagged, or sharing its uid with another in the
 * answer) cannot be dragged: the service changes the whole series by its uid,
 * so moving one occurrence would move the series' start to that day.
 */
export function toEntries(body: unknown): EntryInput[] {
  const list = (body as { events?: unknown } | null)?.events;
  if (!Array.isArray(list)) return [];
  const valid = (list as Partial<ServiceEvent>[]).filter(
    (raw): raw is Partial<ServiceEvent> & { uid: string; start: string } => !!raw && typeof raw.uid === 'string' && typeof raw.start === 'string' && raw.start !== '',
  );
  const seen = new Map<string, number>();
  for (const raw of valid) seen.set(raw.uid, (seen.get(raw.uid) ?? 0) + 1);
  const out: EntryInput[] = [];
  for (const raw of valid) {
    const kind = raw.kind === 'birthday' ? 'birthday' : 'event';
    const readOnly = raw.readOnly === true || kind === 'birthday';
    const series = raw.recurring === true || (seen.get(raw.uid) ?? 0) > 1;
    out.push({
      id: raw.uid,
      title: text(raw.title),
      start: raw.start,
      ...(typeof raw.end === 'string' && raw.end !== '' ? { end: raw.end } : {}),
      allDay: raw.allDay === true,
      editable: !readOnly && !series,
      classNames: [`orvocal__${kind}`],
      // The address stays out of the component's own `url`: it would follow it on a click.
      extendedProps: { kind, readOnly, series, location: text(raw.location), description: text(raw.description), url: text(raw.url), calendar: text(raw.calendar) },
    });
  }
  return out;
}

const pad = (n: number) => String(n).padStart(2, '0');

/** The local calendar day of a moment, "YYYY-MM-DD". */
export const localDay = (d: Date) => `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;

/** A moment in the form of a local date-time field, "YYYY-MM-DDTHH:MM". */
export const localDateTime = (d: Date) => `${localDay(d)}T${pad(d.getHours())}:${pad(d.getMinutes())}`;

export const addDays = (d: Date, n: number) => new Date(d.getFullYear(), d.getMonth(), d.getDate() + n, d.getHours(), d.getMinutes());

/** Start and end as the service takes them: days for all-day entries (end exclusive), UTC ISO times otherwise. */
export function when(start: Date, end: Date | null, allDay: boolean): { start: string; end?: string; allDay: boolean } {
  if (allDay) return { start: localDay(start), ...(end ? { end: localDay(end) } : {}), allDay };
  return { start: start.toISOString(), ...(end ? { end: end.toISOString() } : {}), allDay };
}

/** What the entry dialog holds; dates as its fields show them (an all-day end is the last day, inclusive). */
export interface EntryForm {
  title: string;
  allDay: boolean;
  /** "YYYY-MM-DD" (all-day) or "YYYY-MM-DDTHH:MM" (local). */
  start: string;
  end: string;
  location: string;
  description: string;
}

export class FormError extends Error {}

export const TITLE_MISSING = 'Bitte einen Titel eingeben.';
export const BAD_START = 'Bitte einen gültigen Beginn eingeben.';
export const BAD_END = 'Bitte ein gültiges Ende eingeben.';
export const END_BEFORE_START = 'Das Ende liegt vor dem Beginn.';

/** Reads a date field ("YYYY-MM-DD") or a local date-time field as a local moment. */
export function parseField(value: string, allDay: boolean): Date | null {
  const m = /^(\d{4})-(\d{2})-(\d{2})(?:T(\d{2}):(\d{2}))?$/.exec(value.trim());
  if (!m) return null;
  const [y, mo, d, h, mi] = [m[1], m[2], m[3], allDay ? '0' : (m[4] ?? '0'), allDay ? '0' : (m[5] ?? '0')].map(Number) as [number, number, number, number, number];
  const date = new Date(y, mo - 1, d, h, mi);
  return date.getFullYear() === y && date.getMonth() === mo - 1 && date.getDate() === d ? date : null;
}

/**
 * The body of a create (POST) or a change (PATCH) from the dialog. An empty
 * end leaves the length to the service (an hour, or the one day); location
 * and description are sent even when empty so that clearing them sticks.
 */
export function formBody(f: EntryForm, email: string | undefined): Record<string, unknown> {
  const title = f.title.trim();
  if (title === '') throw new FormError(TITLE_MISSING);
  const start = parseField(f.start, f.allDay);
  if (!start) throw new FormError(BAD_START);
  let end: Date | null = null;
  if (f.end.trim() !== '') {
    end = parseField(f.end, f.allDay);
    if (end && f.allDay) end = addDays(end, 1);
    // An all-day end is exclusive here already: the same day as the start would be no day at all.
    if (!end) throw new FormError(BAD_END);
    if (end.getTime() <= start.getTime()) throw new FormError(END_BEFORE_START);
  }
  return { title, ...when(start, end, f.allDay), location: f.location.trim(), description: f.description.trim(), ...(email ? { email } : {}) };
}

/** The dialog's fields for an entry's dates. */
export function formDates(start: Date, end: Date | null, allDay: boolean): { start: string; end: string } {
  if (allDay) return { start: localDay(start), end: localDay(end ? addDays(end, -1) : start) };
  return { start: localDateTime(start), end: end ? localDateTime(end) : '' };
}

/** A change of a series from the dialog: its texts only, the dates stay the series'. */
export function seriesBody(f: EntryForm, email: string | undefined): Record<string, unknown> {
  const title = f.title.trim();
  if (title === '') throw new FormError(TITLE_MISSING);
  return { title, location: f.location.trim(), description: f.description.trim(), ...(email ? { email } : {}) };
}
