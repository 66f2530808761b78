// The tasks view's model: the roster once, then the lists and the tasks of
// the chosen list and filter together; the new-task fields; and the changes
// (create, complete, reopen, edit, delete), one at a time, each followed by
// a reload and a word to the overdue badge.
import { ApiError } from '../../core/api';
import { createStore, type ReadableStore } from '../../core/store';
import type { Roster } from '../calendar';
import type { NewTask, TaskChanges, TaskListRecord, TaskRecord } from './api';
import { dueInput, dueValue, people, sortTasks, switchAllDay, type People } from './task-rules';

export type TaskFilter = 'open' | 'done';

export interface TaskDraft {
  title: string;
  due: string;
  allDay: boolean;
  /** The colleague's address, '' for oneself. */
  assignee: string;
  stayInvolved: boolean;
}

export interface TasksState {
  /** The company lacks the module (403). */
  unavailable: boolean;
  /** The first load runs: nothing to show yet. */
  loading: boolean;
  /** Something was loaded once; a failed reload keeps it on screen. */
  loaded: boolean;
  /** The last load failed (cleared by the next good one). */
  loadError: string | null;
  /** The last change failed (cleared when the next one starts). */
  actionError: string | null;
  /** A change runs: every other change waits. */
  busy: boolean;
  lists: TaskListRecord[];
  tasks: TaskRecord[];
  /** The chosen list's slug; null for "Alle". */
  list: string | null;
  filter: TaskFilter;
  people: People;
  draft: TaskDraft;
}

/** The edit dialog's fields. */
export interface TaskForm {
  title: string;
  notes: string;
  due: string;
  allDay: boolean;
  /** Ticked colleagues' addresses. */
  participants: string[];
}

export interface TasksDeps {
  tasksColleagues(): Promise<Roster>;
  tasksLists(): Promise<{ lists?: TaskListRecord[] }>;
  tasks(list: string | null, filter: TaskFilter): Promise<{ tasks?: TaskRecord[] }>;
  taskCreate(body: NewTask): Promise<unknown>;
  taskPatch(list: string, uid: string, fields: TaskChanges): Promise<unknown>;
  taskComplete(list: string, uid: string): Promise<unknown>;
  taskReopen(list: string, uid: string): Promise<unknown>;
  taskDelete(list: string, uid: string): Promise<unknown>;
  /** Told after every successful change (the overdue badge). */
  onChanged?(): void;
}

export interface TasksStore {
  readonly state: ReadableStore<TasksState>;
  /** The roster (once) and the first load. */
  start(): Promise<void>;
  load(): Promise<void>;
  chooseList(slug: string | null): Promise<void>;
  chooseFilter(filter: TaskFilter): Promise<void>;
  editDraft(fields: Partial<Omit<TaskDraft, 'allDay'>>): void;
  /** "Ganztägig" in the new-task fields: the due field follows. */
  setDraftAllDay(on: boolean): void;
  create(): Promise<void>;
  toggleDone(task: TaskRecord): Promise<void>;
  remove(task: TaskRecord): Promise<void>;
  /** Sends the edit dialog's fields; nothing is sent while the title is blank or another change runs. */
  save(task: TaskRecord, form: TaskForm): Promise<SaveResult>;
}

export interface SaveResult {
  saved: boolean;
  error: string | null;
}

export const errorText = (e: unknown) => (e instanceof Error ? e.message : String(e));

const EMPTY_DRAFT: TaskDraft = { title: '', due: '', allDay: false, assignee: '', stayInvolved: true };

/** What "Anlegen" sends, or null while the title is blank. */
export function creationBody(draft: TaskDraft, who: People, list: string | null): NewTask | null {
  const title = draft.title.trim();
  if (title === '') return null;
  const body: NewTask = { title, allDay: draft.allDay };
  const due = dueValue(draft.due, draft.allDay);
  if (due !== undefined) body.due = due;
  const assignee = draft.assignee.toLowerCase();
  if (assignee !== '' && who.colleagues.some((c) => c.email === assignee)) {
    body.email = assignee;
    if (draft.stayInvolved && who.me !== '') body.participants = [who.me];
  } else if (list !== null) {
    body.list = list;
  }
  return body;
}

/** The edit dialog's fields for a task: the colleagues it is shared with are ticked. */
export function editForm(task: TaskRecord, who: People): TaskForm {
  const shared = new Set((task.shared_with ?? []).map((e) => String(e).toLowerCase()));
  return {
    title: task.title ?? '',
    notes: task.notes ?? '',
    due: dueInput(task),
    allDay: !!task.allDay,
    participants: who.colleagues.filter((c) => shared.has(c.email)).map((c) => c.email),
  };
}

/** What "Speichern" sends, or null while the title is blank. */
export function patchBody(form: TaskForm, who: People): TaskChanges | null {
  const title = form.title.trim();
  if (title === '') return null;
  const notes = form.notes.trim();
  const body: TaskChanges = { title, notes: notes === '' ? null : notes, due: dueValue(form.due, form.allDay) ?? null, allDay: form.allDay };
  if (who.colleagues.length > 0) {
    const chosen = new Set(form.participants.map((e) => e.toLowerCase()));
    body.participants = who.colleagues.filter((c) => chosen.has(c.email)).map((c) => c.email);
  }
  return body;
}

export function createTasksStore(deps: TasksDeps): TasksStore {
  const state = createStore<TasksState>({
    unavailable: false,
    loading: false,
    loaded: false,
    loadError: null,
    actionError: null,
    busy: false,
    lists: [],
    tasks: [],
    list: null,
    filter: 'open',
    people: people(null),
    draft: EMPTY_DRAFT,
  });
  const patch = (p: Partial<TasksState>) => state.update((s) => ({ ...s, ...p }));
  // A newer load (another list or filter) makes an older answer stale.
  let latest = 0;

  async function load() {
    const mine = ++latest;
    const { list, filter, loaded } = state.get();
    if (!loaded) patch({ loading: true });
    try {
      const [l, t] = await Promise.all([deps.tasksLists(), deps.tasks(list, filter)]);
      if (mine !== latest) return;
      patch({ lists: l.lists ?? [], tasks: sortTasks(t.tasks ?? []), loaded: true, loading: false, loadError: null, unavailable: false });
    } catch (e) {
      if (mine !== latest) return;
      if (e instanceof ApiError && e.status === 403) patch({ unavailable: true, loading: false });
      else patch({ loadError: errorText(e), loading: false });
    }
  }

  /** Runs one change unless another runs; it stays busy through the reload, so no change acts on rows about to go. */
  async function change(run: () => Promise<unknown>, after?: () => void): Promise<SaveResult> {
    if (state.get().busy) return { saved: false, error: null };
    patch({ busy: true, actionError: null });
    try {
      await run();
    } catch (e) {
      patch({ busy: false });
      return { saved: false, error: errorText(e) };
    }
    after?.();
    deps.onChanged?.();
    await load();
    patch({ busy: false });
    return { saved: true, error: null };
  }

  /** A change whose failure goes to the view's error line. */
  async function act(run: () => Promise<unknown>, after?: () => void) {
    const { error } = await change(run, after);
    if (error !== null) patch({ actionError: error });
  }

  return {
    state,
    async start() {
      const roster = deps.tasksColleagues().then(
        (r) => patch({ people: people(r) }),
        () => undefined, // without the roster, tasks are for oneself only
      );
      await Promise.all([roster, load()]);
    },
    load,
    async chooseList(slug) {
      patch({ list: slug });
      await load();
    },
    async chooseFilter(filter) {
      patch({ filter });
      await load();
    },
    editDraft(fields) {
      patch({ draft: { ...state.get().draft, ...fields } });
    },
    setDraftAllDay(on) {
      const d = state.get().draft;
      patch({ draft: { ...d, allDay: on, due: switchAllDay(d.due, on) } });
    },
    async create() {
      const s = state.get();
      const body = creationBody(s.draft, s.people, s.list);
      if (!body) return;
      await act(
        () => deps.taskCreate(body),
        () => patch({ draft: EMPTY_DRAFT, filter: 'open' }),
      );
    },
    toggleDone: (task) => act(() => (task.done ? deps.taskReopen(task.list, task.uid) : deps.taskComplete(task.list, task.uid))),
    remove: (task) => act(() => deps.taskDelete(task.list, task.uid)),
    async save(task, form) {
      const body = patchBody(form, state.get().people);
      if (!body) return { saved: false, error: null };
      return change(() => deps.taskPatch(task.list, task.uid, body));
    },
  };
}
