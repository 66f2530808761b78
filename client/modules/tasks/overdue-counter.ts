// The "Aufgaben" badge and whether the company has tasks at all: the open
// tasks of every list are asked for at sign-in and a minute after each answer,
// and the overdue ones counted. A task event or a change in the view asks at
// once. 403 means the company lacks the module: the entry goes away and
// nobody asks again until the next sign-in.
import { ApiError } from '../../core/api';
import { createPolledCounter } from '../../core/polled-counter';
import type { ReadableStore } from '../../core/store';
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
  const counter = createPolledCounter<{ tasks?: TaskRecord[] }>({
    intervalMs: OVERDUE_INTERVAL_MS,
    count: (r) => {
      const at = now();
      return (r.tasks ?? []).filter((t) => isOverdue(t, at)).length;
    },
    refused: (e) => e instanceof ApiError && e.status === 403,
  });
  return {
    available: counter.available,
    overdue: counter.count,
    start: counter.start,
    refresh: () => void counter.refresh(),
    stop: counter.stop,
  };
}

/** The page's one counter, shared by the descriptor and the view. */
export const overdueCounter = createOverdueCounter();
