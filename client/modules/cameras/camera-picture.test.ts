import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createCameraPicture, DEFAULT_DELAY_MS, type PageVisibility } from './camera-picture';

function fakePage(visible = true) {
  const listeners = new Set<() => void>();
  const page: PageVisibility & { set(v: boolean): void; listeners: Set<() => void> } = {
    visible: () => visible,
    onChange(cb) {
      listeners.add(cb);
      return () => listeners.delete(cb);
    },
    set(v) {
      visible = v;
      for (const l of [...listeners]) l();
    },
    listeners,
  };
  return page;
}

const still = (offsetMs = 0, delayMs = DEFAULT_DELAY_MS) => ({ stream: false, delayMs, offsetMs });

describe('camera picture timing', () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it('three tiles with offsets i × 400 ms refresh at 12.0, 12.4 and 12.8 seconds', () => {
    const page = fakePage();
    const tiles = [0, 1, 2].map((i) => createCameraPicture(still(i * 400), page));
    tiles.forEach((p) => p.loaded());
    const counters = () => tiles.map((p) => p.state.get().t);
    vi.advanceTimersByTime(11_999);
    expect(counters()).toEqual([0, 0, 0]);
    vi.advanceTimersByTime(1);
    expect(counters()).toEqual([1, 0, 0]);
    vi.advanceTimersByTime(400);
    expect(counters()).toEqual([1, 1, 0]);
    vi.advanceTimersByTime(400);
    expect(counters()).toEqual([1, 1, 1]);
    // Nothing more until a picture has loaded again.
    vi.advanceTimersByTime(60_000);
    expect(counters()).toEqual([1, 1, 1]);
  });

  it.each([
    ['the default delay', DEFAULT_DELAY_MS, 20_000],
    ['the large view', 3_000, 20_000],
    ['a delay above the floor', 30_000, 30_000],
  ])('after an error with %s (%i ms) the next try comes after %i ms', (_name, delayMs, retryMs) => {
    const p = createCameraPicture(still(800, delayMs), fakePage());
    p.failed();
    expect(p.state.get()).toEqual({ t: 0, status: 'err' });
    vi.advanceTimersByTime(retryMs - 1);
    expect(p.state.get().t).toBe(0);
    vi.advanceTimersByTime(1);
    expect(p.state.get().t).toBe(1);
  });

  it('keeps one refresh pending: the newest schedule replaces the older one', () => {
    const p = createCameraPicture(still(), fakePage());
    p.loaded();
    p.failed();
    vi.advanceTimersByTime(12_000);
    expect(p.state.get().t).toBe(0);
    vi.advanceTimersByTime(8_000);
    expect(p.state.get().t).toBe(1);
  });

  it('a hidden page stops refreshing; a visible page raises the counter at once', () => {
    const page = fakePage();
    const p = createCameraPicture(still(), page);
    p.loaded();
    page.set(false);
    expect(p.state.get().t).toBe(0);
    vi.advanceTimersByTime(120_000);
    expect(p.state.get()).toEqual({ t: 0, status: 'ok' });
    page.set(true);
    expect(p.state.get().t).toBe(1);
  });

  it('a stream is not refreshed but reconnects when the page becomes visible', () => {
    const page = fakePage();
    const p = createCameraPicture({ stream: true, delayMs: 3_000, offsetMs: 0 }, page);
    p.loaded();
    p.failed();
    vi.advanceTimersByTime(60_000);
    expect(p.state.get().t).toBe(0);
    page.set(false);
    page.set(true);
    expect(p.state.get().t).toBe(1);
  });

  it('when the picture goes away its refresh and its watch on the page end', () => {
    const page = fakePage();
    const p = createCameraPicture(still(), page);
    p.loaded();
    p.dispose();
    vi.advanceTimersByTime(60_000);
    page.set(true);
    p.failed();
    expect(p.state.get()).toEqual({ t: 0, status: 'ok' });
    expect(page.listeners.size).toBe(0);
    expect(vi.getTimerCount()).toBe(0);
  });
});
