/**
 * A meeting's tasks handed to the user's task inbox and its dates entered
 * in the user's calendar: real tasks and events in Radicale, through the
 * same stores the task and calendar routes use. What was handed over is
 * kept in the meeting's `ai_meta` (`uebernommen`, `kalender`), so that
 * nothing is handed over twice and the view can mark it.
 *
 * Tasks go to the list "Telefon", where the view tells the user to find
 * them. The company needs the module "tasks" or "calendar" besides
 * "meetings"; else 403 "module_not_enabled".
 */
import type { FastifyInstance, FastifyRequest } from 'fastify';
import { CalDav, caldavFromEnv, requireModule, type CalDavServer } from './caldav.ts';
import { CalendarStore } from './calendar.ts';
import { HttpError, type Context } from './context.ts';
import type { ActionItem, AiMeta, MeetingStore } from './meetings.ts';
import { TaskStore, parseDue } from './tasks.ts';

export const BAD_INDEX = 'Diesen Eintrag gibt es im Protokoll nicht.';
export const HANDOVER_LIST = 'telefon';
const HANDOVER_LIST_NAME = 'Telefon';
const HANDOVER_LIST_COLOR = '#8b5cf6';

const ints = (v: unknown): number[] => (Array.isArray(v) ? v.filter((x): x is number => Number.isInteger(x)) : []);

/**
 * The task indexes `uebernommen` marks as handed over: its `indizes` when
 * it has them; else every task when `items` is empty or missing; else per
 * item a number as index, a text as the first task of that title, an
 * object its `index` and the task with its `title`.
 */
export function handedOver(uebernommen: unknown, items: ActionItem[]): Set<number> {
  const u = (uebernommen && typeof uebernommen === 'object' ? uebernommen : {}) as { indizes?: unknown; items?: unknown };
  if (Array.isArray(u.indizes)) return new Set(ints(u.indizes));
  if (uebernommen === undefined || uebernommen === null) return new Set();
  if (!Array.isArray(u.items) || u.items.length === 0) return new Set(items.map((_, i) => i));
  const out = new Set<number>();
  const byTitle = (t: unknown) => items.findIndex((x) => x.title === t);
  for (const item of u.items) {
    if (Number.isInteger(item)) out.add(item as number);
    else if (typeof item === 'string') out.add(byTitle(item));
    else if (item && typeof item === 'object') {
      const o = item as { index?: unknown; title?: unknown };
      if (Number.isInteger(o.index)) out.add(o.index as number);
      if (typeof o.title === 'string') out.add(byTitle(o.title));
    }
  }
  out.delete(-1);
  return out;
}

/** The date indexes `kalender` marks as entered: the integers of the list, or of its `indizes`. */
export function entered(kalender: unknown): Set<number> {
  if (Array.isArray(kalender)) return new Set(ints(kalender));
  return new Set(ints((kalender as { indizes?: unknown } | null)?.indizes));
}

function indexOf(body: unknown, count: number): number | undefined {
  const raw = (body as { index?: unknown } | null)?.index;
  if (raw === undefined || raw === null) return undefined;
  if (!Number.isInteger(raw) || (raw as number) < 0 || (raw as number) >= count) throw new HttpError(400, BAD_INDEX);
  return raw as number;
}

function germanDate(iso: string): string {
  const t = Date.parse(iso);
  return Number.isNaN(t) ? '' : new Intl.DateTimeFormat('de-DE', { timeZone: 'Europe/Berlin', day: '2-digit', month: '2-digit', year: 'numeric' }).format(t);
}

export function handoverRoutes(app: FastifyInstance, ctx: Context, store: MeetingStore, server: CalDavServer | null | undefined): void {
  const caldav = new CalDav(ctx.db, server === undefined ? caldavFromEnv() : server, app.log, ctx.now);
  const tasks = new TaskStore(caldav, ctx.live, ctx.now);
  const calendar = new CalendarStore(caldav, ctx.now);
  // One hand-over per meeting at a time, so that a double click hands nothing over twice.
  const busy = new Map<number, Promise<unknown>>();
  const serial = <T>(id: number, run: () => Promise<T>): Promise<T> => {
    const next = (busy.get(id) ?? Promise.resolve()).catch(() => undefined).then(run);
    busy.set(id, next);
    void next.finally(() => busy.get(id) === next && busy.delete(id)).catch(() => undefined);
    return next;
  };

  const meetingFor = (request: FastifyRequest, module: string) => {
    const { tenantId, userId } = request.auth!;
    requireModule(ctx.db, tenantId, 'meetings');
    const row = store.row(tenantId, (request.params as { id: number }).id);
    requireModule(ctx.db, tenantId, module);
    return { row, me: caldav.person(tenantId, userId) };
  };
  const source = (titel: string, startedAt: string) => `Aus der Besprechung „${titel || 'Ohne Titel'}“${germanDate(startedAt) ? ` vom ${germanDate(startedAt)}` : ''}`;
  const updateMeta = (id: number, change: (meta: AiMeta) => void) => {
    const row = store.byId(id);
    if (!row) return;
    const meta = store.aiMeta(row);
    change(meta);
    store.setAiMeta(id, meta);
  };
  const params = { schema: { params: { type: 'object', required: ['id'], properties: { id: { type: 'integer', minimum: 1 } } } } } as const;

  void app.register(async (scope) => {
    // As in the calendar's own routes: an absent calendar server is told as such.
    scope.setErrorHandler((err, _request, reply) => {
      if (err instanceof HttpError && err.statusCode === 503) return reply.code(503).send({ error: err.message });
      throw err;
    });

    scope.post('/api/meetings/:id/to-postkorb', params, async (request) => {
      const { row, me } = meetingFor(request, 'tasks');
      return serial(row.id, async () => {
        const current = store.byId(row.id) ?? row;
        const items = store.actionItems(current);
        const index = indexOf(request.body, items.length);
        const done = handedOver(store.aiMeta(current).uebernommen, items);
        const wanted = (index === undefined ? items.map((_, i) => i) : [index]).filter((i) => !done.has(i));
        if (wanted.length) await caldav.makeCollection(me, HANDOVER_LIST, HANDOVER_LIST_NAME, HANDOVER_LIST_COLOR, 'VTODO');
        for (const i of wanted) {
          const item = items[i]!;
          let due = null;
          try {
            due = parseDue(item.due ?? null, false) ?? null;
          } catch {
            // A date the back-end wrote that no calendar reads: the task comes without it.
          }
          const notes = [source(current.titel, current.started_at), item.owner ? `Verantwortlich: ${item.owner}` : ''].filter(Boolean).join('\n');
          await tasks.create(me, me, [], HANDOVER_LIST, { title: item.title.trim() || 'Aufgabe aus der Besprechung', notes, due, source: 'Besprechung' });
          done.add(i);
          updateMeta(row.id, (meta) => {
            meta.uebernommen = { indizes: [...done].sort((a, b) => a - b) };
          });
        }
        request.log.info(`Besprechung ${row.id}: ${wanted.length} Aufgaben übernommen`);
        return { indizes: [...done].sort((a, b) => a - b) };
      });
    });

    scope.post('/api/meetings/:id/to-calendar', params, async (request) => {
      const { row, me } = meetingFor(request, 'calendar');
      return serial(row.id, async () => {
        const current = store.byId(row.id) ?? row;
        const meta = store.aiMeta(current);
        const termine = (Array.isArray(meta.termine) ? meta.termine : []) as { title?: unknown; start?: unknown; location?: unknown }[];
        const index = indexOf(request.body, termine.length);
        const done = entered(meta.kalender);
        const wanted = (index === undefined ? termine.map((_, i) => i) : [index]).filter((i) => !done.has(i));
        for (const i of wanted) {
          const t = termine[i]!;
          await calendar.create(me, {
            title: typeof t.title === 'string' && t.title.trim() ? t.title : 'Termin',
            start: t.start,
            location: typeof t.location === 'string' && t.location ? t.location : undefined,
            description: source(current.titel, current.started_at),
          });
          done.add(i);
          updateMeta(row.id, (m) => {
            m.kalender = [...done].sort((a, b) => a - b);
          });
        }
        return { kalender: [...done].sort((a, b) => a - b) };
      });
    });
  });
}
