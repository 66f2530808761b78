import { act, fireEvent, render, screen } from '@testing-library/preact';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ColleagueRecord } from '../../core/presence/api';
import { ExtensionPanel } from '../../core/presence/extension-panel';
import { createFavouriteIds } from '../../core/presence/favourites';
import type { LineStates } from '../../core/presence/line-states';
import { createStore } from '../../core/store';
import { resolveFavourites, type ContactEntry } from '../../modules/contacts';
import { DOUBLE_CLICK_MS, FavouriteAvatars } from './FavouriteAvatars';

const entry = (id: number, name: string, numbers: string[]): ContactEntry => ({
  id,
  name,
  company: 'Südwind',
  role: '',
  initials: '',
  bg: '',
  photo: null,
  favorite: false,
  tel: numbers.map((number) => ({ label: 'Mobil', number, e164: '' })),
  email: '',
  birthday: '',
  note: '',
});

const CARLA = entry(10, 'Carla Nord', ['0171 555 01']);
const DIETER = entry(11, 'Dieter Ost', ['0172 1', '030 2']);

function setup(favourites: number[] = []) {
  localStorage.setItem('tavrin:favorites', JSON.stringify(favourites));
  const panelDial = vi.fn();
  const model = new ExtensionPanel<ContactEntry>({
    colleagues: createStore<readonly ColleagueRecord[]>([]),
    lines: createStore<LineStates>({ '10': 'busy' }),
    contacts: createStore<readonly ContactEntry[]>([CARLA, DIETER]),
    resolveFavourites,
    favourites: createFavouriteIds(),
    calls: createStore({ active: false, incoming: false }),
    ownExtension: '',
    dial: panelDial,
    transfer: vi.fn(),
  });
  const onOpen = vi.fn();
  const onDial = vi.fn();
  render(<FavouriteAvatars model={model} onOpen={onOpen} onDial={onDial} />);
  const avatar = (name: string) => screen.getByRole('button', { name: new RegExp(`^${name}$`) });
  return { model, onOpen, onDial, panelDial, avatar };
}

beforeEach(() => localStorage.clear());
afterEach(() => vi.useRealTimers());

describe('FavouriteAvatars', () => {
  it('starts empty, adds through the model\'s picker and removes in edit mode', () => {
    const t = setup();
    screen.getByText('Noch keine Favoriten — mit + hinzufügen.');
    expect(screen.getByRole<HTMLButtonElement>('button', { name: 'Favoriten bearbeiten' }).disabled).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: 'Favorit hinzufügen' }));
    fireEvent.input(screen.getByRole('searchbox', { name: 'Name oder Nummer' }), { target: { value: 'carla' } });
    fireEvent.click(screen.getByRole('button', { name: /Carla Nord/ }));
    expect(t.avatar('Carla Nord').title).toBe('Carla Nord — Im Gespräch · Klick öffnet den Kontakt, Doppelklick oder Umschalt+Enter ruft an');
    expect(localStorage.getItem('tavrin:favorites')).toBe('[10]');
    fireEvent.click(screen.getByRole('button', { name: 'Favoriten bearbeiten' }));
    fireEvent.click(screen.getByRole('button', { name: 'Aus Favoriten entfernen: Carla Nord' }));
    screen.getByText('Noch keine Favoriten — mit + hinzufügen.');
  });

  it('a click opens the contact once the double-click time has passed; a double click only calls', async () => {
    vi.useFakeTimers();
    const t = setup([10, 11]);
    fireEvent.click(t.avatar('Carla Nord'), { detail: 1 });
    expect(t.onOpen).not.toHaveBeenCalled();
    await act(async () => void (await vi.advanceTimersByTimeAsync(DOUBLE_CLICK_MS)));
    expect(t.onOpen).toHaveBeenCalledWith(expect.objectContaining({ id: CARLA.id, name: CARLA.name }));

    t.onOpen.mockClear();
    fireEvent.click(t.avatar('Dieter Ost'), { detail: 1 });
    fireEvent.click(t.avatar('Dieter Ost'), { detail: 2 });
    fireEvent.doubleClick(t.avatar('Dieter Ost'));
    await act(async () => void (await vi.advanceTimersByTimeAsync(DOUBLE_CLICK_MS * 3)));
    expect(t.onOpen).not.toHaveBeenCalled();
    // Both numbers go along: the dial asks which one.
    expect(t.onDial.mock.calls).toEqual([
      [{ name: 'Dieter Ost', company: 'Südwind', initials: '', bg: '', phones: [{ number: '0172 1', e164: '' }, { number: '030 2', e164: '' }] }],
    ]);
  });

  it('from the keyboard: Enter opens at once, Shift+Enter calls', () => {
    const t = setup([10]);
    fireEvent.click(t.avatar('Carla Nord'), { detail: 0 });
    expect(t.onOpen).toHaveBeenCalledWith(expect.objectContaining({ id: CARLA.id, name: CARLA.name }));
    fireEvent.keyDown(t.avatar('Carla Nord'), { key: 'Enter', shiftKey: true });
    expect(t.onDial).toHaveBeenCalledWith(expect.objectContaining({ name: 'Carla Nord', phones: [{ number: '0171 555 01', e164: '' }] }));
    expect(t.avatar('Carla Nord').getAttribute('aria-keyshortcuts')).toBe('Shift+Enter');
  });
});
