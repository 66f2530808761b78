import { act, fireEvent, render, screen } from '@testing-library/preact';
import { describe, expect, it, vi } from 'vitest';
import type { ModuleContext } from '../../core/frame/module-descriptor';
import { createStore } from '../../core/store';
import type { Roster } from './api';
import { CalendarView } from './CalendarView';
import type { OrvoCal, OrvoCalOptions } from './widget-loader';

const ROSTER: Roster = {
  me: 'anna@demo.test',
  colleagues: [
    { email: 'ben@demo.test', name: 'Ben Berger' },
    { email: 'cleo@demo.test', name: 'Cleo Cramer' },
  ],
};
const ctx = { me: { user: { id: 1, email: 'anna@demo.test' } } } as unknown as ModuleContext;

/** A widget that, like the real one, leaves a dialog in the document body that only the page removes. */
function fakeWidget() {
  const mounts: OrvoCalOptions[] = [];
  const destroyed: OrvoCalOptions[] = [];
  const widget: OrvoCal = {
    mount(el, options) {
      mounts.push(options);
      el.textContent = `Widget ${options.email ?? 'own'}`;
      const ov = document.createElement('div');
      ov.className = 'orvocal__ov';
      document.body.appendChild(ov);
      return { destroy: () => void destroyed.push(options) };
    },
  };
  return { widget, mounts, destroyed };
}

async function show(loadWidget: () => Promise<OrvoCal>, roster: Roster = ROSTER) {
  const view = render(<CalendarView ctx={ctx} calendarColleagues={async () => roster} loadWidget={loadWidget} available={createStore<boolean | undefined>(true)} />);
  await act(async () => undefined);
  return view;
}

const overlays = () => document.querySelectorAll('.orvocal__ov').length;
const chipNames = () => [...document.querySelectorAll('.cal-bar .cal-chip')].map((b) => b.textContent);

describe('CalendarView', () => {
  it('says so when the company has no calendar, and loads no widget', async () => {
    const loadWidget = vi.fn(async () => fakeWidget().widget);
    render(<CalendarView ctx={ctx} loadWidget={loadWidget} calendarColleagues={async () => ROSTER} available={createStore<boolean | undefined>(false)} />);
    await act(async () => undefined);
    expect(screen.getByText('Kalender nicht verfügbar')).toBeTruthy();
    expect(screen.getByText('Das Modul „Kalender" ist für diese Firma nicht freigeschaltet.')).toBeTruthy();
    expect(loadWidget).not.toHaveBeenCalled();
  });

  it('mounts the own calendar with birthdays, switches to a colleague and back, and removes the overlays at each switch', async () => {
    const w = fakeWidget();
    const view = await show(async () => w.widget);
    expect(w.mounts).toEqual([{ apiBase: '', fetchOpts: { credentials: 'include' }, birthdays: true }]);
    expect(overlays()).toBe(1);
    expect(screen.getByRole('button', { name: 'Mein Kalender' }).getAttribute('title')).toBe('anna@demo.test');

    fireEvent.click(screen.getByRole('button', { name: 'Kalender wechseln' }));
    fireEvent.click(screen.getByRole('button', { name: /^Ben Berger/ }));
    await act(async () => undefined);
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(w.destroyed).toEqual([w.mounts[0]]);
    expect(w.mounts[1]).toEqual({ apiBase: '', fetchOpts: { credentials: 'include' }, email: 'ben@demo.test' });
    expect(overlays()).toBe(1); // the new widget's only
    expect(view.container.querySelector('.cal-widget')!.textContent).toBe('Widget ben@demo.test');
    expect(screen.getByText('Kalender von Ben Berger — Einträge wirken direkt in dessen Kalender.')).toBeTruthy();
    expect(chipNames()).toEqual(['Mein Kalender', 'Ben Berger']); // the chosen non-favourite

    fireEvent.click(screen.getByRole('button', { name: 'Mein Kalender' }));
    await act(async () => undefined);
    expect(w.destroyed).toHaveLength(2);
    expect(w.mounts[2]).toMatchObject({ birthdays: true });
    expect(w.mounts[2]).not.toHaveProperty('email');
    expect(overlays()).toBe(1);
    expect(screen.queryByText(/Kalender von/)).toBeNull();

    view.unmount();
    expect(w.destroyed).toHaveLength(3);
    expect(overlays()).toBe(0);
  });

  it('the dialog searches names and addresses, stars favourites into storage and the bar, and closes with Escape', async () => {
    const w = fakeWidget();
    await show(async () => w.widget);
    fireEvent.click(screen.getByRole('button', { name: 'Kalender wechseln' }));
    const dialog = screen.getByRole('dialog', { name: 'Kalender wechseln' });
    const search = screen.getByPlaceholderText('Name oder E-Mail suchen …');
    expect(document.activeElement).toBe(search);
    const people = () => [...dialog.querySelectorAll('.cal-pick strong')].map((s) => s.textContent);
    expect(people()).toEqual(['Mein Kalender', 'Ben Berger', 'Cleo Cramer']);

    fireEvent.input(search, { target: { value: 'CLEO@' } });
    expect(people()).toEqual(['Mein Kalender', 'Cleo Cramer']);
    fireEvent.input(search, { target: { value: 'zzz' } });
    expect(people()).toEqual(['Mein Kalender']);
    expect(screen.getByText('Niemand gefunden.')).toBeTruthy();
    fireEvent.input(search, { target: { value: 'berg' } });

    fireEvent.click(screen.getByRole('button', { name: 'Als Favorit merken: Ben Berger' }));
    expect(JSON.parse(localStorage.getItem('orvocal_favs:anna@demo.test')!)).toEqual(['ben@demo.test']);
    expect(screen.getByRole('button', { name: 'Aus den Favoriten entfernen: Ben Berger' }).getAttribute('aria-pressed')).toBe('true');
    expect(chipNames()).toEqual(['Mein Kalender', 'Ben Berger']);

    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(w.mounts).toHaveLength(1); // closing picked nobody
  });

  it('with one colleague and no favourite there is no bar; a stored favourite brings it', async () => {
    const one: Roster = { me: 'anna@demo.test', colleagues: [{ email: 'ben@demo.test', name: '' }] };
    const w = fakeWidget();
    const first = await show(async () => w.widget, one);
    expect(document.querySelector('.cal-bar')).toBeNull();
    first.unmount();
    localStorage.setItem('orvocal_favs:anna@demo.test', JSON.stringify(['ben@demo.test']));
    await show(async () => w.widget, one);
    expect(chipNames()).toEqual(['Mein Kalender', 'ben@demo.test']);
    expect(screen.queryByRole('button', { name: 'Kalender wechseln' })).toBeNull();
  });

  it('shows a failed load in place of the widget, and the next calendar tries again', async () => {
    const w = fakeWidget();
    const loadWidget = vi
      .fn<() => Promise<OrvoCal>>()
      .mockRejectedValueOnce(new Error('orvocal.js konnte nicht geladen werden'))
      .mockResolvedValue(w.widget);
    const view = await show(loadWidget);
    expect(screen.getByRole('alert').textContent).toBe('orvocal.js konnte nicht geladen werden');
    fireEvent.click(screen.getByRole('button', { name: 'Kalender wechseln' }));
    fireEvent.click(screen.getByRole('button', { name: /^Cleo Cramer/ }));
    await act(async () => undefined);
    expect(screen.queryByRole('alert')).toBeNull();
    expect(view.container.querySelector('.cal-widget')!.textContent).toBe('Widget cleo@demo.test');
  });
});
