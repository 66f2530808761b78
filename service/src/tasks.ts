/**
 * Task lists and tasks, kept as VTODOs in the people's Radicale collections
 * (caldav.ts): a list is a collection (slug = its name), a task an object
 * addressed by its iCalendar UID.
 *
 * A shared task is a copy with the same UID in each participant's list (the
 * creator's chosen list, everybody else's default list "aufgaben"), the
 * participants written as ATTENDEEs. Every change made through the service
 * writes the changed VTODO into every participant's copy, makes copies for
 * people added and deletes those of people taken off; deleting deletes every
 * copy. Each participant's live channels hear "task.created",
 * "task.updated" or "task.deleted" with the list and uid as they see them.
 *
 * The company needs the tenant module "tasks"; else 403 "module_not_enabled".
 */
import crypto from 'node:crypto';
import type { FastifyBaseLogger, FastifyInstance, FastifyRequest } from 'fastify';
import ICAL from 'ical.js';
import {
  DEFAULT_LIST,
  SAFE_NAME,
  dateMs,
  dateValue,
  instantOf,
  localDate,
  parseCalendar,
  requireModule,
  setText,
  touch,
  wrapCalendar,
  type CalDav,
  type DavObject,
  type Person,
} from './caldav.ts';
import { HttpError, type Context } from './context.ts';

export const MODULE = 'tasks';

export const TITLE_MISSING = 'Die Aufgabe braucht einen Titel.';
export const BAD_DUE = 'Ungültiges Fälligkeitsdatum.';
export const BAD_FILTER = 'Ungültiger Filter (filter: open oder done).';
export const BAD_NAME = 'Ungültige Liste oder Kennung.';
export const TASK_NOT_FOUND = 'Aufgabe nicht gefunden.';
export const LIST_NOT_FOUND = 'Liste nicht gefunden.';
export const PERSON_UNKNOWN = 'Diese Person gibt es in der Firma nicht.';
export const BAD_PARTICIPANTS = 'Ungültige Beteiligte (participants: Liste von E-Mail-Adressen).';

export interface TaskRecord {
  list: string;
  uid: string;
  title: string;
  notes: string | null;
  done: boolean;
  dueMs: number | null;
  allDay: boolean;
  rrule: string | null;
  shared_with: string[];
  sourceUrl: string | null;
  source: string | null;
}

export interface TaskListRecord {
  slug: string;
  name: string;
  color: string | null;
  open: number;
  shared_with: string[] | null;
}

const str = (v: unknown): string | null => (typeof v === 'string' && v !== '' ? v : null);

function vtodoOf(ics: string): ICAL.Component | null {
  try {
    return parseCalendar(ics).getFirstSubcomponent('vtodo');
  } catch {
    return null;
  }
}

const isDone = (todo: ICAL.Component) => String(todo.getFirstPropertyValue('status') ?? '').toUpperCase() === 'COMPLETED' || todo.hasProperty('completed');

/** The participants of a shared task, lower case. */
export function sharedWith(todo: ICAL.Component): string[] {
  return todo
    .getAllProperties('attendee')
    .map((p) => String(p.getFirstValue() ?? '').replace(/^mailto:/i, '').trim().toLowerCase())
    .filter(Boolean);
}

export function taskRecord(list: string, todo: ICAL.Component): TaskRecord {
  const due = todo.getFirstPropertyValue('due') as ICAL.Time | null;
  const dueProp = todo.getFirstProperty('due');
  const rrule = todo.getFirstPropertyValue('rrule');
  return {
    list,
    uid: String(todo.getFirstPropertyValue('uid') ?? ''),
    title: str(todo.getFirstPropertyValue('summary')) ?? '',
    notes: str(todo.getFirstPropertyValue('description')),
    done: isDone(todo),
    dueMs: due ? (due.isDate ? dateMs(due) : instantOf(due, (dueProp?.getParameter('tzid') as string | undefined) ?? null)) : null,
    allDay: Boolean(due?.isDate),
    rrule: rrule ? rrule.toString() : null,
    shared_with: sharedWith(todo),
    sourceUrl: str(todo.getFirstPropertyValue('url')),
    source: str(todo.getFirstPropertyValue('x-orvo-source')),
  };
}

/**
 * A due value from the client: "YYYY-MM-DD" (or any value with `allDay`: its
 * first ten characters) is a date, anything else an instant. undefined: not
 * given; null: none.
 */
export function parseDue(due: unknown, allDay: boolean): ICAL.Time | null | undefined {
  if (due === undefined) return undefined;
  if (due === null || due === '') return null;
  if (typeof due !== 'string' || due.length > 64) throw new HttpError(400, BAD_DUE);
  if (allDay || /^\d{4}-\d{2}-\d{2}$/.test(due)) {
    const date = dateValue(due.slice(0, 10));
    if (!date) throw new HttpError(400, BAD_DUE);
    return date;
  }
  const ms = Date.parse(due);
  if (Number.isNaN(ms)) throw new HttpError(400, BAD_DUE);
  return ICAL.Time.fromJSDate(new Date(ms), true);
}

function setDue(todo: ICAL.Component, due: ICAL.Time | null): void {
  todo.removeAllProperties('due');
  if (due) todo.addPropertyWithValue('due', due);
}

/** Only the people who hold a copy are named, and only when there are several. */
function setParticipants(todo: ICAL.Component, holders: Person[]): void {
  todo.removeAllProperties('attendee');
  if (holders.length < 2) return;
  for (const h of [...holders].sort((a, b) => a.email.localeCompare(b.email))) {
    const p = todo.addPropertyWithValue('attendee', `mailto:${h.email}`);
    p.setParameter('cn', h.name);
  }
}

function setDone(todo: ICAL.Component, done: boolean, now: number): void {
  todo.removeAllProperties('completed');
  todo.removeAllProperties('percent-complete');
  if (done) {
    todo.updatePropertyWithValue('status', 'COMPLETED');
    todo.addPropertyWithValue('completed', ICAL.Time.fromJSDate(new Date(now), true));
    todo.addPropertyWithValue('percent-complete', 100);
  } else {
    todo.updatePropertyWithValue('status', 'NEEDS-ACTION');
  }
}

/**
 * The due of a repeating task's next round after the current one, counted
 * from the series' start (DTSTART, else the due itself); null when the
 * series has ended or the task does not repeat.
 */
export function nextDue(todo: ICAL.Component): ICAL.Time | null {
  const rrule = todo.getFirstPropertyValue('rrule') as ICAL.Recur | null;
  const due = todo.getFirstPropertyValue('due') as ICAL.Time | null;
  if (!rrule || !due) return null;
  const start = (todo.getFirstPropertyValue('dtstart') as ICAL.Time | null) ?? due;
  const it = rrule.iterator(start);
  for (let i = 0, t = it.next(); t && i < 10_000; i++, t = it.next()) {
    if (t.compare(due) > 0) return t;
  }
  return null;
}

/** Ticking off a repeating task moves it to its next round; any other is done. */
function complete(todo: ICAL.Component, now: number): void {
  const next = nextDue(todo);
  if (!next) return setDone(todo, true, now);
  setDue(todo, next);
  setDone(todo, false, now);
}

/** What a new task may say, besides who holds it. */
export interface TaskFields {
  title: string;
  notes?: string | null;
  due?: ICAL.Time | null;
  rrule?: string | null;
  sourceUrl?: string | null;
  source?: string | null;
}

export function newTodo(uid: string, f: TaskFields, now: number): ICAL.Component {
  const todo = new ICAL.Component('vtodo');
  todo.addPropertyWithValue('uid', uid);
  todo.addPropertyWithValue('created', ICAL.Time.fromJSDate(new Date(now), true));
  todo.addPropertyWithValue('summary', f.title);
  setText(todo, 'description', f.notes);
  if (f.due) todo.addPropertyWithValue('due', f.due);
  if (f.rrule) {
    todo.addPropertyWithValue('rrule', ICAL.Recur.fromString(f.rrule));
    // The rule counts its rounds from here.
    if (f.due) todo.addPropertyWithValue('dtstart', f.due);
  }
  setText(todo, 'url', f.sourceUrl);
  setText(todo, 'x-orvo-source', f.source);
  todo.updatePropertyWithValue('status', 'NEEDS-ACTION');
  touch(todo, now);
  todo.updatePropertyWithValue('sequence', 0);
  return todo;
}

/** The tasks kept for a company's people; the routes and the demo use it. */
export class TaskStore {
  constructor(
    readonly caldav: CalDav,
    readonly live: Context['live'],
    readonly now: () => number,
  ) {}

  async lists(p: Person): Promise<TaskListRecord[]> {
    const lists = (await this.caldav.collections(p)).filter((c) => c.components.includes('VTODO'));
    return Promise.all(
      lists.map(async (c) => {
        const open = (await this.caldav.objects(p, c.slug, 'VTODO')).filter((o) => {
          const todo = vtodoOf(o.ics);
          return todo !== null && !isDone(todo);
        }).length;
        return { slug: c.slug, name: c.name, color: c.color, open, shared_with: null };
      }),
    );
  }

  async tasks(p: Person, list: string | null, done: boolean): Promise<TaskRecord[]> {
    const slugs = list ? [list] : (await this.caldav.collections(p)).filter((c) => c.components.includes('VTODO')).map((c) => c.slug);
    const out: TaskRecord[] = [];
    for (const slug of slugs) {
      for (const o of await this.caldav.objects(p, slug, 'VTODO')) {
        const todo = vtodoOf(o.ics);
        if (todo && isDone(todo) === done) out.push(taskRecord(slug, todo));
      }
    }
    return out;
  }

  /** A person's copy of a task: in `slug` when given, else in the default list, else in any list. */
  async locate(p: Person, uid: string, slug?: string): Promise<{ slug: string; obj: DavObject } | null> {
    if (slug) {
      const obj = await this.caldav.find(p, slug, 'VTODO', uid);
      return obj ? { slug, obj } : null;
    }
    const lists = (await this.caldav.collections(p)).filter((c) => c.components.includes('VTODO')).map((c) => c.slug);
    for (const s of [DEFAULT_LIST, ...lists.filter((l) => l !== DEFAULT_LIST)]) {
      const obj = await this.caldav.find(p, s, 'VTODO', uid);
      if (obj) return { slug: s, obj };
    }
    return null;
  }

  #tell(p: Person, type: string, list: string, uid: string): void {
    this.live.sendToUser(p.tenantId, p.id, { type, list, uid });
  }

  /**
   * Creates a task for `owner` (into `list`, else the default list) and a
   * copy in the default list of every other participant.
   */
  async create(actor: Person, owner: Person, participants: Person[], list: string | null, f: TaskFields, uid: string = crypto.randomUUID()): Promise<TaskRecord> {
    const holders = unique([owner, ...participants]);
    const todo = newTodo(uid, f, this.now());
    setParticipants(todo, holders);
    const ics = wrapCalendar(todo);
    const ownerList = list ?? DEFAULT_LIST;
    await this.caldav.put(owner, { slug: ownerList, uid }, ics);
    for (const h of holders) if (h.id !== owner.id) await this.caldav.put(h, { slug: DEFAULT_LIST, uid }, ics);
    for (const h of holders) this.#tell(h, 'task.created', h.id === owner.id ? ownerList : DEFAULT_LIST, uid);
    if (!holders.some((h) => h.id === actor.id)) this.#tell(actor, 'task.created', ownerList, uid);
    return taskRecord(ownerList, todo);
  }

  /**
   * Changes the actor's copy and carries the result to every participant.
   * `participants` (others than the actor) replaces the set of people who
   * hold it; without it they stay.
   */
  async change(actor: Person, list: string, uid: string, edit: (todo: ICAL.Component) => void, participants?: Person[]): Promise<TaskRecord> {
    const mine = await this.caldav.find(actor, list, 'VTODO', uid);
    const todo = mine ? vtodoOf(mine.ics) : null;
    if (!mine || !todo) throw new HttpError(404, TASK_NOT_FOUND);
    const before = unique([actor, ...this.#people(actor, sharedWith(todo))]);
    const after = participants ? unique([actor, ...participants]) : before;
    edit(todo);
    setParticipants(todo, after);
    touch(todo, this.now());
    const ics = wrapCalendar(todo);
    await this.caldav.put(actor, mine, ics);
    for (const h of after) {
      if (h.id === actor.id) continue;
      const theirs = await this.locate(h, uid);
      await this.caldav.put(h, theirs ? theirs.obj : { slug: DEFAULT_LIST, uid }, ics);
      this.#tell(h, theirs ? 'task.updated' : 'task.created', theirs?.slug ?? DEFAULT_LIST, uid);
    }
    for (const h of before) {
      if (after.some((a) => a.id === h.id)) continue;
      const theirs = await this.locate(h, uid);
      if (theirs) await this.caldav.remove(h, theirs.obj);
      this.#tell(h, 'task.deleted', theirs?.slug ?? DEFAULT_LIST, uid);
    }
    this.#tell(actor, 'task.updated', list, uid);
    return taskRecord(list, todo);
  }

  /** Deletes the task for everybody who holds it. */
  async delete(actor: Person, list: string, uid: string): Promise<void> {
    const mine = await this.caldav.find(actor, list, 'VTODO', uid);
    const todo = mine ? vtodoOf(mine.ics) : null;
    if (!mine) throw new HttpError(404, TASK_NOT_FOUND);
    await this.caldav.remove(actor, mine);
    this.#tell(actor, 'task.deleted', list, uid);
    for (const h of this.#people(actor, todo ? sharedWith(todo) : [])) {
      if (h.id === actor.id) continue;
      const theirs = await this.locate(h, uid);
      if (theirs) await this.caldav.remove(h, theirs.obj);
      this.#tell(h, 'task.deleted', theirs?.slug ?? DEFAULT_LIST, uid);
    }
  }

  /** The company's people among addresses; others (a foreign or removed address in a file) are passed over. */
  #people(actor: Person, emails: string[]): Person[] {
    return emails.map((e) => this.caldav.byEmail(actor.tenantId, e)).filter((x): x is Person => x !== null);
  }
}

function unique(people: Person[]): Person[] {
  const seen = new Set<number>();
  return people.filter((p) => !seen.has(p.id) && seen.add(p.id));
}

function checkName(name: string): string {
  if (!SAFE_NAME.test(name)) throw new HttpError(400, BAD_NAME);
  return name;
}

interface TaskBody {
  title?: unknown;
  notes?: unknown;
  due?: unknown;
  allDay?: unknown;
  email?: unknown;
  participants?: unknown;
  list?: unknown;
}

export function taskRoutes(app: FastifyInstance, ctx: Context, caldav: CalDav): TaskStore {
  const store = new TaskStore(caldav, ctx.live, ctx.now);

  const me = (request: FastifyRequest): Person => {
    const { tenantId, userId } = request.auth!;
    requireModule(ctx.db, tenantId, MODULE);
    return caldav.person(tenantId, userId);
  };
  const colleagues = (actor: Person, raw: unknown): Person[] => {
    if (raw === undefined || raw === null) return [];
    if (!Array.isArray(raw) || raw.length > 100 || !raw.every((e) => typeof e === 'string')) throw new HttpError(400, BAD_PARTICIPANTS);
    return raw.map((e: string) => {
      const p = caldav.byEmail(actor.tenantId, e);
      if (!p) throw new HttpError(404, PERSON_UNKNOWN);
      return p;
    });
  };
  const titleOf = (raw: unknown): string => {
    const title = typeof raw === 'string' ? raw.trim() : '';
    if (!title || title.length > 500) throw new HttpError(400, TITLE_MISSING);
    return title;
  };
  const notesOf = (raw: unknown): string | null => {
    if (raw === null || raw === undefined) return null;
    if (typeof raw !== 'string' || raw.length > 20_000) throw new HttpError(400, 'Ungültige Notiz.');
    return raw.trim() || null;
  };
  const params = (request: FastifyRequest) => {
    const { list, uid } = request.params as { list: string; uid: string };
    return { list: checkName(list), uid: checkName(uid) };
  };
  const bodySchema = { schema: { body: { type: 'object' } } };

  app.get('/api/tasks/colleagues', async (request) => caldav.roster(me(request)));

  app.get('/api/tasks/lists', async (request) => ({ lists: await store.lists(me(request)) }));

  app.get('/api/tasks', async (request) => {
    const actor = me(request);
    const { filter = 'open', list } = request.query as { filter?: string; list?: string };
    if (filter !== 'open' && filter !== 'done') throw new HttpError(400, BAD_FILTER);
    const slug = list ? checkName(list) : null;
    if (slug && !(await caldav.collections(actor)).some((c) => c.slug === slug && c.components.includes('VTODO'))) throw new HttpError(404, LIST_NOT_FOUND);
    return { tasks: await store.tasks(actor, slug, filter === 'done') };
  });

  app.post<{ Body: TaskBody }>('/api/tasks', bodySchema, async (request, reply) => {
    const actor = me(request);
    const b = request.body;
    const title = titleOf(b.title);
    const due = parseDue(b.due, b.allDay === true) ?? null;
    let owner = actor;
    if (b.email !== undefined && b.email !== null && b.email !== '') {
      const found = caldav.byEmail(actor.tenantId, b.email);
      if (!found) throw new HttpError(404, PERSON_UNKNOWN);
      owner = found;
    }
    const participants = colleagues(actor, b.participants);
    let list: string | null = null;
    if (owner.id === actor.id && typeof b.list === 'string' && b.list !== '') {
      list = checkName(b.list);
      if (!(await caldav.collections(actor)).some((c) => c.slug === list && c.components.includes('VTODO'))) throw new HttpError(404, LIST_NOT_FOUND);
    }
    const task = await store.create(actor, owner, participants, list, { title, notes: notesOf(b.notes), due });
    request.log.info(`Aufgabe ${task.uid} angelegt (${participants.length} Beteiligte)`);
    return reply.code(201).send({ task });
  });

  app.patch<{ Body: TaskBody }>('/api/tasks/:list/:uid', bodySchema, async (request) => {
    const actor = me(request);
    const { list, uid } = params(request);
    const b = request.body;
    const title = b.title === undefined ? undefined : titleOf(b.title);
    const notes = b.notes === undefined ? undefined : notesOf(b.notes);
    const allDay = typeof b.allDay === 'boolean' ? b.allDay : undefined;
    const due = parseDue(b.due, allDay === true);
    const participants = b.participants === undefined ? undefined : colleagues(actor, b.participants);
    const task = await store.change(
      actor,
      list,
      uid,
      (todo) => {
        if (title !== undefined) todo.updatePropertyWithValue('summary', title);
        if (notes !== undefined) setText(todo, 'description', notes);
        if (due !== undefined) setDue(todo, due);
        else if (allDay !== undefined) setDue(todo, switchAllDay(todo.getFirstPropertyValue('due') as ICAL.Time | null, allDay));
      },
      participants?.filter((p) => p.id !== actor.id),
    );
    return { task };
  });

  for (const [action, done] of [['complete', true], ['reopen', false]] as const) {
    app.post(`/api/tasks/:list/:uid/${action}`, async (request) => {
      const actor = me(request);
      const { list, uid } = params(request);
      return { task: await store.change(actor, list, uid, (todo) => (done ? complete(todo, ctx.now()) : setDone(todo, false, ctx.now()))) };
    });
  }

  app.delete('/api/tasks/:list/:uid', async (request, reply) => {
    const actor = me(request);
    const { list, uid } = params(request);
    await store.delete(actor, list, uid);
    return reply.code(204).send();
  });

  return store;
}

/** An existing due turned into a date (its local day) or a time (that day at 09:00 local). */
function switchAllDay(due: ICAL.Time | null, allDay: boolean): ICAL.Time | null {
  if (!due || due.isDate === allDay) return due;
  if (allDay) return dateValue(localDate(due.toJSDate().getTime()));
  return ICAL.Time.fromJSDate(new Date(due.year, due.month - 1, due.day, 9, 0), true);
}

const DAY = 86_400_000;

/** Demo tasks of Demo GmbH: one overdue, one all-day due today, one shared, one with its source, one repeating; a second list of Anna's. */
export async function seedDemoTasks(store: TaskStore, tenantId: number, log: FastifyBaseLogger): Promise<void> {
  const { caldav } = store;
  const anna = caldav.byEmail(tenantId, 'anna@demo.test');
  const ben = caldav.byEmail(tenantId, 'ben@demo.test');
  if (!anna || !ben) return;
  const now = store.now();
  const today = dateValue(localDate(now))!;
  const at = (days: number, hour: number) => {
    const d = new Date(now + days * DAY);
    d.setHours(hour, 0, 0, 0);
    return ICAL.Time.fromJSDate(d, true);
  };
  await caldav.makeCollection(anna, 'buero', 'Büro', '#f59e0b', 'VTODO');
  const items: [Person, Person[], string | null, TaskFields, string][] = [
    [anna, [], null, { title: 'Angebot Schneider Haustechnik nachfassen', due: at(-1, 10) }, 'demo-task-angebot'],
    [anna, [], null, { title: 'Rechnungen freigeben', due: today, notes: 'Die drei Rechnungen von Weber Elektro.' }, 'demo-task-rechnungen'],
    [anna, [ben], null, { title: 'Messestand planen', due: at(3, 12), notes: 'Standfläche, Prospekte, Dienstplan.' }, 'demo-task-messe'],
    [anna, [], 'buero', { title: 'Rückruf Hausverwaltung Möller', sourceUrl: 'https://crm.example.org/kontakte/moeller', source: 'CRM' }, 'demo-task-rueckruf'],
    [anna, [], 'buero', { title: 'Wochenbericht schreiben', due: at(2, 15), rrule: 'FREQ=WEEKLY;BYDAY=FR' }, 'demo-task-bericht'],
    [ben, [], null, { title: 'Lager aufräumen' }, 'demo-task-lager'],
  ];
  for (const [owner, others, list, fields, uid] of items) {
    try {
      await store.create(owner, owner, others, list, fields, uid);
    } catch (err) {
      // Left from an earlier run in the same data folder.
      if (!(err instanceof HttpError && err.statusCode === 409)) throw err;
    }
  }
  log.info('CalDAV: Demo-Aufgaben angelegt');
}
