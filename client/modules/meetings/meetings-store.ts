// The meetings view's model: the list, the open meeting, and the changes made
// from it (hand tasks on, enter dates, rename, evaluate again, delete), one at
// a time. Meetings still being processed are asked again every 5 s: the list
// while none is open, else only the open one. The timer goes with the view.
import { ApiError } from '../../core/api';
import { createStore, type ReadableStore } from '../../core/store';
import type { MeetingRecord } from './api';
import { enteredSet, handedOverSet, isProcessing } from './meeting-rules';
import { DETAIL_TEXTS as D, LIST_TEXTS as L } from './texts';

export const POLL_MS = 5_000;

export type ListView = 'loading' | 'ok' | 'err' | 'off';
export type MeetingAction = 'task' | 'allTasks' | 'date' | 'save' | 'summarize' | 'delete';

export interface MeetingsState {
  view: ListView;
  meetings: MeetingRecord[];
  /** The last list load failed (the list shown is the last good one). */
  listError: string | null;
  openId: MeetingRecord['id'] | null;
  /** The open meeting once loaded. */
  meeting: MeetingRecord | null;
  detailError: string | null;
  /** Task indexes already in the task inbox, from the record and from this view. */
  handed: Set<number>;
  /** Date indexes already in the calendar. */
  entered: Set<number>;
  busy: { action: MeetingAction; index?: number } | null;
  actionError: string | null;
}

export interface MeetingsDeps {
  meetings(): Promise<{ meetings?: MeetingRecord[] }>;
  meeting(id: MeetingRecord['id']): Promise<MeetingRecord>;
  meetingPatch(id: MeetingRecord['id'], body: { titel?: string; speakers?: { label: string; name: string }[] }): Promise<MeetingRecord>;
  meetingSummarize(id: MeetingRecord['id']): Promise<MeetingRecord>;
  meetingToPostkorb(id: MeetingRecord['id'], index?: number): Promise<{ indizes?: number[] }>;
  meetingToCalendar(id: MeetingRecord['id'], index?: number): Promise<unknown>;
  meetingDelete(id: MeetingRecord['id']): Promise<unknown>;
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

export interface MeetingsStore {
  readonly state: ReadableStore<MeetingsState>;
  loadList(): Promise<void>;
  open(id: MeetingRecord['id']): Promise<void>;
  close(): Promise<void>;
  reloadMeeting(): Promise<void>;
  /** One task, or every task when no index is given. */
  handOver(index?: number): Promise<void>;
  enterDate(index: number): Promise<void>;
  /** Title and speaker names as typed; blanks fall back to the old title and the label. */
  save(title: string, names: Record<string, string>): Promise<void>;
  summarize(): Promise<void>;
  remove(): Promise<boolean>;
  dispose(): void;
}

const message = (e: unknown) => (e instanceof Error && e.message ? e.message : '');
const tasksOf = (m: MeetingRecord | null) => m?.action_items ?? [];

/** What "Speichern" sends: the trimmed title (else the old one) and every label's trimmed name (else the label). */
export function patchBody(m: MeetingRecord, title: string, names: Record<string, string>, labels: string[]) {
  return {
    titel: title.trim() || m.titel || '',
    speakers: labels.map((label) => ({ label, name: names[label]?.trim() || label })),
  };
}

export function createMeetingsStore(deps: MeetingsDeps): MeetingsStore {
  const state = createStore<MeetingsState>({
    view: 'loading', meetings: [], listError: null, openId: null, meeting: null, detailError: null,
    handed: new Set(), entered: new Set(), busy: null, actionError: null,
  });
  const patch = (p: Partial<MeetingsState>) => state.update((s) => ({ ...s, ...p }));
  let timer: unknown = null;
  let disposed = false;
  let loaded = false;
  /** Indexes marked in this view, kept across reloads of the same meeting. */
  let localHanded = new Set<number>();
  let localEntered = new Set<number>();

  function stopTimer() {
    if (timer !== null) deps.clearTimeout(timer);
    timer = null;
  }
  function poll(fn: () => Promise<void>) {
    stopTimer();
    if (!disposed) timer = deps.setTimeout(() => void fn(), POLL_MS);
  }

  function showMeeting(m: MeetingRecord) {
    const tasks = tasksOf(m);
    patch({
      meeting: m,
      detailError: null,
      handed: new Set([...handedOverSet(m.ai_meta?.uebernommen, tasks), ...localHanded]),
      entered: new Set([...enteredSet(m.ai_meta?.kalender), ...localEntered]),
    });
    if (isProcessing(m.status)) poll(store.reloadMeeting);
    else stopTimer();
  }

  async function act(action: MeetingAction, index: number | undefined, failed: string, run: (id: MeetingRecord['id']) => Promise<void>) {
    const { openId, busy } = state.get();
    if (openId === null || busy) return false;
    patch({ busy: { action, index }, actionError: null });
    try {
      await run(openId);
      return true;
    } catch (e) {
      if (!disposed) patch({ actionError: message(e) || failed });
      return false;
    } finally {
      if (!disposed) patch({ busy: null });
    }
  }

  const store: MeetingsStore = {
    state,
    async loadList() {
      let meetings: MeetingRecord[];
      try {
        meetings = (await deps.meetings()).meetings ?? [];
      } catch (e) {
        if (disposed) return;
        if (e instanceof ApiError && e.status === 403) {
          stopTimer();
          patch({ view: 'off' });
        } else {
          patch({ view: loaded ? 'ok' : 'err', listError: L.loadError });
          // a passing fault must not freeze a list that is still being processed
          if (state.get().openId === null && state.get().meetings.some((m) => isProcessing(m.status))) poll(store.loadList);
        }
        return;
      }
      if (disposed) return;
      loaded = true;
      patch({ view: 'ok', meetings, listError: null });
      if (state.get().openId === null) {
        if (meetings.some((m) => isProcessing(m.status))) poll(store.loadList);
        else stopTimer();
      }
    },
    async open(id) {
      stopTimer();
      localHanded = new Set();
      localEntered = new Set();
      patch({ openId: id, meeting: null, detailError: null, actionError: null, busy: null, handed: new Set(), entered: new Set() });
      await store.reloadMeeting();
    },
    async reloadMeeting() {
      const id = state.get().openId;
      if (id === null) return;
      let m: MeetingRecord;
      try {
        m = await deps.meeting(id);
      } catch (e) {
        if (disposed || state.get().openId !== id) return;
        const gone = e instanceof ApiError && e.status === 404;
        if (gone || !isProcessing(state.get().meeting?.status)) stopTimer();
        else poll(store.reloadMeeting);
        patch({ detailError: gone ? D.gone : D.loadError });
        return;
      }
      if (disposed || state.get().openId !== id) return;
      showMeeting(m);
    },
    async close() {
      stopTimer();
      patch({ openId: null, meeting: null, detailError: null, actionError: null, busy: null });
      await store.loadList();
    },
    async handOver(index) {
      const all = index === undefined;
      await act(all ? 'allTasks' : 'task', index, D.tasksFailed, async (id) => {
        const answer = await deps.meetingToPostkorb(id, index);
        const marked = all ? (Array.isArray(answer?.indizes) ? answer.indizes : tasksOf(state.get().meeting).map((_, i) => i)) : [index];
        for (const i of marked) localHanded.add(i);
        patch({ handed: new Set([...state.get().handed, ...marked]) });
      });
    },
    async enterDate(index) {
      await act('date', index, D.calendarFailed, async (id) => {
        await deps.meetingToCalendar(id, index);
        localEntered.add(index);
        patch({ entered: new Set([...state.get().entered, index]) });
      });
    },
    async save(title, names) {
      const m = state.get().meeting;
      if (!m) return;
      const labels = [...new Set([...Object.keys(names), ...(m.speakers ?? []).map((s) => s.label)])];
      await act('save', undefined, D.saveFailed, async (id) => {
        const answer = await deps.meetingPatch(id, patchBody(m, title, names, labels));
        if (disposed || state.get().openId !== id) return;
        if (answer && typeof answer === 'object' && 'id' in answer) showMeeting(answer);
        else await store.reloadMeeting();
      });
    },
    async summarize() {
      await act('summarize', undefined, D.summarizeFailed, async (id) => {
        const answer = await deps.meetingSummarize(id);
        if (disposed || state.get().openId !== id) return;
        if (answer && typeof answer === 'object' && 'id' in answer) showMeeting(answer);
        else await store.reloadMeeting();
      });
    },
    async remove() {
      const gone = await act('delete', undefined, D.deleteFailed, async (id) => {
        await deps.meetingDelete(id);
      });
      if (gone && !disposed) await store.close();
      return gone;
    },
    dispose() {
      disposed = true;
      stopTimer();
    },
  };
  return store;
}
