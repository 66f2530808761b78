/**
 * The service's way into Radicale, where calendars and task lists live, so
 * that any CalDAV client sees what the web client sees.
 *
 * Every user of a company gets an account of their own on first use: the
 * login is "u<user id>" (stable, never taken from a request), the password is
 * made here and kept in the table `caldav_accounts`; the accounts file in
 * Radicale's data folder is written from that table. Radicale runs with the
 * rights "owner_only", so an account reaches only its own collections; the
 * service acts for a person with that person's account.
 *
 * Collections ("slugs") and objects are addressed by names that match
 * `SAFE_NAME`; an object is found by its iCalendar UID inside the collection,
 * never by a path built from request input.
 */
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import type { FastifyBaseLogger } from 'fastify';
import ICAL from 'ical.js';
import { calendarQuery, makeCalendar, propfind } from 'tsdav';
import { HttpError } from './context.ts';
import { serverTimestamp, type Db } from './db.ts';

export interface CalDavServer {
  /** Radicale's base address, e.g. "http://127.0.0.1:5232/". */
  url: string;
  /** Radicale's data folder; the accounts file "users" in it is written by the service. */
  dir: string;
}

/** From `make run`: TAVRIN_CALDAV_URL and TAVRIN_CALDAV_DIR, both or nothing. */
export function caldavFromEnv(env: NodeJS.ProcessEnv = process.env): CalDavServer | null {
  const url = env.TAVRIN_CALDAV_URL;
  const dir = env.TAVRIN_CALDAV_DIR;
  return url && dir ? { url, dir } : null;
}

export const CALDAV_DOWN = 'Kalender-Server nicht erreichbar.';
export const CHANGED_MEANWHILE = 'Der Eintrag wurde inzwischen anderswo geändert. Bitte neu laden.';
export const MODULE_NOT_ENABLED = 'module_not_enabled';

/** Collection names and UIDs that may go into a URL: no slash, no leading dot. */
export const SAFE_NAME = /^[A-Za-z0-9_@-][A-Za-z0-9._@-]{0,199}$/;

export const CALENDAR_SLUG = 'kalender';
export const DEFAULT_LIST = 'aufgaben';
export const DEFAULT_LIST_COLOR = '#3b82f6';

const PRODID = '-//Orvo Tavrin//Stand-in//DE';

/** The person a calendar or list belongs to. */
export interface Person {
  id: number;
  tenantId: number;
  email: string;
  name: string;
}

export interface Collection {
  slug: string;
  name: string;
  color: string | null;
  components: string[];
}

export interface DavObject {
  /** Absolute address of the object. */
  url: string;
  etag: string | null;
  ics: string;
}

/** 403 `{error: "module_not_enabled"}` unless the company has `module`. */
export function requireModule(db: Db, tenantId: number, module: string): void {
  const on = db.prepare('SELECT 1 FROM tenant_modules WHERE tenant_id = ? AND module = ?').get(tenantId, module);
  if (!on) throw new HttpError(403, MODULE_NOT_ENABLED, MODULE_NOT_ENABLED);
}

export class CalDav {
  readonly #db: Db;
  readonly #server: CalDavServer | null;
  readonly #log: FastifyBaseLogger;
  readonly #now: () => number;
  /** Accounts whose collections exist in this run (a promise while they are made). */
  readonly #ready = new Map<number, Promise<void>>();

  constructor(db: Db, server: CalDavServer | null, log: FastifyBaseLogger, now: () => number) {
    this.#db = db;
    this.#server = server;
    this.#log = log;
    this.#now = now;
    db.exec(`CREATE TABLE IF NOT EXISTS caldav_accounts (
      user_id     INTEGER PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
      password    TEXT NOT NULL,
      created_at  TEXT NOT NULL
    )`);
    // Radicale's data folder may be new while the database is not.
    if (server) this.#writeAccounts();
  }

  get available(): boolean {
    return this.#server !== null;
  }

  /** The signed-in user. */
  person(tenantId: number, userId: number): Person {
    const row = this.#db.prepare('SELECT id, tenant_id, email, name FROM users WHERE id = ? AND tenant_id = ?').get(userId, tenantId) as
      | { id: number; tenant_id: number; email: string; name: string }
      | undefined;
    if (!row) throw new HttpError(401, 'Nicht angemeldet oder Sitzung abgelaufen.');
    return { id: row.id, tenantId: row.tenant_id, email: row.email.toLowerCase(), name: row.name };
  }

  /** A user of the same company by address (any case), or null. */
  byEmail(tenantId: number, email: unknown): Person | null {
    if (typeof email !== 'string' || email.length > 320) return null;
    const row = this.#db.prepare('SELECT id, tenant_id, email, name FROM users WHERE tenant_id = ? AND lower(email) = ?').get(tenantId, email.trim().toLowerCase()) as
      | { id: number; tenant_id: number; email: string; name: string }
      | undefined;
    return row ? { id: row.id, tenantId: row.tenant_id, email: row.email.toLowerCase(), name: row.name } : null;
  }

  /** The company's people besides `me`, by name. */
  roster(me: Person): { me: string; colleagues: { email: string; name: string }[] } {
    const rows = this.#db.prepare('SELECT email, name FROM users WHERE tenant_id = ? AND id <> ? ORDER BY name, email').all(me.tenantId, me.id) as {
      email: string;
      name: string;
    }[];
    return { me: me.email, colleagues: rows.map((r) => ({ email: r.email.toLowerCase(), name: r.name })) };
  }

  #server_(): CalDavServer {
    if (!this.#server) throw new HttpError(503, CALDAV_DOWN);
    return this.#server;
  }

  #writeAccounts(): void {
    const server = this.#server_();
    const rows = this.#db.prepare('SELECT user_id, password FROM caldav_accounts ORDER BY user_id').all() as { user_id: number; password: string }[];
    const file = path.join(server.dir, 'users');
    const tmp = `${file}.${process.pid}.tmp`;
    fs.writeFileSync(tmp, rows.map((r) => `u${r.user_id}:${r.password}\n`).join(''), { mode: 0o600 });
    fs.renameSync(tmp, file);
  }

  /** Login and password of the person's account, made on first use. */
  #credentials(p: Person): { login: string; password: string } {
    let row = this.#db.prepare('SELECT password FROM caldav_accounts WHERE user_id = ?').get(p.id) as { password: string } | undefined;
    if (!row) {
      row = { password: crypto.randomBytes(24).toString('base64url') };
      this.#db.prepare('INSERT INTO caldav_accounts (user_id, password, created_at) VALUES (?, ?, ?)').run(p.id, row.password, serverTimestamp(this.#now()));
      this.#writeAccounts();
    }
    return { login: `u${p.id}`, password: row.password };
  }

  /** Where a CalDAV client finds the person's collections, and how it signs in. */
  account(p: Person): { home: string; login: string; password: string } {
    const { login, password } = this.#credentials(p);
    return { home: new URL(`${login}/`, this.#server_().url).href, login, password };
  }

  #headers(p: Person): Record<string, string> {
    const { login, password } = this.#credentials(p);
    return { authorization: `Basic ${Buffer.from(`${login}:${password}`).toString('base64')}` };
  }

  #collectionUrl(p: Person, slug: string): string {
    if (!SAFE_NAME.test(slug)) throw new HttpError(400, 'Ungültiger Name.');
    return new URL(`u${p.id}/${slug}/`, this.#server_().url).href;
  }

  /** Runs a request to Radicale; an unreachable server becomes 503. */
  async #dav<T>(what: string, run: () => Promise<T>): Promise<T> {
    this.#server_();
    try {
      return await run();
    } catch (err) {
      if (err instanceof HttpError) throw err;
      this.#log.warn({ err }, `CalDAV: ${what} fehlgeschlagen`);
      throw new HttpError(503, CALDAV_DOWN);
    }
  }

  /** Makes the account's calendar and default task list unless this run has seen them. */
  async ensure(p: Person): Promise<void> {
    let ready = this.#ready.get(p.id);
    if (!ready) {
      ready = (async () => {
        await this.makeCollection(p, CALENDAR_SLUG, 'Kalender', '#10b981', 'VEVENT');
        await this.makeCollection(p, DEFAULT_LIST, 'Aufgaben', DEFAULT_LIST_COLOR, 'VTODO');
      })();
      this.#ready.set(p.id, ready);
      ready.catch(() => this.#ready.delete(p.id));
    }
    await ready;
  }

  /** Creates a collection; one that exists already is left as it is. */
  async makeCollection(p: Person, slug: string, name: string, color: string, component: 'VEVENT' | 'VTODO'): Promise<void> {
    const url = this.#collectionUrl(p, slug);
    const [res] = await this.#dav('MKCALENDAR', () =>
      makeCalendar({
        url,
        headers: this.#headers(p),
        props: {
          'd:displayname': name,
          'ca:calendar-color': color,
          'c:supported-calendar-component-set': { 'c:comp': { _attributes: { name: component } } },
        },
      }),
    );
    // 409/405: it is there already.
    if (res && !res.ok && res.status !== 409 && res.status !== 405) {
      this.#log.warn(`CalDAV: MKCALENDAR ${slug} → ${res.status}`);
      throw new HttpError(503, CALDAV_DOWN);
    }
  }

  /** The person's calendar collections. */
  async collections(p: Person): Promise<Collection[]> {
    await this.ensure(p);
    const home = new URL(`u${p.id}/`, this.#server_().url).href;
    const answers = await this.#dav('PROPFIND', () =>
      propfind({
        url: home,
        depth: '1',
        headers: this.#headers(p),
        props: { 'd:displayname': {}, 'ca:calendar-color': {}, 'c:supported-calendar-component-set': {}, 'd:resourcetype': {} },
      }),
    );
    this.#check(answers, 'PROPFIND');
    const out: Collection[] = [];
    for (const a of answers) {
      const slug = decodeURIComponent((a.href ?? '').replace(/\/+$/, '').split('/').pop() ?? '');
      if (!a.props?.resourcetype || !('calendar' in a.props.resourcetype) || !SAFE_NAME.test(slug)) continue;
      const comps = a.props.supportedCalendarComponentSet?.comp;
      const components = [comps ?? []].flat().map((c: { _attributes?: { name?: string } }) => c?._attributes?.name ?? '').filter(Boolean);
      const name = typeof a.props.displayname === 'string' ? a.props.displayname : slug;
      const color = typeof a.props.calendarColor === 'string' ? a.props.calendarColor : null;
      // A collection without the property takes every kind.
      out.push({ slug, name, color, components: components.length ? components : ['VEVENT', 'VTODO'] });
    }
    return out.sort((x, y) => (x.slug === DEFAULT_LIST ? -1 : y.slug === DEFAULT_LIST ? 1 : x.name.localeCompare(y.name, 'de')));
  }

  /**
   * The objects of one collection holding a `component`, optionally only
   * those touching a time range (UTC instants). 404 for a collection the
   * person does not have.
   */
  async objects(p: Person, slug: string, component: 'VEVENT' | 'VTODO', range?: { from: Date; to: Date }): Promise<DavObject[]> {
    await this.ensure(p);
    const url = this.#collectionUrl(p, slug);
    const stamp = (d: Date) => d.toISOString().replace(/[-:]/g, '').replace(/\.\d{3}/, '');
    const inner: Record<string, unknown> = { _attributes: { name: component } };
    if (range) inner['c:time-range'] = { _attributes: { start: stamp(range.from), end: stamp(range.to) } };
    const answers = await this.#dav('REPORT', () =>
      calendarQuery({
        url,
        depth: '1',
        headers: this.#headers(p),
        props: { 'd:getetag': {}, 'c:calendar-data': {} },
        filters: { 'comp-filter': { _attributes: { name: 'VCALENDAR' }, 'comp-filter': inner } },
      }),
    );
    this.#check(answers, 'REPORT');
    const out: DavObject[] = [];
    for (const a of answers) {
      const data = a.props?.calendarData;
      const ics = typeof data === 'string' ? data : typeof data?._cdata === 'string' ? data._cdata : null;
      if (!a.href || ics === null) continue;
      out.push({ url: new URL(a.href, url).href, etag: typeof a.props?.getetag === 'string' ? a.props.getetag : null, ics });
    }
    return out;
  }

  /** The object with iCalendar UID `uid` in a collection, or null. */
  async find(p: Person, slug: string, component: 'VEVENT' | 'VTODO', uid: string): Promise<DavObject | null> {
    return (await this.objects(p, slug, component)).find((o) => uidOf(o.ics) === uid) ?? null;
  }

  /**
   * Writes an object: `etag` null creates "<uid>.ics" (refused if it exists),
   * an object's own address and etag replace it unless it changed meanwhile.
   */
  async put(p: Person, target: { slug: string; uid: string } | DavObject, ics: string): Promise<void> {
    await this.ensure(p);
    const create = !('url' in target);
    if (create && !SAFE_NAME.test(target.uid)) throw new HttpError(400, 'Ungültige Kennung.');
    const url = create ? new URL(`${target.uid}.ics`, this.#collectionUrl(p, target.slug)).href : this.#own(p, target.url);
    const headers: Record<string, string> = { ...this.#headers(p), 'content-type': 'text/calendar; charset=utf-8' };
    if (create) headers['if-none-match'] = '*';
    else if (target.etag) headers['if-match'] = target.etag;
    const res = await this.#dav('PUT', () => fetch(url, { method: 'PUT', headers, body: ics }));
    if (res.status === 412) throw new HttpError(409, CHANGED_MEANWHILE);
    if (!res.ok) {
      this.#log.warn(`CalDAV: PUT → ${res.status}`);
      throw new HttpError(res.status === 400 || res.status === 403 ? 400 : 503, res.status === 403 || res.status === 400 ? 'Eintrag abgelehnt.' : CALDAV_DOWN);
    }
  }

  async remove(p: Person, obj: DavObject): Promise<void> {
    const headers: Record<string, string> = this.#headers(p);
    if (obj.etag) headers['if-match'] = obj.etag;
    const res = await this.#dav('DELETE', () => fetch(this.#own(p, obj.url), { method: 'DELETE', headers }));
    if (res.status === 412) throw new HttpError(409, CHANGED_MEANWHILE);
    if (!res.ok && res.status !== 404) throw new HttpError(503, CALDAV_DOWN);
  }

  /**
   * A refused query (a sign-in Radicale no longer takes, say) must not read
   * as an empty list: 404 for a collection that is not there, else 503.
   */
  #check(answers: { ok: boolean; status: number }[], what: string): void {
    const bad = answers.find((a) => !a.ok);
    if (!bad) return;
    if (bad.status === 404) throw new HttpError(404, 'Liste nicht gefunden.');
    this.#log.warn(`CalDAV: ${what} → ${bad.status}`);
    throw new HttpError(503, CALDAV_DOWN);
  }

  /** An object address from Radicale's answer, checked to lie in the person's home. */
  #own(p: Person, url: string): string {
    const home = new URL(`u${p.id}/`, this.#server_().url).href;
    if (!url.startsWith(home)) throw new HttpError(400, 'Ungültiger Eintrag.');
    return url;
  }
}

type Jcal = ConstructorParameters<typeof ICAL.Component>[0];

/** The VCALENDAR of an object; VTIMEZONEs it carries are made known to ical.js. */
export function parseCalendar(ics: string): ICAL.Component {
  const root = new ICAL.Component(ICAL.parse(ics) as unknown as Jcal);
  for (const tz of root.getAllSubcomponents('vtimezone')) {
    try {
      ICAL.TimezoneService.register(tz);
    } catch {
      /* a broken zone leaves its times floating */
    }
  }
  return root;
}

export function uidOf(ics: string): string | null {
  try {
    const root = parseCalendar(ics);
    const item = root.getFirstSubcomponent('vtodo') ?? root.getFirstSubcomponent('vevent');
    const uid = item?.getFirstPropertyValue('uid');
    return typeof uid === 'string' ? uid : null;
  } catch {
    return null;
  }
}

/** A new VCALENDAR around one component. */
export function wrapCalendar(item: ICAL.Component): string {
  const root = new ICAL.Component(['vcalendar', [], []]);
  root.addPropertyWithValue('prodid', PRODID);
  root.addPropertyWithValue('version', '2.0');
  root.addSubcomponent(item);
  return root.toString();
}

/** Marks a component as changed now (what clients compare to see a newer version). */
export function touch(item: ICAL.Component, now: number): void {
  const stamp = ICAL.Time.fromJSDate(new Date(now), true);
  item.updatePropertyWithValue('dtstamp', stamp);
  item.updatePropertyWithValue('last-modified', stamp);
  const seq = Number(item.getFirstPropertyValue('sequence') ?? 0);
  item.updatePropertyWithValue('sequence', Number.isFinite(seq) ? seq + 1 : 1);
}

/** Sets a text property, or removes it for an empty value. */
export function setText(item: ICAL.Component, name: string, value: string | null | undefined): void {
  if (value === null || value === undefined || value === '') item.removeAllProperties(name);
  else item.updatePropertyWithValue(name, value);
}

/** The instant of a date-time: UTC, in its TZID (by the system's zone data when ical.js lacks it), or floating as local time. */
export function instantOf(t: ICAL.Time, tzid: string | null): number {
  if (t.zone === ICAL.Timezone.utcTimezone || !tzid || (t.zone && t.zone !== ICAL.Timezone.localTimezone)) return t.toJSDate().getTime();
  const wall = Date.UTC(t.year, t.month - 1, t.day, t.hour, t.minute, t.second);
  try {
    const fmt = new Intl.DateTimeFormat('en-US', { timeZone: tzid, hourCycle: 'h23', year: 'numeric', month: '2-digit', day: '2-digit', hour: '2-digit', minute: '2-digit', second: '2-digit' });
    let guess = wall;
    // Twice: the first step can land across a change of offset.
    for (let i = 0; i < 2; i++) {
      const q = Object.fromEntries(fmt.formatToParts(new Date(guess)).map((x) => [x.type, Number(x.value)]));
      guess += wall - Date.UTC(q.year!, q.month! - 1, q.day!, q.hour!, q.minute!, q.second!);
    }
    return guess;
  } catch {
    return t.toJSDate().getTime();
  }
}

/** "YYYY-MM-DD" of a local date. */
export function localDate(ms: number): string {
  const d = new Date(ms);
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
}

/** An all-day value from "YYYY-MM-DD", or null when it is no real date. */
export function dateValue(text: string): ICAL.Time | null {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text);
  if (!m) return null;
  const [y, mo, d] = [Number(m[1]), Number(m[2]), Number(m[3])];
  const check = new Date(Date.UTC(y, mo - 1, d));
  if (check.getUTCFullYear() !== y || check.getUTCMonth() !== mo - 1 || check.getUTCDate() !== d) return null;
  return ICAL.Time.fromDateString(text);
}

/** Local midnight of an all-day value. */
export function dateMs(t: ICAL.Time): number {
  return new Date(t.year, t.month - 1, t.day).getTime();
}
