import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { NotificationRecord } from './api';
import { createUnreadCounter } from './unread-counter';

const n = (id: number, read_at: string | null = null): NotificationRecord => ({ id, read_at });

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('unread counter', () => {
  it('counts entries without read_at, and loads again a minute after each attempt, failed ones too', async () => {
    const load = vi
      .fn<() => Promise<{ notifications?: NotificationRecord[] }>>()
      .mockResolvedValueOnce({ notifications: [n(1), n(2, '2026-12-17 10:00:00'), n(3)] })
      .mockRejectedValueOnce(new Error('offline'))
      .mockResolvedValueOnce({ notifications: [n(1)] });
    const counter = createUnreadCounter(load);
    const stop = counter.start();
    await vi.advanceTimersByTimeAsync(0);
    expect(counter.unread.get()).toBe(2);
    await vi.advanceTimersByTimeAsync(59_999);
    expect(load).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(load).toHaveBeenCalledTimes(2);
    expect(counter.unread.get()).toBe(2); // the failure changed nothing
    await vi.advanceTimersByTimeAsync(60_000);
    expect(counter.unread.get()).toBe(1);
    stop();
    await vi.advanceTimersByTimeAsync(600_000);
    expect(load).toHaveBeenCalledTimes(3);
  });

  it('a refresh loads now and moves the next load a minute on', async () => {
    const load = vi.fn(async () => ({ notifications: [n(1)] }));
    const counter = createUnreadCounter(load);
    counter.start();
    await vi.advanceTimersByTimeAsync(30_000);
    await counter.refresh();
    expect(load).toHaveBeenCalledTimes(2);
    await vi.advanceTimersByTimeAsync(59_000);
    expect(load).toHaveBeenCalledTimes(2);
    await vi.advanceTimersByTimeAsync(1_000);
    expect(load).toHaveBeenCalledTimes(3);
  });
});
