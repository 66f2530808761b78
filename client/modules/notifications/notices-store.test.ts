import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { NotificationRecord } from './api';
import { createNoticesStore, type NoticesDeps } from './notices-store';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

const ORIGIN = 'https://app.tavrin.test';

function fakeService(lists: (NotificationRecord[] | Error)[], canOpen = (_id: string) => true) {
  const answers = [...lists];
  const deps = {
    notifications: vi.fn(async () => {
      const next = answers.length > 1 ? answers.shift()! : answers[0]!;
      if (next instanceof Error) throw next;
      return { notifications: next };
    }),
    notificationsRead: vi.fn(async (_ids: string[]) => undefined as unknown),
    refreshUnread: vi.fn(),
    canOpen: vi.fn(canOpen),
    origin: ORIGIN,
  } satisfies NoticesDeps;
  return { store: createNoticesStore(deps), deps };
}

describe('notices view model', () => {
  it('sends the unread ids once, refreshes the badge after, and keeps them highlighted', async () => {
    const first = [{ id: 1 }, { id: 2, read_at: '2026-12-17 09:00:00' }, { id: 3 }];
    // The service has them as read now; a new notice came in.
    const second = [{ id: 4 }, { id: 1, read_at: 'x' }, { id: 2, read_at: 'x' }, { id: 3, read_at: 'x' }];
    const { store, deps } = fakeService([first, second]);
    const stop = store.start();
    await vi.advanceTimersByTimeAsync(0);
    expect(deps.notifications).toHaveBeenCalledWith(50);
    expect(deps.notificationsRead).toHaveBeenCalledWith(['1', '3']);
    expect(deps.refreshUnread).toHaveBeenCalledTimes(1);

    await vi.advanceTimersByTimeAsync(60_000);
    expect(deps.notificationsRead).toHaveBeenLastCalledWith(['4']);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(deps.notificationsRead).toHaveBeenCalledTimes(2);
    expect(store.rows(store.state.get(), Date.now()).map((r) => [r.id, r.unread])).toEqual([
      ['4', true],
      ['1', true],
      ['2', false],
      ['3', true],
    ]);
    stop();
  });

  it('a failed read mark is not sent again and leaves the badge alone', async () => {
    const { store, deps } = fakeService([[{ id: 7 }]]);
    deps.notificationsRead.mockRejectedValue(new Error('offline'));
    store.start();
    await vi.advanceTimersByTimeAsync(60_000);
    expect(deps.notifications).toHaveBeenCalledTimes(2);
    expect(deps.notificationsRead).toHaveBeenCalledTimes(1);
    expect(deps.refreshUnread).not.toHaveBeenCalled();
  });

  it('a failed first load shows the failure and keeps trying; a later failure keeps the list', async () => {
    const { store } = fakeService([new Error('502'), [{ id: 1, read_at: 'x' }], new Error('502')]);
    store.start();
    await vi.advanceTimersByTimeAsync(0);
    expect(store.state.get()).toMatchObject({ loading: false, failed: true, items: [] });
    await vi.advanceTimersByTimeAsync(60_000);
    expect(store.state.get()).toMatchObject({ failed: false, items: [{ id: 1 }] });
    await vi.advanceTimersByTimeAsync(60_000);
    expect(store.state.get()).toMatchObject({ failed: false, items: [{ id: 1 }] });
  });

  it('rows: title fallback, level, and a target only for views the user can open other than this one', async () => {
    const items: NotificationRecord[] = [
      { id: 1, title: ' ', level: 'ALARM', url: '/kameras', read_at: 'x' },
      { id: 2, title: 'Hub', url: '/meldungen/3', read_at: 'x' },
      { id: 3, title: 'Licht', url: '/smarthome', read_at: 'x' },
      { id: 4, title: 'Fremd', url: 'https://other.test/#/kalender', read_at: 'x' },
      { id: 5, title: 'Termin', url: `${ORIGIN}/#/kalender/2026`, read_at: 'x' },
    ];
    const { store } = fakeService([items], (id) => id !== 'sh');
    await store.load();
    expect(store.rows(store.state.get(), Date.now()).map((r) => [r.title, r.tone, r.levelText, r.target])).toEqual([
      ['(ohne Titel)', 'alarm', 'Alarm', 'cams'],
      ['Hub', 'info', 'Information', null],
      ['Licht', 'info', 'Information', null],
      ['Fremd', 'info', 'Information', null],
      ['Termin', 'info', 'Information', 'cal'],
    ]);
  });
});
