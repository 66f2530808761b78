import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from '../../core/api';
import type { TaskRecord } from './api';
import { createOverdueCounter, OVERDUE_INTERVAL_MS } from './overdue-counter';

type Answer = { tasks?: TaskRecord[] };

/** A service whose answers the test hands out one by one. */
function service() {
  const pending: { resolve: (a: Answer) => void; reject: (e: unknown) => void }[] = [];
  const load = vi.fn(() => new Promise<Answer>((resolve, reject) => pending.push({ resolve, reject })));
  return { load, pending };
}

const NOW = Date.parse('2026-12-17T10:00:00Z');
const task = (uid: string, dueMs: number | null, allDay = false): TaskRecord => ({ list: 'privat', uid, dueMs, allDay });
// One overdue by a minute, one all-day due today (not yet), one without a due time, one tomorrow.
const OPEN = [task('a', NOW - 60_000), task('b', Date.parse('2026-12-17T00:00:00Z'), true), task('c', null), task('d', NOW + 86_400_000)];

describe('overdue counter', () => {
  beforeEach(() => vi.useFakeTimers({ now: NOW }));
  afterEach(() => vi.useRealTimers());

  it('counts the overdue open tasks at start and a minute after each answer; other errors keep the count and the loop', async () => {
    const s = service();
    const counter = createOverdueCounter();
    counter.start(s.load);
    expect([counter.available.get(), counter.overdue.get()]).toEqual([undefined, null]);
    s.pending[0]!.resolve({ tasks: OPEN });
    await vi.advanceTimersByTimeAsync(0);
    expect([counter.available.get(), counter.overdue.get()]).toEqual([true, 1]);

    await vi.advanceTimersByTimeAsync(OVERDUE_INTERVAL_MS - 1);
    expect(s.load).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(s.load).toHaveBeenCalledTimes(2);
    s.pending[1]!.reject(new ApiError('Bad Gateway', 502));
    await vi.advanceTimersByTimeAsync(OVERDUE_INTERVAL_MS);
    expect([counter.available.get(), counter.overdue.get()]).toEqual([true, 1]);
    expect(s.load).toHaveBeenCalledTimes(3);
    // The next day the all-day task of yesterday counts too.
    vi.setSystemTime(Date.parse('2026-12-18T10:00:00Z'));
    s.pending[2]!.resolve({ tasks: OPEN });
    await vi.advanceTimersByTimeAsync(0);
    expect(counter.overdue.get()).toBe(2);
    counter.stop();
  });

  it('403 marks the tasks unavailable and stops asking', async () => {
    const s = service();
    const counter = createOverdueCounter();
    counter.start(s.load);
    s.pending[0]!.reject(new ApiError('module_not_enabled', 403, { error: 'module_not_enabled' }));
    await vi.advanceTimersByTimeAsync(0);
    expect([counter.available.get(), counter.overdue.get()]).toEqual([false, null]);
    counter.refresh();
    await vi.advanceTimersByTimeAsync(OVERDUE_INTERVAL_MS * 3);
    expect(s.load).toHaveBeenCalledTimes(1);
    counter.stop();
  });

  it('a refresh asks at once; only the newest answer counts and only one loop runs', async () => {
    const s = service();
    const counter = createOverdueCounter();
    counter.start(s.load);
    counter.refresh();
    expect(s.load).toHaveBeenCalledTimes(2);
    s.pending[1]!.resolve({ tasks: [] });
    s.pending[0]!.resolve({ tasks: OPEN });
    await vi.advanceTimersByTimeAsync(0);
    expect(counter.overdue.get()).toBe(0);
    await vi.advanceTimersByTimeAsync(OVERDUE_INTERVAL_MS);
    expect(s.load).toHaveBeenCalledTimes(3);
    counter.stop();
  });

  it('stop forgets everything and a late answer changes nothing', async () => {
    const s = service();
    const counter = createOverdueCounter();
    counter.start(s.load);
    counter.stop();
    s.pending[0]!.resolve({ tasks: OPEN });
    await vi.advanceTimersByTimeAsync(OVERDUE_INTERVAL_MS * 2);
    expect([counter.available.get(), counter.overdue.get()]).toEqual([undefined, null]);
    expect(s.load).toHaveBeenCalledTimes(1);
  });
});
