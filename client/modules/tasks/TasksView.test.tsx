import { act, fireEvent, render, screen, within } from '@testing-library/preact';
import axe from 'axe-core';
import { describe, expect, it, vi } from 'vitest';
import { ApiError } from '../../core/api';
import type { ModuleContext } from '../../core/frame/module-descriptor';
import { TasksView } from './TasksView';
import { FakeTasksService } from './testing/fake-tasks-service';

const local = (y: number, mo: number, d: number, h = 0, mi = 0) => new Date(y, mo - 1, d, h, mi).getTime();
const NOW = local(2026, 12, 17, 10, 0);

function service() {
  const svc = new FakeTasksService();
  svc.roster = { me: 'anna@demo.de', colleagues: [{ email: 'ben@demo.de', name: 'Ben Kaiser' }, { email: 'carla@demo.de', name: '' }] };
  svc.lists = [
    { slug: 'aufgaben', name: 'Aufgaben', color: '#3b82f6' },
    { slug: 'team', name: 'Team', color: '#10b981', shared_with: ['ben@demo.de'] },
  ];
  svc.add({ uid: 'u1', title: 'Ohne Termin', notes: 'Zettel am Kühlschrank' });
  svc.add({ uid: 'u2', title: 'Rückruf Weber', dueMs: local(2026, 12, 16, 9, 0), sourceUrl: 'https://crm.example/7', source: 'CRM' });
  svc.add({ uid: 'u3', title: 'Heute ganztags', dueMs: local(2026, 12, 17), allDay: true, rrule: 'FREQ=WEEKLY', shared_with: ['anna@demo.de', 'ben@demo.de'], list: 'team' });
  svc.add({ uid: 'u4', title: 'Skript', sourceUrl: 'javascript:alert(1)', source: 'CRM' });
  svc.add({ uid: 'u5', title: 'Schon erledigt', done: true });
  return svc;
}

/** Lets the fake's answers and the renders they cause run out. */
const settle = () => act(() => new Promise<void>((r) => setTimeout(r, 0)));

async function show(svc = service(), pageEvents = new EventTarget(), ctx?: ModuleContext) {
  const view = render(<TasksView deps={svc.api} pageEvents={pageEvents} now={() => NOW} ctx={ctx} />);
  await settle();
  return { view, svc, pageEvents };
}

const rowOf = (title: string) => screen.getByRole('button', { name: title }).closest('li')!;
const filter = (name: string) => within(screen.getByRole('group', { name: 'Anzeigen' })).getByRole('button', { name });
const titles = () => within(screen.getByRole('list', { name: 'Aufgaben' })).getAllByRole('listitem').map((li) => li.querySelector('.task-title')!.textContent);

// axe's first run in jsdom takes seconds on a busy machine.
vi.setConfig({ testTimeout: 20_000 });

describe('TasksView', () => {
  it('shows the lists, the sorted open tasks and what each row says', async () => {
    await show();
    const lists = screen.getByRole('group', { name: 'Listen' });
    expect(within(lists).getAllByRole('button').map((b) => [b.textContent, b.getAttribute('title')])).toEqual([
      ['Alle', null],
      ['Aufgaben3', 'Aufgaben'],
      ['Team1', 'Geteilte Liste'],
    ]);
    expect(titles()).toEqual(['Rückruf Weber', 'Heute ganztags', 'Ohne Termin', 'Skript']);

    const overdue = rowOf('Rückruf Weber');
    expect(overdue.querySelector('.task-overdue')!.textContent).toBe('Überfällig · Gestern 09:00');
    const link = within(overdue).getByRole('link', { name: 'Herkunft: CRM' });
    expect([link.getAttribute('href'), link.getAttribute('target')]).toEqual(['https://crm.example/7', '_blank']);

    const today = rowOf('Heute ganztags');
    expect(today.querySelector('.task-overdue')).toBeNull();
    expect([...today.querySelectorAll('.task-meta > span')].map((e) => e.textContent)).toEqual(['Heute', 'Wiederholt sich', 'Geteilt mit Ben']);
    within(rowOf('Ohne Termin')).getByText('Zettel am Kühlschrank');
    expect(within(rowOf('Skript')).queryByRole('link')).toBeNull();

    // jsdom lays nothing out, so axe cannot compute colour contrast.
    const result = await axe.run(document.body, { rules: { 'color-contrast': { enabled: false } } });
    expect(result.violations.filter((v) => v.impact === 'serious' || v.impact === 'critical').map((v) => v.id)).toEqual([]);
  });

  it('opens the source through the desktop bridge when there is one', async () => {
    const openExternal = vi.fn(async () => undefined);
    await show(service(), new EventTarget(), { bridge: { openExternal } } as unknown as ModuleContext);
    fireEvent.click(screen.getByRole('link', { name: 'Herkunft: CRM' }));
    expect(openExternal).toHaveBeenCalledWith('https://crm.example/7');
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('switches list and filter, and says when nothing is there', async () => {
    const { svc } = await show();
    fireEvent.click(within(screen.getByRole('group', { name: 'Listen' })).getByRole('button', { name: /^Team/ }));
    await settle();
    expect(titles()).toEqual(['Heute ganztags']);
    fireEvent.click(filter('Erledigt'));
    await settle();
    expect(svc.callsOf('tasks').at(-1)).toEqual(['team', 'done']);
    screen.getByText('Nichts erledigt.');
    svc.tasks = [];
    fireEvent.click(filter('Offen'));
    await settle();
    screen.getByText('Nichts offen — alles erledigt.');
  });

  it('creates a task for a colleague; "Ich bleibe beteiligt" decides whether it stays in the own list', async () => {
    const { svc } = await show();
    const title = screen.getByPlaceholderText('Neue Aufgabe …');
    expect(screen.queryByRole('checkbox', { name: 'Ich bleibe beteiligt' })).toBeNull();
    const whom = screen.getByRole('combobox', { name: 'Für wen ist die Aufgabe?' });
    expect([...(whom as HTMLSelectElement).options].map((o) => o.text)).toEqual(['Für mich', 'Für Ben Kaiser', 'Für carla@demo.de']);
    fireEvent.change(whom, { target: { value: 'ben@demo.de' } });
    const involved = screen.getByRole('checkbox', { name: 'Ich bleibe beteiligt' }) as HTMLInputElement;
    expect([involved.checked, involved.closest('label')!.title]).toEqual([true, 'Ohne Haken siehst du die Aufgabe nach dem Anlegen nicht mehr']);
    fireEvent.click(involved);
    fireEvent.input(title, { target: { value: 'Angebot prüfen' } });
    fireEvent.submit(title.closest('form')!);
    await settle();
    expect(svc.callsOf('taskCreate')).toEqual([[{ title: 'Angebot prüfen', allDay: false, email: 'ben@demo.de' }]]);
    expect((title as HTMLInputElement).value).toBe('');
    expect((whom as HTMLSelectElement).value).toBe('');
    expect(titles()).not.toContain('Angebot prüfen');

    fireEvent.change(whom, { target: { value: 'ben@demo.de' } });
    expect((screen.getByRole('checkbox', { name: 'Ich bleibe beteiligt' }) as HTMLInputElement).checked).toBe(true);
    fireEvent.input(title, { target: { value: 'Gemeinsam' } });
    fireEvent.click(screen.getByRole('checkbox', { name: 'Ganztägig' }));
    fireEvent.input(screen.getByLabelText('Fällig am'), { target: { value: '2026-12-18' } });
    fireEvent.click(screen.getByRole('button', { name: 'Anlegen' }));
    await settle();
    expect(svc.callsOf('taskCreate')[1]).toEqual([{ title: 'Gemeinsam', allDay: true, due: '2026-12-18', email: 'ben@demo.de', participants: ['anna@demo.de'] }]);
    expect(titles()).toContain('Gemeinsam');
  });

  it('completes and reopens, one change at a time', async () => {
    const svc = service();
    const { pageEvents } = await show(svc);
    const release = svc.hold('taskComplete');
    fireEvent.click(within(rowOf('Ohne Termin')).getByRole('button', { name: 'Erledigt' }));
    await settle();
    const changeButtons = screen.getAllByRole('button', { name: /^(Erledigt|Löschen)$/ }).filter((b) => b.closest('li'));
    expect(changeButtons.every((b) => (b as HTMLButtonElement).disabled)).toBe(true);
    expect((screen.getByRole('button', { name: 'Anlegen' }) as HTMLButtonElement).disabled).toBe(true);
    release();
    await settle();
    expect(titles()).not.toContain('Ohne Termin');

    fireEvent.click(filter('Erledigt'));
    await settle();
    fireEvent.click(within(rowOf('Ohne Termin')).getByRole('button', { name: 'Wieder öffnen' }));
    await settle();
    expect(svc.callsOf('taskReopen')).toEqual([['aufgaben', 'u1']]);
    expect(titles()).toEqual(['Schon erledigt']);

    // Someone else's change arrives as a page event.
    svc.tasks.find((t) => t.uid === 'u2')!.done = true;
    await act(async () => void pageEvents.dispatchEvent(new CustomEvent('orvo:task', { detail: { type: 'task.updated' } })));
    await settle();
    expect(titles()).toEqual(['Rückruf Weber', 'Schon erledigt']);
  });

  it('deletes only after the confirmation and shows a failed change in the error line', async () => {
    const { svc } = await show();
    fireEvent.click(within(rowOf('Skript')).getByRole('button', { name: 'Löschen' }));
    const ask = screen.getByRole('alertdialog');
    within(ask).getByText('Aufgabe „Skript" wirklich löschen?');
    fireEvent.click(within(ask).getByRole('button', { name: 'Abbrechen' }));
    expect(svc.callsOf('taskDelete')).toEqual([]);
    expect(screen.queryByRole('dialog')).toBeNull();

    svc.fail('taskDelete', new ApiError('Keine Berechtigung', 403, { error: 'Keine Berechtigung' }));
    fireEvent.click(within(rowOf('Skript')).getByRole('button', { name: 'Löschen' }));
    fireEvent.click(within(screen.getByRole('alertdialog')).getByRole('button', { name: 'Löschen' }));
    await settle();
    screen.getByRole('alert');
    screen.getByText('Keine Berechtigung');
    svc.succeed('taskDelete');
    fireEvent.click(within(rowOf('Skript')).getByRole('button', { name: 'Löschen' }));
    fireEvent.click(within(screen.getByRole('alertdialog')).getByRole('button', { name: 'Löschen' }));
    await settle();
    expect(svc.callsOf('taskDelete')).toEqual([
      ['aufgaben', 'u4'],
      ['aufgaben', 'u4'],
    ]);
    expect(titles()).not.toContain('Skript');
    expect(screen.queryByText('Keine Berechtigung')).toBeNull();
  });

  it('edits a task in the dialog: people with their hint, errors in the dialog, Escape closes', async () => {
    const { svc, pageEvents } = await show();
    fireEvent.click(rowOf('Rückruf Weber').querySelector('.task-meta')!);
    const dialog = screen.getByRole('dialog', { name: 'Aufgabe bearbeiten' });
    const field = (name: string) => within(dialog).getByLabelText(name) as HTMLInputElement;
    expect([field('Titel').value, field('Notiz').value, field('Fällig').value, field('Ganztägig').checked]).toEqual(['Rückruf Weber', '', '2026-12-16T09:00', false]);
    within(dialog).getByText('Nur bei dir.');
    fireEvent.click(within(dialog).getByRole('checkbox', { name: 'Ben Kaiser' }));
    within(dialog).getByText('Die Aufgabe erscheint bei allen Ausgewählten — auch in deren Apple Erinnerungen. Jeder kann sie ändern und abhaken.');
    fireEvent.click(field('Ganztägig'));
    expect(field('Fällig').value).toBe('2026-12-16');
    // A reload behind the dialog leaves the focus where the user types.
    field('Notiz').focus();
    fireEvent.input(field('Notiz'), { target: { value: '  Nummer im CRM ' } });
    await act(async () => void pageEvents.dispatchEvent(new CustomEvent('orvo:task', { detail: { type: 'task.updated' } })));
    await settle();
    expect(document.activeElement).toBe(field('Notiz'));

    svc.fail('taskPatch', new ApiError('Titel zu lang', 400, { error: 'Titel zu lang' }));
    fireEvent.click(within(dialog).getByRole('button', { name: 'Speichern' }));
    await settle();
    within(screen.getByRole('dialog')).getByText('Titel zu lang');
    svc.succeed('taskPatch');
    fireEvent.click(within(dialog).getByRole('button', { name: 'Speichern' }));
    await settle();
    expect(svc.callsOf('taskPatch').at(-1)).toEqual(['aufgaben', 'u2', { title: 'Rückruf Weber', notes: 'Nummer im CRM', due: '2026-12-16', allDay: true, participants: ['ben@demo.de'] }]);
    expect(screen.queryByRole('dialog')).toBeNull();
    within(rowOf('Rückruf Weber')).getByText('Geteilt mit Ben');

    fireEvent.click(screen.getByRole('button', { name: 'Ohne Termin' }));
    fireEvent.input(within(screen.getByRole('dialog')).getByLabelText('Titel'), { target: { value: ' ' } });
    expect((within(screen.getByRole('dialog')).getByRole('button', { name: 'Speichern' }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(svc.callsOf('taskPatch')).toHaveLength(2);
  });

  it('without colleagues offers no choice of person', async () => {
    const svc = service();
    svc.roster = { me: 'anna@demo.de', colleagues: [{ email: 'ANNA@demo.de', name: 'Anna' }] };
    await show(svc);
    expect(screen.queryByRole('combobox')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Ohne Termin' }));
    expect(within(screen.getByRole('dialog')).queryByRole('group')).toBeNull();
  });

  it('403 shows the module as not enabled; other errors say so and keep what was loaded', async () => {
    const refused = service();
    refused.fail('tasks', new ApiError('module_not_enabled', 403, { error: 'module_not_enabled' }));
    const { view } = await show(refused);
    screen.getByRole('heading', { name: 'Aufgaben nicht verfügbar' });
    screen.getByText('Das Modul „Aufgaben" ist für diese Firma nicht freigeschaltet.');
    view.unmount();

    const broken = service();
    broken.fail('tasksLists', new TypeError('Failed to fetch'));
    const { pageEvents } = await show(broken);
    screen.getByText('Aufgaben konnten nicht geladen werden.');
    screen.getByText('Failed to fetch');
    broken.succeed('tasksLists');
    await act(async () => void pageEvents.dispatchEvent(new CustomEvent('orvo:task', { detail: { type: 'task.created' } })));
    await settle();
    expect(titles()).toHaveLength(4);
    broken.fail('tasks', new ApiError('Radicale antwortet nicht', 502, { error: 'Radicale antwortet nicht' }));
    await act(async () => void pageEvents.dispatchEvent(new CustomEvent('orvo:task', { detail: { type: 'task.updated' } })));
    await settle();
    screen.getByText('Radicale antwortet nicht');
    expect(titles()).toHaveLength(4);
  });
});
