// The rules a task's time and people follow, apart from any view: when it is
// overdue, where it sorts, how its due time reads, what the due field sends,
// and how its sharing is told. Times are the browser's local time.
import type { Roster } from '../calendar';
import type { TaskRecord } from './api';
import { DUE_WORDS, TASK_TEXTS as T } from './view-texts';

export const DAY_MS = 86_400_000;

/** An all-day task is due until the last millisecond of its day. */
export function dueEnd(task: Pick<TaskRecord, 'dueMs' | 'allDay'>): number | null {
  if (typeof task.dueMs !== 'number' || !Number.isFinite(task.dueMs)) return null;
  return task.allDay ? task.dueMs + DAY_MS - 1 : task.dueMs;
}

export function isOverdue(task: Pick<TaskRecord, 'done' | 'dueMs' | 'allDay'>, now: number): boolean {
  if (task.done) return false;
  const end = dueEnd(task);
  return end !== null && end < now;
}

const byTitle = new Intl.Collator('de');

/** Dated tasks first, soonest first; undated ones after them by title. */
export function sortTasks<T extends Pick<TaskRecord, 'dueMs' | 'title'>>(tasks: readonly T[]): T[] {
  const due = (t: T) => (typeof t.dueMs === 'number' && Number.isFinite(t.dueMs) ? t.dueMs : null);
  return [...tasks].sort((a, b) => {
    const da = due(a);
    const db = due(b);
    if (da !== null && db !== null && da !== db) return da - db;
    if (da !== null && db === null) return -1;
    if (da === null && db !== null) return 1;
    return byTitle.compare(a.title ?? '', b.title ?? '');
  });
}

const pad = (n: number) => String(n).padStart(2, '0');
const dayNumber = (d: Date) => Math.round(Date.UTC(d.getFullYear(), d.getMonth(), d.getDate()) / DAY_MS);

/** "Heute", "Morgen", "Gestern" or DD.MM.YYYY, with " HH:MM" for a timed task; "" without a due time. */
export function dueLabel(task: Pick<TaskRecord, 'dueMs' | 'allDay'>, now: number): string {
  if (typeof task.dueMs !== 'number' || !Number.isFinite(task.dueMs)) return '';
  const d = new Date(task.dueMs);
  const diff = dayNumber(d) - dayNumber(new Date(now));
  const day =
    diff === 0 ? DUE_WORDS.today : diff === 1 ? DUE_WORDS.tomorrow : diff === -1 ? DUE_WORDS.yesterday : `${pad(d.getDate())}.${pad(d.getMonth() + 1)}.${d.getFullYear()}`;
  return task.allDay ? day : `${day} ${pad(d.getHours())}:${pad(d.getMinutes())}`;
}

const LOCAL = /^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2}))?/;

/** The local time an input names, or null when it names none (31.02. included). */
function parseLocal(input: string): Date | null {
  const m = LOCAL.exec(input.trim());
  if (!m) return null;
  const [year, month, day, hour, minute] = m.slice(1).map((x) => Number(x ?? 0)) as [number, number, number, number, number];
  if (month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59) return null;
  const date = new Date(year, month - 1, day, hour, minute);
  // The Date constructor rolls an impossible day over into the next month.
  if (date.getMonth() !== month - 1 || date.getDate() !== day) return null;
  return date;
}

/** What the due field sends: none when empty, the date of an all-day task, else the local time as UTC ISO. */
export function dueValue(input: string, allDay: boolean): string | undefined {
  const text = input.trim();
  if (text === '') return undefined;
  if (allDay) return text.slice(0, 10);
  const date = parseLocal(text);
  return date ? date.toISOString() : undefined;
}

/** What the edit form shows: YYYY-MM-DD for an all-day task, YYYY-MM-DDTHH:MM local otherwise. */
export function dueInput(task: Pick<TaskRecord, 'dueMs' | 'allDay'>): string {
  if (typeof task.dueMs !== 'number' || !Number.isFinite(task.dueMs)) return '';
  const d = new Date(task.dueMs);
  const day = `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
  return task.allDay ? day : `${day}T${pad(d.getHours())}:${pad(d.getMinutes())}`;
}

const BARE_DATE = /^\d{4}-\d{2}-\d{2}$/;

/** The due field after "Ganztägig" is switched: on keeps the date, off gives a bare date a time of 09:00. */
export function switchAllDay(input: string, allDay: boolean): string {
  if (allDay) return input.slice(0, 10);
  return BARE_DATE.test(input) ? `${input}T09:00` : input;
}

/** The roster with lower-case addresses, the own one left out of the choices. */
export interface People {
  me: string;
  colleagues: { email: string; name: string }[];
}

export function people(roster: Roster | null | undefined): People {
  const me = (roster?.me ?? '').trim().toLowerCase();
  const seen = new Set<string>([me]);
  const colleagues: People['colleagues'] = [];
  for (const c of roster?.colleagues ?? []) {
    if (typeof c?.email !== 'string') continue;
    const email = c.email.trim().toLowerCase();
    if (email === '' || seen.has(email)) continue;
    seen.add(email);
    colleagues.push({ email, name: typeof c.name === 'string' ? c.name.trim() : '' });
  }
  return { me, colleagues };
}

/** "Geteilt mit Ben, c@x.de" for the others in it, "Geteilt" when only oneself; null when not shared. */
export function sharingNote(sharedWith: readonly string[] | null | undefined, who: People): string | null {
  if (!sharedWith || sharedWith.length === 0) return null;
  const others = [...new Set(sharedWith.map((e) => String(e).trim().toLowerCase()))].filter((e) => e !== '' && e !== who.me);
  if (others.length === 0) return T.shared;
  const firstName = (email: string) => who.colleagues.find((c) => c.email === email)?.name.split(/\s+/)[0] || email;
  return T.sharedWith(others.map(firstName).join(', '));
}

/** The source link, only for an HTTP or HTTPS address. */
export function sourceLink(task: Pick<TaskRecord, 'sourceUrl' | 'source'>): { href: string; label: string } | null {
  const raw = task.sourceUrl?.trim();
  if (!raw) return null;
  let url: URL;
  try {
    url = new URL(raw);
  } catch {
    return null;
  }
  if (url.protocol !== 'http:' && url.protocol !== 'https:') return null;
  return { href: url.href, label: T.source(task.source?.trim() || T.sourceFallback) };
}
