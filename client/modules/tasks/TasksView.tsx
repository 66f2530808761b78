// The "Aufgaben" pane: the lists and the open or done tasks, a line to create
// one for oneself or a colleague, rows to complete, reopen, edit and delete.
// The view model does the work; this file wires it to the service, the page's
// task events and the overdue badge.
import { useCallback, useEffect, useRef, useState } from 'preact/hooks';
import { ConfirmDialog } from '../../core/components/ConfirmDialog';
import { useDialogKeys } from '../../core/components/use-dialog-keys';
import type { ModuleViewProps } from '../../core/frame/module-descriptor';
import { useStore } from '../../core/store';
import { tasksApi, type TaskListRecord, type TaskRecord } from './api';
import { overdueCounter } from './overdue-counter';
import { dueLabel, isOverdue, sharingNote, sourceLink, switchAllDay, type People } from './task-rules';
import { createTasksStore, editForm, type SaveResult, type TaskFilter, type TaskForm, type TasksDeps, type TasksStore } from './tasks-store';
import { NAV_LABEL } from './texts';
import { TASK_TEXTS as T } from './view-texts';
import './tasks.css';

export interface TasksViewProps extends Partial<ModuleViewProps> {
  /** Replace the service (tests). */
  deps?: Partial<TasksDeps>;
  /** Where the task events arrive; the frame's page events otherwise. */
  pageEvents?: EventTarget;
  /** The clock the overdue marks and due labels are measured against (tests). */
  now?: () => number;
}

export function TasksView({ ctx, deps, pageEvents, now = Date.now }: TasksViewProps) {
  const [store] = useState<TasksStore>(() => createTasksStore({ ...tasksApi, onChanged: () => overdueCounter.refresh(), ...deps }));
  useEffect(() => void store.start(), [store]);
  const events = pageEvents ?? ctx?.pageEvents;
  useEffect(() => {
    const reload = () => void store.load();
    events?.addEventListener('orvo:task', reload);
    return () => events?.removeEventListener('orvo:task', reload);
  }, [events, store]);

  const s = useStore(store.state);
  const [editing, setEditing] = useState<TaskRecord | null>(null);
  const [deleting, setDeleting] = useState<TaskRecord | null>(null);
  // The dialogs take the focus whenever these change: they must outlive the reloads behind them.
  const closeEdit = useCallback(() => setEditing(null), []);
  const cancelDelete = useCallback(() => setDeleting(null), []);
  const openSource = (e: MouseEvent, href: string) => {
    if (!ctx?.bridge) return; // a plain browser follows the link itself
    e.preventDefault();
    void ctx.bridge.openExternal(href);
  };

  if (s.unavailable) {
    return (
      <section class="task-view" aria-labelledby="task-head">
        <h2 id="task-head">{T.unavailableTitle}</h2>
        <p class="task-note">{T.unavailableText}</p>
      </section>
    );
  }
  const at = now();
  return (
    <section class="task-view" aria-labelledby="task-head">
      <h2 id="task-head">{NAV_LABEL}</h2>
      <Bar lists={s.lists} list={s.list} filter={s.filter} store={store} />
      <NewTask store={store} />
      {s.loadError ? <p class="task-error" role="alert">{s.loadError}</p> : null}
      {s.actionError ? <p class="task-error" role="alert">{s.actionError}</p> : null}
      {s.loading ? (
        <p class="task-note">{T.loading}</p>
      ) : !s.loaded ? (
        s.loadError ? <p class="task-note">{T.loadFailed}</p> : null
      ) : s.tasks.length === 0 ? (
        <p class="task-note">{s.filter === 'open' ? T.emptyOpen : T.emptyDone}</p>
      ) : (
        <ul class="task-list" aria-labelledby="task-head">
          {s.tasks.map((t) => (
            <Row
              key={`${t.list}/${t.uid}`}
              task={t}
              now={at}
              who={s.people}
              busy={s.busy}
              onToggle={() => void store.toggleDone(t)}
              onEdit={() => setEditing(t)}
              onDelete={() => setDeleting(t)}
              onSource={openSource}
            />
          ))}
        </ul>
      )}
      {editing ? (
        <EditDialog task={editing} who={s.people} busy={s.busy} onSave={(form) => store.save(editing, form)} onClose={closeEdit} />
      ) : null}
      {deleting ? (
        <ConfirmDialog
          question={T.confirmRemove(deleting.title || T.noTitle)}
          confirmLabel={T.remove}
          cancelLabel={T.cancel}
          onConfirm={() => {
            const task = deleting;
            setDeleting(null);
            void store.remove(task);
          }}
          onCancel={cancelDelete}
        />
      ) : null}
    </section>
  );
}

function Bar({ lists, list, filter, store }: { lists: TaskListRecord[]; list: string | null; filter: TaskFilter; store: TasksStore }) {
  return (
    <div class="task-bar">
      <div class="task-chips" role="group" aria-label={T.listsLabel}>
        <button type="button" class="task-chip" aria-pressed={list === null} onClick={() => void store.chooseList(null)}>
          {T.all}
        </button>
        {lists.map((l) => {
          const name = l.name || l.slug;
          const shared = Array.isArray(l.shared_with) && l.shared_with.length > 0;
          return (
            <button key={l.slug} type="button" class="task-chip" aria-pressed={list === l.slug} title={shared ? T.sharedList : name} onClick={() => void store.chooseList(l.slug)}>
              <span class="task-dot" style={{ background: l.color || 'var(--muted)' }} aria-hidden="true" />
              {name}
              {(l.open ?? 0) > 0 ? <span class="task-count">{l.open}</span> : null}
            </button>
          );
        })}
      </div>
      <div class="task-segment" role="group" aria-label={T.filterLabel}>
        {(['open', 'done'] as const).map((f) => (
          <button key={f} type="button" aria-pressed={filter === f} onClick={() => void store.chooseFilter(f)}>
            {f === 'open' ? T.open : T.done}
          </button>
        ))}
      </div>
    </div>
  );
}

function NewTask({ store }: { store: TasksStore }) {
  const s = useStore(store.state);
  const d = s.draft;
  const colleagues = s.people.colleagues;
  return (
    <form
      class="task-new"
      onSubmit={(e) => {
        e.preventDefault();
        void store.create();
      }}
    >
      <input class="task-new-title" type="text" aria-label={T.newTask} placeholder={T.newTask} value={d.title} onInput={(e) => store.editDraft({ title: e.currentTarget.value })} />
      <input type={d.allDay ? 'date' : 'datetime-local'} title={T.dueTitle} aria-label={T.dueTitle} value={d.due} onInput={(e) => store.editDraft({ due: e.currentTarget.value })} />
      <label title={T.allDayTitle}>
        <input type="checkbox" checked={d.allDay} onChange={(e) => store.setDraftAllDay(e.currentTarget.checked)} />
        {T.allDay}
      </label>
      {colleagues.length > 0 ? (
        <select title={T.forWhomTitle} aria-label={T.forWhomTitle} value={d.assignee} onChange={(e) => store.editDraft({ assignee: e.currentTarget.value })}>
          <option value="">{T.forMe}</option>
          {colleagues.map((c) => (
            <option key={c.email} value={c.email}>
              {T.forWhom(c.name || c.email)}
            </option>
          ))}
        </select>
      ) : null}
      {d.assignee !== '' && colleagues.length > 0 ? (
        <label title={T.stayInvolvedTitle}>
          <input type="checkbox" checked={d.stayInvolved} onChange={(e) => store.editDraft({ stayInvolved: e.currentTarget.checked })} />
          {T.stayInvolved}
        </label>
      ) : null}
      <button type="submit" disabled={s.busy || d.title.trim() === ''}>
        {T.create}
      </button>
    </form>
  );
}

interface RowProps {
  task: TaskRecord;
  now: number;
  who: People;
  busy: boolean;
  onToggle(): void;
  onEdit(): void;
  onDelete(): void;
  onSource(e: MouseEvent, href: string): void;
}

function Row({ task: t, now, who, busy, onToggle, onEdit, onDelete, onSource }: RowProps) {
  const overdue = isOverdue(t, now);
  const due = dueLabel(t, now);
  const shared = sharingNote(t.shared_with, who);
  const link = sourceLink(t);
  // A click anywhere on the row edits it, except on its own buttons and link.
  const onRowClick = (e: MouseEvent) => {
    if (!(e.target as Element).closest('button, a')) onEdit();
  };
  return (
    <li class={`task-row${t.done ? ' task-done' : ''}`} onClick={onRowClick}>
      <button type="button" class="task-check" aria-label={t.done ? T.reopen : T.complete} title={t.done ? T.reopen : T.complete} disabled={busy} onClick={onToggle}>
        {t.done ? '✓' : ''}
      </button>
      <div class="task-main">
        <button type="button" class="task-title" onClick={onEdit}>
          {t.title || T.noTitle}
        </button>
        <span class="task-meta">
          {due ? (
            <span class={overdue ? 'task-overdue' : undefined}>
              {overdue ? T.overdue : ''}
              {due}
            </span>
          ) : null}
          {t.rrule ? <span>{T.repeats}</span> : null}
          {shared ? <span>{shared}</span> : null}
        </span>
        {t.notes ? <p class="task-notes">{t.notes}</p> : null}
        {link ? (
          <a class="task-source" href={link.href} target="_blank" rel="noopener noreferrer" onClick={(e) => onSource(e, link.href)}>
            {link.label}
          </a>
        ) : null}
      </div>
      <button type="button" class="task-delete" disabled={busy} onClick={onDelete}>
        {T.remove}
      </button>
    </li>
  );
}

interface EditDialogProps {
  task: TaskRecord;
  who: People;
  busy: boolean;
  onSave(form: TaskForm): Promise<SaveResult>;
  onClose(): void;
}

function EditDialog({ task, who, busy, onSave, onClose }: EditDialogProps) {
  const [form, setForm] = useState<TaskForm>(() => editForm(task, who));
  const [error, setError] = useState<string | null>(null);
  const first = useRef<HTMLInputElement>(null);
  useDialogKeys(first, onClose);
  const set = (fields: Partial<TaskForm>) => setForm((f) => ({ ...f, ...fields }));
  const tick = (email: string, on: boolean) => set({ participants: on ? [...form.participants, email] : form.participants.filter((e) => e !== email) });
  const submit = async (e: Event) => {
    e.preventDefault();
    const r = await onSave(form);
    if (r.saved) onClose();
    else setError(r.error);
  };
  return (
    <div class="overlay">
      <form class="dialog task-dialog" role="dialog" aria-modal="true" aria-labelledby="task-edit-head" onSubmit={(e) => void submit(e)}>
        <h3 id="task-edit-head">{T.editTitle}</h3>
        <label class="task-field">
          {T.title}
          <input ref={first} type="text" value={form.title} onInput={(e) => set({ title: e.currentTarget.value })} />
        </label>
        <label class="task-field">
          {T.notes}
          <textarea rows={3} value={form.notes} onInput={(e) => set({ notes: e.currentTarget.value })} />
        </label>
        <label class="task-field">
          {T.due}
          <input type={form.allDay ? 'date' : 'datetime-local'} value={form.due} onInput={(e) => set({ due: e.currentTarget.value })} />
        </label>
        <label>
          <input type="checkbox" checked={form.allDay} onChange={(e) => set({ allDay: e.currentTarget.checked, due: switchAllDay(form.due, e.currentTarget.checked) })} />
          {T.allDay}
        </label>
        {who.colleagues.length > 0 ? (
          <fieldset class="task-people">
            <legend>{T.people}</legend>
            {who.colleagues.map((c) => (
              <label key={c.email} title={c.email}>
                <input type="checkbox" checked={form.participants.includes(c.email)} onChange={(e) => tick(c.email, e.currentTarget.checked)} />
                {c.name || c.email}
              </label>
            ))}
            <p class="task-note">{form.participants.length > 0 ? T.peopleHint : T.onlyYou}</p>
          </fieldset>
        ) : null}
        {error ? (
          <p class="task-error" role="alert">
            {error}
          </p>
        ) : null}
        <div class="dialog-buttons">
          <button type="submit" class="dialog-primary" disabled={busy || form.title.trim() === ''}>
            {T.save}
          </button>
          <button type="button" onClick={onClose}>
            {T.cancel}
          </button>
        </div>
      </form>
    </div>
  );
}
