// The "Aufgaben" badge and whether the company has tasks at all: the open
// tasks of every list are asked for at sign-in and a minute after each answer,
// and the overdue ones counted. A task event or a change in the view asks at
// once. 403 means the company lacks the module: the entry goes away and
// nobody asks again until the next sign-in.
import { ApiError } from '../../core/api';
import { createStore, type ReadableStore } from '../../core/store';
import type { TaskRecord } from './api';
import { isOverdue } from './task-rules';

export const OVERDUE_INTERVAL_MS = 60_000;

export type OpenTasksLoader = () => Promise<{ tasks?: TaskRecord[] }>;

export interface OverdueCounter {
  /** Unknown until the first answer, false after a refusal. */
  readonly available: ReadableStore<boolean | undefined>;
  /** null until the first answer. */
  readonly overdue: ReadableStore<number | null>;
  start(load: OpenTasksLoader): void;
  refresh(): void;
  /** Sign-out: no more asking, nothing known. */
  stop(): void;
}

export function createOverdueCounter(now: () => number = Date.now): OverdueCounter {
  const available = createStore<boolean | undefined>(undefined);
  const overdue = createStore<number | null>(null);
  let load: OpenTasksLoader | null = null;
  let timer: ReturnType<typeof setTimeout> | undefined;
  // Only the newest request's answer counts and schedules the next one, so a
  // refresh while a request runs neither applies an older count nor starts a second loop.
  let latest = 0;

  const ask = () => {
    if (!load || available.get() === false) return;
    clearTimeout(timer);
    timer = undefined;
    const mine = ++latest;
    const next = () => {
      if (mine === latest && load) timer = setTimeout(ask, OVERDUE_INTERVAL_MS);
    };
    load().then(
      (r) => {
        if (mine !== latest) return;
        const at = now();
        available.set(true);
        overdue.set((r.tasks ?? []).filter((t) => isOverdue(t, at)).length);
        next();
      },
      (e: unknown) => {
        if (mine !== latest) return;
        if (e instanceof ApiError && e.status === 403) {
          available.set(false);
          overdue.set(null);
          return;
        }
        next();
      },
    );
  };

  return {
    available,
    overdue,
    start(fn) {
      load = fn;
      ask();
    },
    refresh: ask,
    stop() {
      load = null;
      latest++;
      clearTimeout(timer);
      timer = undefined;
      available.set(undefined);
      overdue.set(null);
    },
  };
}

/** The page's one counter, shared by the descriptor and the view. */
export const overdueCounter = createOverdueCounter();
