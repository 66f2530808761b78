import { afterAll, describe, expect, it, vi } from 'vitest';
import { ApiError } from '../../core/api';
import { people } from './task-rules';
import { createTasksStore, creationBody, editForm, patchBody, type TaskDraft } from './tasks-store';
import { FakeTasksService } from './testing/fake-tasks-service';

// Due values are local times; Berlin changes to summer time on 29 March 2026.
const zone = process.env['TZ'];
process.env['TZ'] = 'Europe/Berlin';
afterAll(() => {
  if (zone === undefined) delete process.env['TZ'];
  else process.env['TZ'] = zone;
});

const ROSTER = { me: 'Anna@demo.de', colleagues: [{ email: 'Ben@demo.de', name: 'Ben Kaiser' }, { email: 'carla@demo.de', name: 'Carla Vogt' }] };
const WHO = people(ROSTER);
const draft = (over: Partial<TaskDraft> = {}): TaskDraft => ({ title: ' Angebot schicken ', due: '', allDay: false, assignee: '', stayInvolved: true, ...over });

function setUp() {
  const svc = new FakeTasksService();
  svc.roster = ROSTER;
  svc.lists = [
    { slug: 'aufgaben', name: 'Aufgaben', color: '#3b82f6' },
    { slug: 'team', name: 'Team', color: '#10b981', shared_with: ['ben@demo.de'] },
  ];
  svc.add({ uid: 'u1', title: 'Zettel' });
  svc.add({ uid: 'u2', title: 'Bald', dueMs: Date.parse('2026-12-18T08:00:00Z') });
  svc.add({ uid: 'u3', title: 'Team-Sache', list: 'team' });
  svc.add({ uid: 'u4', title: 'Erledigt', done: true });
  const onChanged = vi.fn();
  const store = createTasksStore({ ...svc.api, onChanged });
  return { svc, store, onChanged };
}

describe('creation body', () => {
  it.each([
    ['for oneself in "Alle": no list', draft(), null, { title: 'Angebot schicken', allDay: false }],
    ['for oneself in a chosen list', draft(), 'team', { title: 'Angebot schicken', allDay: false, list: 'team' }],
    ['for a colleague, staying involved', draft({ assignee: 'ben@demo.de' }), 'team', { title: 'Angebot schicken', allDay: false, email: 'ben@demo.de', participants: ['anna@demo.de'] }],
    ['for a colleague, not staying involved', draft({ assignee: 'ben@demo.de', stayInvolved: false }), 'team', { title: 'Angebot schicken', allDay: false, email: 'ben@demo.de' }],
    ['for someone not in the roster: oneself', draft({ assignee: 'x@extern.de' }), null, { title: 'Angebot schicken', allDay: false }],
    ['all-day due', draft({ due: '2026-03-29T09:00', allDay: true }), null, { title: 'Angebot schicken', allDay: true, due: '2026-03-29' }],
    ['timed due on the day summer time begins', draft({ due: '2026-03-29T09:00' }), null, { title: 'Angebot schicken', allDay: false, due: '2026-03-29T07:00:00.000Z' }],
    ['invalid due is left out', draft({ due: 'bald' }), null, { title: 'Angebot schicken', allDay: false }],
  ])('%s', (_name, d, list, want) => {
    expect(creationBody(d, WHO, list)).toEqual(want);
  });

  it('sends nothing for a blank title', () => {
    expect(creationBody(draft({ title: '  ' }), WHO, null)).toBeNull();
  });
});

describe('edit form', () => {
  const task = { list: 'aufgaben', uid: 'u9', title: 'Alt', notes: 'n', dueMs: Date.parse('2026-10-25T08:00:00Z'), shared_with: ['anna@demo.de', 'BEN@demo.de', 'x@extern.de'] };

  it('shows the task with its shared colleagues ticked', () => {
    expect(editForm(task, WHO)).toEqual({ title: 'Alt', notes: 'n', due: '2026-10-25T09:00', allDay: false, participants: ['ben@demo.de'] });
  });

  it.each([
    ['trims, empty notes and due become null', { title: ' Neu ', notes: '  ', due: '', allDay: false, participants: ['carla@demo.de'] }, WHO, { title: 'Neu', notes: null, due: null, allDay: false, participants: ['carla@demo.de'] }],
    ['nobody ticked', { title: 'Neu', notes: ' x ', due: '2026-03-29', allDay: true, participants: [] }, WHO, { title: 'Neu', notes: 'x', due: '2026-03-29', allDay: true, participants: [] }],
    ['no colleagues: no participants', { title: 'Neu', notes: '', due: '2026-03-29T09:00', allDay: false, participants: [] }, people({ me: 'a@x.de' }), { title: 'Neu', notes: null, due: '2026-03-29T07:00:00.000Z', allDay: false }],
  ])('sends: %s', (_name, form, who, want) => {
    expect(patchBody(form, who)).toEqual(want);
  });

  it('sends nothing for a blank title', () => {
    expect(patchBody({ title: ' ', notes: '', due: '', allDay: false, participants: [] }, WHO)).toBeNull();
  });
});

describe('tasks view model', () => {
  it('loads the roster, the lists and the open tasks, sorted; a list or filter reloads with it', async () => {
    const { svc, store } = setUp();
    await store.start();
    const s = store.state.get();
    expect(s.people).toEqual(WHO);
    expect(s.lists.map((l) => [l.slug, l.open])).toEqual([
      ['aufgaben', 2],
      ['team', 1],
    ]);
    expect(s.tasks.map((t) => t.uid)).toEqual(['u2', 'u3', 'u1']);
    expect(svc.callsOf('tasks')).toEqual([[null, 'open']]);

    await store.chooseList('team');
    expect(store.state.get().tasks.map((t) => t.uid)).toEqual(['u3']);
    await store.chooseFilter('done');
    expect(svc.callsOf('tasks').at(-1)).toEqual(['team', 'done']);
    expect(store.state.get().tasks).toEqual([]);
    await store.chooseList(null);
    expect(store.state.get().tasks.map((t) => t.uid)).toEqual(['u4']);
    expect(svc.callsOf('tasksColleagues')).toHaveLength(1);
  });

  it('an older answer does not overwrite a newer choice', async () => {
    const { svc, store } = setUp();
    await store.start();
    const release = svc.hold('tasks');
    const slow = store.chooseFilter('done');
    svc.succeed('tasks');
    release();
    const fast = store.chooseList('team');
    await Promise.all([slow, fast]);
    expect(store.state.get().tasks.map((t) => t.uid)).toEqual([]);
    expect(svc.callsOf('tasks').at(-1)).toEqual(['team', 'done']);
  });

  it('403 makes the module unavailable; other errors keep what was loaded', async () => {
    const { svc, store } = setUp();
    await store.start();
    svc.fail('tasks', new TypeError('Failed to fetch'));
    await store.load();
    expect(store.state.get()).toMatchObject({ loadError: 'Failed to fetch', loaded: true, unavailable: false });
    expect(store.state.get().tasks).toHaveLength(3);
    svc.succeed('tasks');
    await store.load();
    expect(store.state.get().loadError).toBeNull();

    const other = setUp();
    other.svc.fail('tasksLists', new ApiError('module_not_enabled', 403, { error: 'module_not_enabled' }));
    await other.store.start();
    expect(other.store.state.get()).toMatchObject({ unavailable: true, loaded: false, loading: false });
  });

  it('without a roster, tasks are for oneself', async () => {
    const { svc, store } = setUp();
    svc.fail('tasksColleagues');
    await store.start();
    expect(store.state.get().people).toEqual({ me: '', colleagues: [] });
    expect(store.state.get().tasks).toHaveLength(3);
  });

  it('creates, clears the fields, shows the open tasks again and tells the badge', async () => {
    const { svc, store, onChanged } = setUp();
    await store.start();
    await store.chooseFilter('done');
    store.editDraft({ title: 'Anrufen', due: '2026-12-20' });
    store.setDraftAllDay(false);
    expect(store.state.get().draft.due).toBe('2026-12-20T09:00');
    await store.create();
    expect(svc.callsOf('taskCreate')).toEqual([[{ title: 'Anrufen', allDay: false, due: '2026-12-20T08:00:00.000Z' }]]);
    const s = store.state.get();
    expect([s.draft, s.filter]).toEqual([{ title: '', due: '', allDay: false, assignee: '', stayInvolved: true }, 'open']);
    expect(s.tasks.map((t) => t.title)).toContain('Anrufen');
    expect(onChanged).toHaveBeenCalledTimes(1);
  });

  it('a task for a colleague without staying involved leaves the own list after the reload', async () => {
    const { svc, store } = setUp();
    await store.start();
    store.editDraft({ title: 'Für Ben', assignee: 'ben@demo.de', stayInvolved: false });
    await store.create();
    expect(svc.callsOf('taskCreate')[0]).toEqual([{ title: 'Für Ben', allDay: false, email: 'ben@demo.de' }]);
    expect(store.state.get().tasks.map((t) => t.title)).not.toContain('Für Ben');
    expect(store.state.get().draft).toMatchObject({ assignee: '', stayInvolved: true });
    store.editDraft({ title: 'Mit mir', assignee: 'ben@demo.de' });
    await store.create();
    expect(store.state.get().tasks.map((t) => t.title)).toContain('Mit mir');
  });

  it('runs one change at a time; a failed one shows its error and tells no badge', async () => {
    const { svc, store, onChanged } = setUp();
    await store.start();
    const [first, second] = store.state.get().tasks;
    const release = svc.hold('taskComplete');
    const running = store.toggleDone(first!);
    expect(store.state.get().busy).toBe(true);
    await store.remove(second!);
    await store.toggleDone(second!);
    release();
    await running;
    expect(svc.calls.filter((c) => !['tasks', 'tasksLists', 'tasksColleagues'].includes(c.op)).map((c) => [c.op, ...c.args])).toEqual([['taskComplete', 'aufgaben', 'u2']]);
    expect(store.state.get().busy).toBe(false);
    expect(store.state.get().tasks.map((t) => t.uid)).not.toContain('u2');

    svc.fail('taskDelete', new ApiError('Keine Berechtigung', 403, { error: 'Keine Berechtigung' }));
    await store.remove(second!);
    expect(store.state.get()).toMatchObject({ actionError: 'Keine Berechtigung', busy: false, unavailable: false });
    expect(onChanged).toHaveBeenCalledTimes(1);
    // A reload keeps the error; the next change clears it.
    await store.load();
    expect(store.state.get().actionError).toBe('Keine Berechtigung');
    const done = { ...first!, done: true };
    await store.toggleDone(done);
    expect(svc.callsOf('taskReopen')).toEqual([['aufgaben', 'u2']]);
    expect(store.state.get().actionError).toBeNull();
  });

  it('saves the edit dialog and says why it could not', async () => {
    const { svc, store } = setUp();
    await store.start();
    const task = store.state.get().tasks.find((t) => t.uid === 'u1')!;
    const form = { ...editForm(task, WHO), title: 'Zettel neu', participants: ['ben@demo.de'] };
    expect(await store.save(task, form)).toEqual({ saved: true, error: null });
    expect(svc.callsOf('taskPatch')).toEqual([['aufgaben', 'u1', { title: 'Zettel neu', notes: null, due: null, allDay: false, participants: ['ben@demo.de'] }]]);
    expect(store.state.get().tasks.find((t) => t.uid === 'u1')!.shared_with).toEqual(['anna@demo.de', 'ben@demo.de']);

    svc.fail('taskPatch', new ApiError('Titel fehlt', 400, { error: 'Titel fehlt' }));
    expect(await store.save(task, form)).toEqual({ saved: false, error: 'Titel fehlt' });
    expect(store.state.get().actionError).toBeNull();
    expect(await store.save(task, { ...form, title: ' ' })).toEqual({ saved: false, error: null });
    expect(svc.callsOf('taskPatch')).toHaveLength(2);
  });
});
