import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from '../../core/api';
import { createChatUnreadCounter, UNREAD_INTERVAL_MS } from './unread-counter';

type Answer = { data?: { total?: number } };

/** A service whose answers the test hands out one by one. */
function service() {
  const pending: { resolve: (a: Answer) => void; reject: (e: unknown) => void }[] = [];
  const load = vi.fn(() => new Promise<Answer>((resolve, reject) => pending.push({ resolve, reject })));
  return { load, pending };
}

describe('chat unread counter', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('asks at start and a minute after each answer; other errors keep the count and the loop', async () => {
    const s = service();
    const counter = createChatUnreadCounter();
    counter.start(s.load);
    expect(counter.available.get()).toBeUndefined();
    s.pending[0]!.resolve({ data: { total: 3 } });
    await vi.advanceTimersByTimeAsync(0);
    expect([counter.available.get(), counter.unread.get()]).toEqual([true, 3]);

    await vi.advanceTimersByTimeAsync(UNREAD_INTERVAL_MS - 1);
    expect(s.load).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(s.load).toHaveBeenCalledTimes(2);
    s.pending[1]!.reject(new ApiError('Bad Gateway', 502));
    await vi.advanceTimersByTimeAsync(UNREAD_INTERVAL_MS);
    expect([counter.available.get(), counter.unread.get()]).toEqual([true, 3]);
    expect(s.load).toHaveBeenCalledTimes(3);
    counter.stop();
  });

  it.each([400, 403])('%d marks the chat unavailable and stops asking', async (status) => {
    const s = service();
    const counter = createChatUnreadCounter();
    counter.start(s.load);
    s.pending[0]!.reject(new ApiError('nope', status, { code: 'module_not_enabled' }));
    await vi.advanceTimersByTimeAsync(0);
    expect(counter.available.get()).toBe(false);
    counter.refresh();
    await vi.advanceTimersByTimeAsync(UNREAD_INTERVAL_MS * 3);
    expect(s.load).toHaveBeenCalledTimes(1);
    counter.stop();
  });

  it('a refresh asks at once; only the newest answer counts and only one loop runs', async () => {
    const s = service();
    const counter = createChatUnreadCounter();
    counter.start(s.load);
    counter.refresh();
    expect(s.load).toHaveBeenCalledTimes(2);
    s.pending[1]!.resolve({ data: { total: 5 } });
    s.pending[0]!.resolve({ data: { total: 1 } });
    await vi.advanceTimersByTimeAsync(0);
    expect(counter.unread.get()).toBe(5);
    await vi.advanceTimersByTimeAsync(UNREAD_INTERVAL_MS);
    expect(s.load).toHaveBeenCalledTimes(3);
    counter.stop();
  });

  it('stop forgets everything and a late answer changes nothing', async () => {
    const s = service();
    const counter = createChatUnreadCounter();
    counter.start(s.load);
    counter.stop();
    s.pending[0]!.resolve({ data: { total: 9 } });
    await vi.advanceTimersByTimeAsync(UNREAD_INTERVAL_MS * 2);
    expect([counter.available.get(), counter.unread.get()]).toEqual([undefined, null]);
    expect(s.load).toHaveBeenCalledTimes(1);
  });
});
