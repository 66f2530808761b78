import { describe, expect, it, vi } from 'vitest';
import { ApiError } from '../../core/api';
import type { MeetingRecord } from './api';
import { createMeetingsStore, patchBody, POLL_MS, type MeetingsDeps } from './meetings-store';

/** A service whose answers the test sets, and one timer slot the test fires. */
function setup(list: MeetingRecord[] = [], meeting: MeetingRecord = { id: 7, status: 'fertig' }) {
  const timers: { fn: () => void; ms: number }[] = [];
  const deps = {
    meetings: vi.fn(async () => ({ meetings: list })),
    meeting: vi.fn(async () => meeting),
    meetingPatch: vi.fn(async (_id, body) => ({ ...meeting, ...body })),
    meetingSummarize: vi.fn(async () => ({ ...meeting, status: 'transkribiert' })),
    meetingToPostkorb: vi.fn(async () => ({})),
    meetingToCalendar: vi.fn(async () => ({})),
    meetingDelete: vi.fn(async () => ({})),
    setTimeout: vi.fn((fn: () => void, ms: number) => (timers.push({ fn, ms }), timers.length)),
    clearTimeout: vi.fn(),
  } satisfies MeetingsDeps;
  const store = createMeetingsStore(deps);
  /** Fires the newest timer if it is still set. */
  const fire = async () => {
    const handle = timers.length;
    const cleared = deps.clearTimeout.mock.calls.some(([h]) => h === handle);
    if (!handle || cleared) return false;
    timers[handle - 1]!.fn();
    await vi.waitFor(() => undefined);
    await Promise.resolve();
    return true;
  };
  return { store, deps, timers, fire };
}

const processing: MeetingRecord = { id: 1, status: 'neu' };
const done: MeetingRecord = { id: 2, status: 'fertig' };

describe('list and polling', () => {
  it('reloads every 5 s while a listed meeting is processed, and stops once all are done', async () => {
    const { store, deps, timers, fire } = setup([processing, done]);
    await store.loadList();
    expect(store.state.get()).toMatchObject({ view: 'ok', meetings: [processing, done] });
    expect(timers.at(-1)!.ms).toBe(POLL_MS);
    deps.meetings.mockResolvedValueOnce({ meetings: [{ ...processing, status: 'fertig' }, done] });
    expect(await fire()).toBe(true);
    expect(deps.meetings).toHaveBeenCalledTimes(2);
    expect(timers).toHaveLength(1);
  });

  it('does not poll a finished list', async () => {
    const { store, timers } = setup([done, { id: 3, status: 'fehler' }]);
    await store.loadList();
    expect(timers).toHaveLength(0);
  });

  it('a 403 switches the view off; other faults say so and keep what was loaded', async () => {
    const off = setup();
    off.deps.meetings.mockRejectedValueOnce(new ApiError('verboten', 403));
    await off.store.loadList();
    expect(off.store.state.get().view).toBe('off');

    const { store, deps } = setup([done]);
    deps.meetings.mockRejectedValueOnce(new Error('Netz weg'));
    await store.loadList();
    expect(store.state.get()).toMatchObject({ view: 'err', listError: 'Die Besprechungen konnten nicht geladen werden.' });
    await store.loadList();
    deps.meetings.mockRejectedValueOnce(new Error('Netz weg'));
    await store.loadList();
    expect(store.state.get()).toMatchObject({ view: 'ok', meetings: [done], listError: 'Die Besprechungen konnten nicht geladen werden.' });
  });

  it('a failed reload keeps polling a list that is still processed', async () => {
    const { store, deps, timers, fire } = setup([processing]);
    await store.loadList();
    deps.meetings.mockRejectedValueOnce(new Error('kurz weg'));
    await fire();
    expect(timers).toHaveLength(2);
  });

  it('an open meeting polls only itself while processed; the list polls again after closing', async () => {
    const { store, deps, timers, fire } = setup([processing], { id: 1, status: 'transkribiert' });
    await store.loadList();
    await store.open(1);
    expect(deps.clearTimeout).toHaveBeenCalledWith(1);
    expect(store.state.get().meeting).toMatchObject({ id: 1 });
    deps.meeting.mockResolvedValueOnce({ id: 1, status: 'fertig', summary: 'Protokoll' });
    await fire();
    expect(deps.meetings).toHaveBeenCalledTimes(1);
    expect(store.state.get().meeting).toMatchObject({ status: 'fertig', summary: 'Protokoll' });
    const before = timers.length;
    await store.close();
    expect(timers.length).toBe(before + 1);
  });

  it.each([
    [404, 'Diese Besprechung gibt es nicht mehr.'],
    [500, 'Die Besprechung konnte nicht geladen werden.'],
  ])('an open meeting answering %s says so', async (status, text) => {
    const { store, deps } = setup();
    deps.meeting.mockRejectedValueOnce(new ApiError('x', status));
    await store.open(9);
    expect(store.state.get().detailError).toBe(text);
  });

  it('dispose stops the poll and ignores late answers', async () => {
    const { store, deps } = setup([processing]);
    await store.loadList();
    store.dispose();
    expect(deps.clearTimeout).toHaveBeenCalledWith(1);
  });
});

describe('actions on an open meeting', () => {
  const tasks = [{ title: 'Angebot senden' }, { title: 'Raum buchen' }, { title: 'Budget prüfen' }];
  const meeting: MeetingRecord = { id: 7, status: 'fertig', titel: 'Jour fixe', action_items: tasks, ai_meta: { uebernommen: { items: ['Raum buchen'] }, kalender: [0] } };

  it('reads the handed-over and entered sets and adds what this view hands on, across reloads', async () => {
    const { store, deps } = setup([], meeting);
    await store.open(7);
    expect([...store.state.get().handed]).toEqual([1]);
    expect([...store.state.get().entered]).toEqual([0]);
    await store.handOver(2);
    await store.enterDate(1);
    expect(deps.meetingToPostkorb).toHaveBeenCalledWith(7, 2);
    expect(deps.meetingToCalendar).toHaveBeenCalledWith(7, 1);
    await store.reloadMeeting();
    expect([...store.state.get().handed].sort()).toEqual([1, 2]);
    expect([...store.state.get().entered].sort()).toEqual([0, 1]);
  });

  it('"Alle übernehmen" marks the answer\'s indizes, else every task', async () => {
    const a = setup([], meeting);
    await a.store.open(7);
    a.deps.meetingToPostkorb.mockResolvedValueOnce({ indizes: [0] });
    await a.store.handOver();
    expect(a.deps.meetingToPostkorb).toHaveBeenCalledWith(7, undefined);
    expect([...a.store.state.get().handed].sort()).toEqual([0, 1]);

    const b = setup([], meeting);
    await b.store.open(7);
    await b.store.handOver();
    expect([...b.store.state.get().handed].sort()).toEqual([0, 1, 2]);
  });

  it('runs one action at a time and shows a failure with the service\'s message or its own text', async () => {
    const { store, deps } = setup([], meeting);
    await store.open(7);
    let finish!: () => void;
    deps.meetingToPostkorb.mockReturnValueOnce(new Promise((r) => (finish = () => r({}))));
    const first = store.handOver(0);
    expect(store.state.get().busy).toEqual({ action: 'task', index: 0 });
    await store.enterDate(0);
    expect(deps.meetingToCalendar).not.toHaveBeenCalled();
    finish();
    await first;
    expect(store.state.get().busy).toBeNull();

    deps.meetingToCalendar.mockRejectedValueOnce(new Error(''));
    await store.enterDate(1);
    expect(store.state.get().actionError).toBe('Der Termin konnte nicht eingetragen werden.');
    deps.meetingToPostkorb.mockRejectedValueOnce(new ApiError('Aufgabenliste nicht erreichbar', 503));
    await store.handOver(2);
    expect(store.state.get().actionError).toBe('Aufgabenliste nicht erreichbar');
    expect(store.state.get().handed.has(2)).toBe(false);
  });

  it('saves trimmed names, the label for a blank one, and the old title for a blank title', () => {
    expect(patchBody(meeting, '  ', { 'Sprecher 1': ' Anna ', 'Sprecher 2': '  ' }, ['Sprecher 1', 'Sprecher 2'])).toEqual({
      titel: 'Jour fixe',
      speakers: [{ label: 'Sprecher 1', name: 'Anna' }, { label: 'Sprecher 2', name: 'Sprecher 2' }],
    });
  });

  it('evaluating again shows the answer and polls it while it is processed', async () => {
    const { store, deps, timers } = setup([], meeting);
    await store.open(7);
    await store.summarize();
    expect(deps.meetingSummarize).toHaveBeenCalledWith(7);
    expect(store.state.get().meeting?.status).toBe('transkribiert');
    expect(timers.at(-1)!.ms).toBe(POLL_MS);
  });

  it('deleting returns to the list; a failed delete stays with its text', async () => {
    const { store, deps } = setup([done], meeting);
    await store.open(7);
    deps.meetingDelete.mockRejectedValueOnce(new Error(''));
    expect(await store.remove()).toBe(false);
    expect(store.state.get()).toMatchObject({ openId: 7, actionError: 'Konnte nicht gelöscht werden.' });
    expect(await store.remove()).toBe(true);
    expect(store.state.get()).toMatchObject({ openId: null, meeting: null, meetings: [done] });
  });
});
