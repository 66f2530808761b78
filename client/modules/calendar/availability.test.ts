import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from '../../core/api';
import { createCalendarAvailability, RETRY_MS, todayWindow } from './availability';

const zone = process.env['TZ'];
beforeEach(() => {
  vi.useFakeTimers();
  process.env['TZ'] = 'Europe/Berlin';
});
afterEach(() => {
  vi.useRealTimers();
  if (zone === undefined) delete process.env['TZ'];
  else process.env['TZ'] = zone;
});

// 17 Dec 2026, 15:30 in Berlin (UTC+1).
const NOW = Date.UTC(2026, 11, 17, 14, 30);

describe('calendar availability', () => {
  it('asks for today from local midnight, 24 hours long', () => {
    expect(todayWindow(NOW)).toEqual({ from: '2026-12-16T23:00:00.000Z', to: '2026-12-17T23:00:00.000Z' });
  });

  it.each([
    ['an answer', () => Promise.resolve({ events: [] }), true],
    ['403', () => Promise.reject(new ApiError('module_not_enabled', 403)), false],
  ])('%s decides once, with no further requests', async (_, answer, expected) => {
    const calendarEvents = vi.fn(answer);
    const a = createCalendarAvailability({ calendarEvents, now: () => NOW });
    a.start();
    await vi.advanceTimersByTimeAsync(0);
    expect(a.available.get()).toBe(expected);
    expect(calendarEvents).toHaveBeenCalledWith('2026-12-16T23:00:00.000Z', '2026-12-17T23:00:00.000Z');
    await vi.advanceTimersByTimeAsync(10 * RETRY_MS);
    expect(calendarEvents).toHaveBeenCalledTimes(1);
  });

  it('other failures leave it unknown and ask again after a minute, with the window of that moment', async () => {
    let clock = NOW;
    const calendarEvents = vi
      .fn<(from: string, to: string) => Promise<unknown>>()
      .mockRejectedValueOnce(new ApiError('Interner Fehler.', 500))
      .mockRejectedValueOnce(new TypeError('Failed to fetch'))
      .mockResolvedValueOnce({ events: [] });
    const a = createCalendarAvailability({ calendarEvents, now: () => clock });
    a.start();
    await vi.advanceTimersByTimeAsync(0);
    expect(a.available.get()).toBeUndefined();
    await vi.advanceTimersByTimeAsync(RETRY_MS - 1);
    expect(calendarEvents).toHaveBeenCalledTimes(1);
    clock = Date.UTC(2026, 11, 17, 23, 30); // past midnight in Berlin
    await vi.advanceTimersByTimeAsync(1);
    expect(calendarEvents).toHaveBeenCalledTimes(2);
    expect(calendarEvents).toHaveBeenLastCalledWith('2026-12-17T23:00:00.000Z', '2026-12-18T23:00:00.000Z');
    await vi.advanceTimersByTimeAsync(RETRY_MS);
    expect(a.available.get()).toBe(true);
  });

  it('stopping ends the retries and drops an answer still on its way', async () => {
    let answer!: () => void;
    const calendarEvents = vi
      .fn<(from: string, to: string) => Promise<unknown>>()
      .mockRejectedValueOnce(new ApiError('Interner Fehler.', 500))
      .mockImplementationOnce(() => new Promise((r) => (answer = () => r({}))));
    const a = createCalendarAvailability({ calendarEvents, now: () => NOW });
    let stop = a.start();
    await vi.advanceTimersByTimeAsync(0);
    stop();
    await vi.advanceTimersByTimeAsync(5 * RETRY_MS);
    expect(calendarEvents).toHaveBeenCalledTimes(1);
    stop = a.start();
    stop();
    answer();
    await vi.advanceTimersByTimeAsync(0);
    expect(a.available.get()).toBeUndefined();
  });
});
