/**
 * Calendars: VEVENTs in each person's Radicale collection "kalender"
 * (caldav.ts), read and written for oneself or for a colleague of the same
 * company (`email`), plus the company contacts' birthdays as read-only
 * all-day entries. Repeating events are unfolded into their occurrences in
 * the asked range (each carries the series' uid).
 *
 * The company needs the tenant module "calendar"; else 403 "module_not_enabled".
 */
import crypto from 'node:crypto';
import type { FastifyBaseLogger, FastifyInstance, FastifyRequest } from 'fastify';
import ICAL from 'ical.js';
import {
  CALENDAR_SLUG,
  CalDav,
  MODULE_NOT_ENABLED,
  SAFE_NAME,
  caldavFromEnv,
  dateValue,
  instantOf,
  localDate,
  parseCalendar,
  requireModule,
  setText,
  touch,
  wrapCalendar,
  type CalDavServer,
  type Person,
} from './caldav.ts';
import { HttpError, type Context } from './context.ts';
import { seedDemoTasks, taskRoutes, type TaskStore } from './tasks.ts';

export const MODULE = 'calendar';

export const BAD_RANGE = 'Ungültiger Zeitraum (from und to als ISO-Zeiten, höchstens fünf Jahre).';
export const TITLE_MISSING = 'Der Termin braucht einen Titel.';
export const BAD_TIME = 'Ungültige Zeitangabe.';
export const END_BEFORE_START = 'Das Ende liegt nicht nach dem Beginn.';
export const EVENT_NOT_FOUND = 'Termin nicht gefunden.';
export const PERSON_UNKNOWN = 'Diese Person gibt es in der Firma nicht.';

const DAY = 86_400_000;
const MAX_RANGE = 5 * 366 * DAY;
const MAX_OCCURRENCES = 1000;

export interface CalendarEvent {
  uid: string;
  title: string;
  start: string;
  end: string;
  allDay: boolean;
  location?: string;
  description?: string;
  url?: string;
  calendar: string;
  kind: 'event' | 'birthday';
  readOnly?: boolean;
  /** An occurrence of a series: changes by uid change the whole series. */
  recurring?: boolean;
}

const text = (v: unknown): string | undefined => (typeof v === 'string' && v !== '' ? v : undefined);
const tzidOf = (item: ICAL.Component, prop: string) => (item.getFirstProperty(prop)?.getParameter('tzid') as string | undefined) ?? null;

/** How a time is handed out: "YYYY-MM-DD" for a date, else an ISO instant. */
function shown(t: ICAL.Time, tzid: string | null): string {
  return t.isDate ? t.toString().slice(0, 10) : new Date(instantOf(t, tzid)).toISOString();
}

/** Start and end as instants (dates at local midnight), for comparing with the range. */
function span(t: ICAL.Time, tzid: string | null): number {
  return t.isDate ? new Date(t.year, t.month - 1, t.day).getTime() : instantOf(t, tzid);
}

/** Without DTEND or DURATION an event lasts a day (date) or no time. */
function endOf(vevent: ICAL.Component, start: ICAL.Time, end: ICAL.Time | null): ICAL.Time {
  if (end && (vevent.hasProperty('dtend') || vevent.hasProperty('duration'))) return end;
  const e = start.clone();
  if (start.isDate) e.adjust(1, 0, 0, 0);
  return e;
}

/** The event's entries within [from, to): one, or one per occurrence of a series. */
function entries(vevent: ICAL.Component, calendar: string, from: number, to: number): CalendarEvent[] {
  const ev = new ICAL.Event(vevent);
  const base = {
    uid: ev.uid,
    title: ev.summary || '(ohne Titel)',
    location: text(ev.location),
    description: text(ev.description),
    url: text(vevent.getFirstPropertyValue('url')),
    calendar,
    kind: 'event' as const,
  };
  const tzStart = tzidOf(vevent, 'dtstart');
  const tzEnd = tzidOf(vevent, 'dtend') ?? tzStart;
  const one = (start: ICAL.Time, end: ICAL.Time): CalendarEvent | null => {
    if (span(end, tzEnd) <= from && span(start, tzStart) < from) return null;
    if (span(start, tzStart) >= to) return null;
    return { ...base, start: shown(start, tzStart), end: shown(end, tzEnd), allDay: start.isDate };
  };
  if (!ev.isRecurring()) {
    const e = one(ev.startDate, endOf(vevent, ev.startDate, ev.endDate));
    return e ? [e] : [];
  }
  const out: CalendarEvent[] = [];
  const it = ev.iterator();
  for (let i = 0, next = it.next(); next && i < MAX_OCCURRENCES; i++, next = it.next()) {
    if (span(next, tzStart) >= to) break;
    const d = ev.getOccurrenceDetails(next);
    const e = one(d.startDate, endOf(vevent, d.startDate, d.endDate));
    if (e) out.push({ ...e, recurring: true });
  }
  return out;
}

/** Birthdays stored as "YYYY-MM-DD" or "--MM-DD", on each of their days in [from, to). */
export function birthdayEntries(rows: { id: number; display_name: string; birthday: string | null }[], calendar: string, from: number, to: number): CalendarEvent[] {
  const out: CalendarEvent[] = [];
  for (const r of rows) {
    const m = /^(?:\d{4}|-)-(\d{2})-(\d{2})$/.exec(r.birthday ?? '');
    if (!m) continue;
    const [month, day] = [Number(m[1]), Number(m[2])];
    for (let year = new Date(from).getFullYear(); year <= new Date(to).getFullYear(); year++) {
      // 29 February falls on the 28th in other years.
      const leapDay = month === 2 && day === 29 && new Date(year, 1, 29).getMonth() !== 1;
      const start = new Date(year, month - 1, leapDay ? 28 : day);
      if (start.getMonth() !== month - 1) continue;
      const end = new Date(year, month - 1, start.getDate() + 1);
      if (end.getTime() <= from || start.getTime() >= to) continue;
      out.push({
        uid: `birthday-${r.id}-${year}`,
        title: `🎂 ${r.display_name}`,
        start: localDate(start.getTime()),
        end: localDate(end.getTime()),
        allDay: true,
        calendar,
        kind: 'birthday',
        readOnly: true,
      });
    }
  }
  return out;
}

/** A time from the client: "YYYY-MM-DD" (or anything when `allDay`: its date part) is a date, else an instant. */
function parseWhen(raw: unknown, allDay: boolean): ICAL.Time {
  if (typeof raw !== 'string' || raw.length > 64) throw new HttpError(400, BAD_TIME);
  if (allDay) {
    const date = dateValue(/^\d{4}-\d{2}-\d{2}$/.test(raw) ? raw : Number.isNaN(Date.parse(raw)) ? '' : localDate(Date.parse(raw)));
    if (!date) throw new HttpError(400, BAD_TIME);
    return date;
  }
  const ms = Date.parse(raw);
  if (Number.isNaN(ms)) throw new HttpError(400, BAD_TIME);
  return ICAL.Time.fromJSDate(new Date(ms), true);
}

const isBareDate = (raw: unknown) => typeof raw === 'string' && /^\d{4}-\d{2}-\d{2}$/.test(raw);

/** One hour after a time, the next day after a date. */
function defaultEnd(start: ICAL.Time): ICAL.Time {
  const e = start.clone();
  e.adjust(start.isDate ? 1 : 0, start.isDate ? 0 : 1, 0, 0);
  return e;
}

function setWhen(vevent: ICAL.Component, start: ICAL.Time, end: ICAL.Time): void {
  if (end.compare(start) <= 0) throw new HttpError(400, END_BEFORE_START);
  for (const p of ['dtstart', 'dtend', 'duration']) vevent.removeAllProperties(p);
  vevent.addPropertyWithValue('dtstart', start);
  vevent.addPropertyWithValue('dtend', end);
}

interface EventBody {
  title?: unknown;
  start?: unknown;
  end?: unknown;
  allDay?: unknown;
  description?: unknown;
  location?: unknown;
  url?: unknown;
  email?: unknown;
}

const optionalText = (raw: unknown, max: number): string | null | undefined => {
  if (raw === undefined) return undefined;
  if (raw === null) return null;
  if (typeof raw !== 'string' || raw.length > max) throw new HttpError(400, 'Ungültiger Text.');
  return raw.trim() || null;
};

/** What one demo event says; times are days from today and hours of the local day. */
interface DemoEvent {
  email: string;
  uid: string;
  title: string;
  day: number;
  from?: number;
  to?: number;
  days?: number;
  location?: string;
  url?: string;
  rrule?: string;
}

const DEMO_EVENTS: DemoEvent[] = [
  { email: 'anna@demo.test', uid: 'demo-event-team', title: 'Teambesprechung', day: 0, from: 10, to: 11, location: 'Raum Elbe', rrule: 'FREQ=WEEKLY' },
  { email: 'anna@demo.test', uid: 'demo-event-schneider', title: 'Kundentermin Schneider Haustechnik', day: 1, from: 14, to: 15.5, url: 'https://crm.example.org/kontakte/schneider' },
  { email: 'anna@demo.test', uid: 'demo-event-messe', title: 'Messe Hamburg', day: 5, days: 2, location: 'Messehallen' },
  { email: 'ben@demo.test', uid: 'demo-event-zahnarzt', title: 'Zahnarzt', day: 1, from: 8, to: 9 },
];

export class CalendarStore {
  constructor(
    readonly caldav: CalDav,
    readonly now: () => number,
  ) {}

  async events(owner: Person, from: number, to: number): Promise<CalendarEvent[]> {
    const objs = await this.caldav.objects(owner, CALENDAR_SLUG, 'VEVENT', { from: new Date(from), to: new Date(to) });
    const out: CalendarEvent[] = [];
    for (const o of objs) {
      try {
        for (const vevent of parseCalendar(o.ics).getAllSubcomponents('vevent')) {
          // Changed single occurrences (RECURRENCE-ID) are left to the series here.
          if (vevent.hasProperty('recurrence-id')) continue;
          out.push(...entries(vevent, owner.email, from, to));
        }
      } catch {
        /* an object no parser reads stays out of the answer, not the others */
      }
    }
    return out;
  }

  async create(owner: Person, b: EventBody, uid: string = crypto.randomUUID()): Promise<CalendarEvent> {
    const title = typeof b.title === 'string' ? b.title.trim() : '';
    if (!title || title.length > 500) throw new HttpError(400, TITLE_MISSING);
    const allDay = b.allDay === true || (b.allDay === undefined && isBareDate(b.start));
    const start = parseWhen(b.start, allDay);
    const end = b.end === undefined || b.end === null || b.end === '' ? defaultEnd(start) : parseWhen(b.end, allDay);
    const vevent = new ICAL.Component('vevent');
    vevent.addPropertyWithValue('uid', uid);
    vevent.addPropertyWithValue('summary', title);
    vevent.addPropertyWithValue('created', ICAL.Time.fromJSDate(new Date(this.now()), true));
    setWhen(vevent, start, end);
    setText(vevent, 'description', optionalText(b.description, 20_000));
    setText(vevent, 'location', optionalText(b.location, 500));
    setText(vevent, 'url', optionalText(b.url, 2000));
    touch(vevent, this.now());
    vevent.updatePropertyWithValue('sequence', 0);
    await this.caldav.put(owner, { slug: CALENDAR_SLUG, uid }, wrapCalendar(vevent));
    return this.#one(vevent, owner);
  }

  async patch(owner: Person, uid: string, b: EventBody): Promise<CalendarEvent> {
    const obj = await this.caldav.find(owner, CALENDAR_SLUG, 'VEVENT', uid);
    if (!obj) throw new HttpError(404, EVENT_NOT_FOUND);
    const root = parseCalendar(obj.ics);
    const vevent = root.getAllSubcomponents('vevent').find((v) => !v.hasProperty('recurrence-id'));
    if (!vevent) throw new HttpError(404, EVENT_NOT_FOUND);
    if (b.title !== undefined) {
      const title = typeof b.title === 'string' ? b.title.trim() : '';
      if (!title || title.length > 500) throw new HttpError(400, TITLE_MISSING);
      vevent.updatePropertyWithValue('summary', title);
    }
    if (b.start !== undefined || b.end !== undefined || b.allDay !== undefined) {
      const ev = new ICAL.Event(vevent);
      const oldStart = ev.startDate;
      const oldEnd = endOf(vevent, oldStart, ev.endDate);
      const allDay = typeof b.allDay === 'boolean' ? b.allDay : b.start !== undefined ? isBareDate(b.start) : oldStart.isDate;
      const kept = allDay === oldStart.isDate;
      const start =
        b.start !== undefined
          ? parseWhen(b.start, allDay)
          : kept
            ? oldStart
            : parseWhen(allDay ? shown(oldStart, tzidOf(vevent, 'dtstart')) : `${oldStart.toString().slice(0, 10)}T09:00:00`, allDay);
      let end: ICAL.Time;
      if (b.end !== undefined && b.end !== null && b.end !== '') end = parseWhen(b.end, allDay);
      else if (kept) {
        // A moved event keeps its length.
        end = start.clone();
        end.addDuration(oldEnd.subtractDate(oldStart));
      } else end = defaultEnd(start);
      setWhen(vevent, start, end);
    }
    const desc = optionalText(b.description, 20_000);
    if (desc !== undefined) setText(vevent, 'description', desc);
    const loc = optionalText(b.location, 500);
    if (loc !== undefined) setText(vevent, 'location', loc);
    const url = optionalText(b.url, 2000);
    if (url !== undefined) setText(vevent, 'url', url);
    touch(vevent, this.now());
    await this.caldav.put(owner, obj, root.toString());
    return this.#one(vevent, owner);
  }

  async delete(owner: Person, uid: string): Promise<void> {
    const obj = await this.caldav.find(owner, CALENDAR_SLUG, 'VEVENT', uid);
    if (!obj) throw new HttpError(404, EVENT_NOT_FOUND);
    await this.caldav.remove(owner, obj);
  }

  /** The event as it is answered after a change: its first entry (a series' first occurrence). */
  #one(vevent: ICAL.Component, owner: Person): CalendarEvent {
    const ev = new ICAL.Event(vevent);
    const end = endOf(vevent, ev.startDate, ev.endDate);
    const tz = tzidOf(vevent, 'dtstart');
    return {
      uid: ev.uid,
      title: ev.summary,
      start: shown(ev.startDate, tz),
      end: shown(end, tzidOf(vevent, 'dtend') ?? tz),
      allDay: ev.startDate.isDate,
      location: text(ev.location),
      description: text(ev.description),
      url: text(vevent.getFirstPropertyValue('url')),
      calendar: owner.email,
      kind: 'event',
    };
  }

  async seedDemo(tenantId: number): Promise<void> {
    const now = new Date(this.now());
    for (const d of DEMO_EVENTS) {
      const owner = this.caldav.byEmail(tenantId, d.email);
      if (!owner) continue;
      const day = new Date(now.getFullYear(), now.getMonth(), now.getDate() + d.day);
      const at = (h: number) => new Date(day.getFullYear(), day.getMonth(), day.getDate(), Math.floor(h), (h % 1) * 60).toISOString();
      const body: EventBody =
        d.from === undefined
          ? { title: d.title, start: localDate(day.getTime()), end: localDate(new Date(day.getFullYear(), day.getMonth(), day.getDate() + (d.days ?? 1)).getTime()), allDay: true }
          : { title: d.title, start: at(d.from), end: at(d.to ?? d.from + 1) };
      try {
        await this.create(owner, { ...body, location: d.location, url: d.url }, d.uid);
        if (d.rrule) {
          const obj = (await this.caldav.find(owner, CALENDAR_SLUG, 'VEVENT', d.uid))!;
          const root = parseCalendar(obj.ics);
          root.getFirstSubcomponent('vevent')!.addPropertyWithValue('rrule', ICAL.Recur.fromString(d.rrule));
          await this.caldav.put(owner, obj, root.toString());
        }
      } catch (err) {
        // Left from an earlier run in the same data folder.
        if (!(err instanceof HttpError && err.statusCode === 409)) throw err;
      }
    }
  }
}

export function calendarRoutes(app: FastifyInstance, ctx: Context, caldav: CalDav): CalendarStore {
  const store = new CalendarStore(caldav, ctx.now);

  const me = (request: FastifyRequest): Person => {
    const { tenantId, userId } = request.auth!;
    requireModule(ctx.db, tenantId, MODULE);
    return caldav.person(tenantId, userId);
  };
  /** The own calendar, or a colleague's by address. */
  const ownerOf = (actor: Person, email: unknown): Person => {
    if (email === undefined || email === null || email === '') return actor;
    const p = caldav.byEmail(actor.tenantId, email);
    if (!p) throw new HttpError(404, PERSON_UNKNOWN);
    return p;
  };
  const uidParam = (request: FastifyRequest) => {
    const { uid } = request.params as { uid: string };
    if (!SAFE_NAME.test(uid)) throw new HttpError(404, EVENT_NOT_FOUND);
    return uid;
  };
  const bodySchema = { schema: { body: { type: 'object' } } };

  app.get('/api/calendar/colleagues', async (request) => caldav.roster(me(request)));

  app.get('/api/calendar/events', async (request) => {
    const actor = me(request);
    const q = request.query as { from?: string; to?: string; email?: string; birthdays?: string };
    const from = Date.parse(q.from ?? '');
    const to = Date.parse(q.to ?? '');
    if (Number.isNaN(from) || Number.isNaN(to) || to <= from || to - from > MAX_RANGE) throw new HttpError(400, BAD_RANGE);
    const owner = ownerOf(actor, q.email);
    const events = await store.events(owner, from, to);
    if (q.birthdays === '1' || q.birthdays === 'true') {
      const rows = ctx.db.prepare('SELECT id, display_name, birthday FROM contacts WHERE tenant_id = ? AND birthday IS NOT NULL').all(actor.tenantId) as {
        id: number;
        display_name: string;
        birthday: string | null;
      }[];
      events.push(...birthdayEntries(rows, owner.email, from, to));
    }
    // Dates sort as the local midnight they begin at.
    const at = (e: CalendarEvent) => (e.allDay ? new Date(`${e.start}T00:00:00`).getTime() : Date.parse(e.start));
    events.sort((a, b) => at(a) - at(b) || a.title.localeCompare(b.title, 'de'));
    return { events };
  });

  app.post<{ Body: EventBody }>('/api/calendar/events', bodySchema, async (request, reply) => {
    const actor = me(request);
    const owner = ownerOf(actor, request.body.email);
    return reply.code(201).send(await store.create(owner, request.body));
  });

  app.patch<{ Body: EventBody }>('/api/calendar/events/:uid', bodySchema, async (request) => {
    const actor = me(request);
    return store.patch(ownerOf(actor, request.body.email), uidParam(request), request.body);
  });

  app.delete('/api/calendar/events/:uid', async (request, reply) => {
    const actor = me(request);
    await store.delete(ownerOf(actor, (request.query as { email?: string }).email), uidParam(request));
    return reply.code(204).send();
  });

  return store;
}

/**
 * Calendars and tasks in Radicale (`server`; from the environment when not
 * given). Without a server the routes answer 503 "Kalender-Server nicht
 * erreichbar.". A freshly seeded database gets the demo's events and tasks
 * once the service is up.
 */
export function calendarAndTaskRoutes(app: FastifyInstance, ctx: Context, server: CalDavServer | null | undefined, seeded: boolean): void {
  const caldav = new CalDav(ctx.db, server === undefined ? caldavFromEnv() : server, app.log, ctx.now);
  let calendars: CalendarStore | null = null;
  let tasks: TaskStore | null = null;
  void app.register(async (scope) => {
    // The service's own handler turns every 5xx into "Interner Fehler.": an
    // absent calendar server is worth telling as such.
    scope.setErrorHandler((err, _request, reply) => {
      if (err instanceof HttpError && err.statusCode === 503) return reply.code(503).send({ error: err.message });
      throw err;
    });
    calendars = calendarRoutes(scope, ctx, caldav);
    tasks = taskRoutes(scope, ctx, caldav);
    // What a CalDAV client (a desktop calendar, a phone's reminders) needs to
    // show the same calendar and lists: the user's own account only.
    scope.get('/api/calendar/caldav-account', async (request) => {
      const { tenantId, userId } = request.auth!;
      const on = ctx.db.prepare("SELECT 1 FROM tenant_modules WHERE tenant_id = ? AND module IN ('calendar', 'tasks')").get(tenantId);
      if (!on) throw new HttpError(403, MODULE_NOT_ENABLED, MODULE_NOT_ENABLED);
      const me = caldav.person(tenantId, userId);
      await caldav.ensure(me);
      return caldav.account(me);
    });
  });
  if (!seeded || !caldav.available) return;
  app.addHook('onReady', async () => {
    const demo = ctx.db.prepare("SELECT id FROM tenants WHERE slug = 'demo'").get() as { id: number } | undefined;
    if (!demo) return;
    try {
      await calendars!.seedDemo(demo.id);
      await seedDemoTasks(tasks!, demo.id, app.log);
    } catch (err) {
      demoFailed(app.log, err);
    }
  });
}

function demoFailed(log: FastifyBaseLogger, err: unknown): void {
  log.warn({ err }, 'CalDAV: Demo-Termine und -Aufgaben nicht angelegt');
}
