// An in-memory tasks service for the tasks' view model and view: the signed-in
// user's lists and tasks, a roster, every call recorded, and any operation can
// be told to fail or to wait until the test lets it answer.
import { ApiError } from '../../../core/api';
import type { Roster } from '../../calendar';
import type { NewTask, TaskChanges, TaskListRecord, TaskRecord } from '../api';

type Operation = 'tasksColleagues' | 'tasksLists' | 'tasks' | 'taskCreate' | 'taskPatch' | 'taskComplete' | 'taskReopen' | 'taskDelete';

export interface FakeTasksCall {
  op: Operation;
  args: unknown[];
}

/** A due value as the service takes it: a bare date is that local day's midnight. */
function dueMsOf(due: string | null | undefined): number | null {
  if (!due) return null;
  const day = /^(\d{4})-(\d{2})-(\d{2})$/.exec(due);
  if (day) return new Date(Number(day[1]), Number(day[2]) - 1, Number(day[3])).getTime();
  const ms = Date.parse(due);
  return Number.isNaN(ms) ? null : ms;
}

export class FakeTasksService {
  readonly calls: FakeTasksCall[] = [];
  roster: Roster = { me: 'anna@demo.de', colleagues: [] };
  lists: TaskListRecord[] = [{ slug: 'aufgaben', name: 'Aufgaben', color: '#3b82f6' }];
  /** The tasks the signed-in user sees. */
  tasks: TaskRecord[] = [];
  /** Tasks handed to colleagues that the user no longer sees. */
  handedOver: TaskRecord[] = [];
  private failures = new Map<Operation, unknown>();
  private holds = new Map<Operation, Promise<void>>();
  private nextUid = 1;

  /** The next calls of `op` fail with `error` (until `succeed`). */
  fail(op: Operation, error: unknown = new ApiError('Dienst gestört', 503, { error: 'Dienst gestört' })) {
    this.failures.set(op, error);
  }

  succeed(op: Operation) {
    this.failures.delete(op);
  }

  /** Calls of `op` wait until the returned function is called. */
  hold(op: Operation): () => void {
    let release!: () => void;
    this.holds.set(op, new Promise<void>((r) => (release = r)));
    return () => {
      this.holds.delete(op);
      release();
    };
  }

  callsOf(op: Operation) {
    return this.calls.filter((c) => c.op === op).map((c) => c.args);
  }

  add(task: Partial<TaskRecord> & { uid: string }): TaskRecord {
    const t: TaskRecord = { list: 'aufgaben', title: '', done: false, dueMs: null, allDay: false, shared_with: [], ...task };
    this.tasks.push(t);
    return t;
  }

  /** The operations in the shape of `tasksApi`. */
  readonly api = {
    tasksColleagues: () => this.answer('tasksColleagues', [], () => structuredClone(this.roster)),
    tasksLists: () =>
      this.answer('tasksLists', [], () => ({
        lists: this.lists.map((l) => ({ ...l, open: this.tasks.filter((t) => t.list === l.slug && !t.done).length })),
      })),
    tasks: (list?: string | null, filter: 'open' | 'done' = 'open') =>
      this.answer('tasks', [list, filter], () => ({
        tasks: this.tasks.filter((t) => (!list || t.list === list) && !!t.done === (filter === 'done')).map((t) => ({ ...t })),
      })),
    taskCreate: (body: NewTask) =>
      this.answer('taskCreate', [body], () => {
        const me = (this.roster.me ?? '').toLowerCase();
        const task: TaskRecord = {
          list: body.list ?? 'aufgaben',
          uid: `t${this.nextUid++}`,
          title: body.title,
          done: false,
          dueMs: dueMsOf(body.due),
          allDay: !!body.allDay,
          shared_with: body.email ? [body.email, ...(body.participants ?? [])] : [],
        };
        if (!body.email || task.shared_with!.includes(me)) this.tasks.push(task);
        else this.handedOver.push(task);
        return { task };
      }),
    taskPatch: (list: string, uid: string, fields: TaskChanges) =>
      this.answer('taskPatch', [list, uid, fields], () => {
        const t = this.find(list, uid);
        if (fields.title !== undefined) t.title = fields.title;
        if (fields.notes !== undefined) t.notes = fields.notes;
        if (fields.allDay !== undefined) t.allDay = fields.allDay;
        if (fields.due !== undefined) t.dueMs = dueMsOf(fields.due);
        if (fields.participants !== undefined) t.shared_with = fields.participants.length ? [(this.roster.me ?? '').toLowerCase(), ...fields.participants] : [];
        return { task: t };
      }),
    taskComplete: (list: string, uid: string) => this.answer('taskComplete', [list, uid], () => void (this.find(list, uid).done = true)),
    taskReopen: (list: string, uid: string) => this.answer('taskReopen', [list, uid], () => void (this.find(list, uid).done = false)),
    taskDelete: (list: string, uid: string) =>
      this.answer('taskDelete', [list, uid], () => {
        const t = this.find(list, uid);
        this.tasks = this.tasks.filter((x) => x !== t);
      }),
  };

  private find(list: string, uid: string): TaskRecord {
    const t = this.tasks.find((x) => x.list === list && x.uid === uid);
    if (!t) throw new ApiError('not_found', 404, { error: 'not_found' });
    return t;
  }

  private async answer<T>(op: Operation, args: unknown[], run: () => T): Promise<T> {
    this.calls.push({ op, args });
    await this.holds.get(op);
    if (this.failures.has(op)) throw this.failures.get(op);
    return run();
  }
}
