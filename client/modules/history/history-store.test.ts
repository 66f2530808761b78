import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createStore } from '../../core/store';
import { createContactsStore } from '../contacts';
import type { InteractionPage, InteractionQuery } from './api';
import { createHistoryStore, MARKS_KEY, type HistoryDeps } from './history-store';
import { createSearchInput } from './search';

/** A service whose answers the test releases one by one. */
function fakeService() {
  const calls: { q: InteractionQuery; resolve(p: InteractionPage): void; reject(e: Error): void }[] = [];
  const interactions = vi.fn(
    (q: InteractionQuery) => new Promise<InteractionPage>((resolve, reject) => calls.push({ q, resolve, reject })),
  );
  const page = (ids: number[], more = false): InteractionPage => ({
    interactions: ids.map((id) => ({ id, started_at: '2026-03-10 08:00:00' })),
    next_cursor: more ? { started_at: '2026-03-10 08:00:00', id: ids[ids.length - 1]! } : null,
    has_more: more,
  });
  const at = (i: number) => {
    const c = calls[i];
    if (!c) throw new Error(`no request ${i}`);
    return c;
  };
  return { calls, at, interactions, page };
}

function store(svc: ReturnType<typeof fakeService>, extra: Partial<HistoryDeps> = {}) {
  return createHistoryStore({
    interactions: svc.interactions,
    note: vi.fn(),
    transcribe: vi.fn(),
    toBrenna: vi.fn(),
    colleagues: createStore([]),
    findDoorStation: () => null,
    now: () => Date.parse('2026-03-10T10:00:00Z'),
    seenAt: () => 0,
    markSeen: () => undefined,
    ...extra,
  });
}

const settle = () => new Promise((r) => setTimeout(r, 0));
const ids = (s: ReturnType<typeof store>) => s.get().rows.map((r) => r.id);

describe('paging loader', () => {
  it('a query typed during a load runs right after it, only the newest', async () => {
    const svc = fakeService();
    const s = store(svc);
    void s.setQuery('a');
    void s.setQuery('ab');
    void s.setQuery('abc');
    expect(svc.calls.map((c) => c.q.q)).toEqual(['a']);
    svc.at(0).resolve(svc.page([1]));
    await settle();
    expect(svc.calls.map((c) => c.q.q)).toEqual(['a', 'abc']);
    svc.at(1).resolve(svc.page([2]));
    await settle();
    expect(svc.calls).toHaveLength(2);
    expect(ids(s)).toEqual(['2']);
    expect(s.get()).toMatchObject({ loading: false, query: 'abc' });
  });

  it('pages with the cursor, appends, and drops a "more" load while loading', async () => {
    const svc = fakeService();
    const s = store(svc);
    void s.reloadFirstPage();
    void s.loadMore();
    svc.at(0).resolve(svc.page([1, 2], true));
    await settle();
    expect(svc.calls).toHaveLength(1);
    expect(svc.at(0).q).toMatchObject({ limit: 50, scope: 'all', q: undefined, before_ts: undefined });
    void s.loadMore();
    expect(svc.at(1).q).toMatchObject({ before_ts: '2026-03-10 08:00:00', before_id: 2 });
    svc.at(1).resolve(svc.page([3]));
    await settle();
    expect(ids(s)).toEqual(['1', '2', '3']);
    expect(s.get()).toMatchObject({ hasMore: false, paged: true });
    await s.loadMore(); // no cursor left
    expect(svc.calls).toHaveLength(2);
  });

  it('a scope change during a load reloads the first page in the new scope and stores it', async () => {
    const svc = fakeService();
    const s = store(svc);
    void s.setQuery('x');
    void s.setScope('mine');
    svc.at(0).resolve(svc.page([1]));
    await settle();
    // The newest calls for "Zuletzt" and the badge, and the searched list's first page.
    expect(svc.calls.slice(1).map((c) => [c.q.scope, c.q.q ?? null, c.q.before_ts ?? null])).toEqual([
      ['mine', null, null],
      ['mine', 'x', null],
    ]);
    expect(localStorage.getItem('tavrin:calls:scope')).toBe('mine');
  });

  it('a search narrows the list, not the newest calls or the badge; a call ending meanwhile renews them', async () => {
    const svc = fakeService();
    let seenId: number | null = null;
    const s = store(svc, { markSeen: (_, id) => (seenId = id) });
    const missedCall = (id: number) => ({ id, started_at: '2026-03-10 09:00:00', dest_ext: '201' });
    const latest = () => s.get().latest.map((r) => r.id);
    void s.reloadFirstPage();
    svc.at(0).resolve({ interactions: [missedCall(2), missedCall(1)] });
    await settle();
    void s.setQuery('müller');
    svc.at(1).resolve({ interactions: [missedCall(1)] });
    await settle();
    expect([ids(s), latest(), s.missed.get()]).toEqual([['1'], ['2', '1'], 2]);

    void s.reloadFirstPage();
    const [forLatest, forList] = [svc.calls.find((c) => c.q.q === undefined && c !== svc.at(0)), svc.calls.at(-1)];
    expect(forList?.q.q).toBe('müller');
    forLatest?.resolve({ interactions: [missedCall(3), missedCall(2), missedCall(1)] });
    forList?.resolve({ interactions: [missedCall(1)] });
    await settle();
    expect([ids(s), latest(), s.missed.get()]).toEqual([['1'], ['3', '2', '1'], 3]);
    s.markSeen();
    expect(seenId).toBe(3);
  });

  it('signing out clears the list; a page that answers afterwards does not refill it', async () => {
    const svc = fakeService();
    const s = store(svc);
    void s.reloadFirstPage();
    svc.at(0).resolve(svc.page([1], true));
    await settle();
    void s.reloadFirstPage();
    s.clear();
    svc.at(1).resolve(svc.page([2]));
    await settle();
    expect(s.get()).toMatchObject({ rows: [], loading: false, paged: false });
    expect(s.missed.get()).toBeNull();
    void s.reloadFirstPage(); // the next sign-in loads afresh
    expect(svc.calls).toHaveLength(3);
  });

  it('a failed load keeps the list', async () => {
    const svc = fakeService();
    const s = store(svc);
    void s.reloadFirstPage();
    svc.at(0).resolve(svc.page([1]));
    await settle();
    void s.reloadFirstPage();
    svc.at(1).reject(new Error('503'));
    await settle();
    expect(ids(s)).toEqual(['1']);
    expect(s.get().loading).toBe(false);
  });

  it('after further pages a "call.ended" does not reset; on the first page it reloads', async () => {
    const svc = fakeService();
    const s = store(svc);
    let ended = () => {};
    const contacts = createContactsStore({
      contacts: async () => ({ contacts: [] }),
      addresses: async () => ({ addresses: [] }),
      live: { on: (_t: string, fn: () => void) => ((ended = fn), () => undefined), onReopen: () => () => undefined } as never,
      browser: null,
    });
    contacts.attachInteractions(s);
    const stop = contacts.start();
    await settle();
    svc.at(0).resolve(svc.page([1], true));
    await settle();
    ended();
    await settle();
    expect(svc.calls).toHaveLength(2);
    svc.at(1).resolve(svc.page([1], true));
    await settle();
    void s.loadMore();
    svc.at(2).resolve(svc.page([2]));
    await settle();
    ended();
    await settle();
    expect(svc.calls).toHaveLength(3);
    expect(ids(s)).toEqual(['1', '2']);
    stop();
  });
});

describe('search field', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('fast typing sends one request 300 ms after the last key, trimmed', () => {
    const svc = fakeService();
    const s = store(svc);
    const search = createSearchInput((t) => void s.setQuery(t));
    for (const t of ['M', 'Ma', 'Mai ']) {
      search.input(t);
      vi.advanceTimersByTime(200);
    }
    expect(svc.calls).toHaveLength(0);
    vi.advanceTimersByTime(99);
    expect(svc.calls).toHaveLength(0);
    vi.advanceTimersByTime(1);
    expect(svc.calls.map((c) => c.q.q)).toEqual(['Mai']);
  });
});

describe('marks, filter and row actions', () => {
  it('toggles call-back marks and stores them', () => {
    localStorage.setItem(MARKS_KEY, JSON.stringify({ 3: 'done', 4: 'bogus' }));
    const s = store(fakeService());
    expect(s.get().marks).toEqual({ 3: 'done' });
    s.calledBack('5'); // unmarked rows stay unmarked
    s.toggleMark('5');
    s.toggleMark('3');
    expect(JSON.parse(localStorage.getItem(MARKS_KEY)!)).toEqual({ 5: 'marked' });
    s.calledBack('5');
    expect(s.get().marks).toEqual({ 5: 'done' });
  });

  it('reads and stores the filter; anything unknown is "all"', () => {
    localStorage.setItem('tavrin:calls:dir', 'weird');
    const s = store(fakeService());
    expect(s.get().filter).toBe('all');
    s.setFilter('vm');
    expect(store(fakeService()).get().filter).toBe('vm');
  });

  it.each<[string, { available?: boolean; status?: number } | Error, Record<string, unknown>]>([
    ['handed over', { available: true, status: 201 }, { brenna: true }],
    ['not available', { available: false, status: 200 }, { brenna: false }],
    ['bad status', { available: true, status: 502 }, { brenna: false }],
    ['request failed', new Error('kaputt'), { error: 'kaputt' }],
  ])('hand-over: %s', async (_, answer, result) => {
    const s = store(fakeService(), { toBrenna: () => (answer instanceof Error ? Promise.reject(answer) : Promise.resolve(answer)) });
    const row = { id: '8', interactionId: 8 } as never;
    await s.toBrenna(row);
    expect(s.get().results['8']).toMatchObject(result);
  });

  it('keeps a received transcript for the row and shows a failed note', async () => {
    const s = store(fakeService(), {
      transcribe: async () => ({ text: 'Hallo' }),
      note: () => Promise.reject(new Error('')),
    });
    const row = { id: '8', interactionId: 8 } as never;
    await s.transcribe(row);
    await s.note(row);
    expect(s.get().results['8']).toMatchObject({ transcript: 'Hallo', error: 'Fehler', noting: false });
  });

  it('badge: missed calls of today after the seen marker; opening a list clears it', async () => {
    const svc = fakeService();
    let seen = 0;
    let seenId: number | null = null;
    const s = store(svc, { seenAt: () => seen, seenId: () => seenId, markSeen: (t, id) => ((seen = t), (seenId = id)) });
    void s.reloadFirstPage();
    svc.at(0).resolve({ interactions: [{ id: 1, started_at: '2026-03-10 09:00:00', dest_ext: '201' }] });
    await settle();
    expect(s.missed.get()).toBe(1);
    s.markSeen();
    expect(s.missed.get()).toBe(0);
    // The mark keeps the newest call listed, for calls of its own second.
    expect(seenId).toBe(1);
  });
});
