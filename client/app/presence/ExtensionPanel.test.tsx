import { act, fireEvent, render, screen, within } from '@testing-library/preact';
import { describe, expect, it, vi } from 'vitest';
import { LiveEventHub } from '../../core/live/live-events';
import type { ColleagueRecord } from '../../core/presence/api';
import type { ActivitySource } from '../../core/presence/own-presence';
import { createStore } from '../../core/store';
import { resolveFavourites, type ContactEntry } from '../../modules/contacts';
import { ExtensionPanel } from './ExtensionPanel';
import { createPagePresence, createPanelModel } from './page-presence';

const entry = (id: number, name: string, number: string, company = ''): ContactEntry => ({
  id,
  name,
  company,
  role: '',
  initials: '',
  bg: '',
  photo: null,
  favorite: false,
  tel: number ? [{ label: 'Mobil', number, e164: '' }] : [],
  email: '',
  birthday: '',
  note: '',
});

const CONTACTS = [entry(10, 'Carla Nord', '0171 555 01', 'Südwind'), entry(11, 'Dieter Ost', '0172 1')];
const COLLEAGUES: ColleagueRecord[] = [
  { id: 1, ext: '201', name: 'Anna Berg' },
  { id: 2, ext: '202', display_extension: '202', name: 'Ich Selbst' },
];

const quiet: ActivitySource = { onActivity: () => () => undefined, onVisibilityChange: () => () => undefined };

function setup({ colleagues = COLLEAGUES, contacts = CONTACTS } = {}) {
  const live = new LiveEventHub();
  const colleagueStore = createStore<readonly ColleagueRecord[]>(colleagues);
  const presence = createPagePresence({ bridge: { setPresence: async () => undefined }, live, activity: quiet, colleagues: colleagueStore, setMyPresence: async () => ({}) });
  const stopPresence = presence.start();
  const dial = vi.fn();
  const transfer = vi.fn(async () => undefined);
  const model = createPanelModel({
    presence,
    ownExtension: '202',
    dial,
    transfer,
    people: { colleagues: colleagueStore, contacts: createStore<readonly ContactEntry[]>(contacts), resolveFavourites },
  });
  render(<ExtensionPanel model={model} status={presence.own.status} onChooseStatus={(s) => presence.own.choose(s)} />);
  return { live, presence, dial, transfer, stopPresence };
}

const section = (name: string) => screen.getByRole('region', { name });

describe('ExtensionPanel', () => {
  it('lists the own extension first and follows the live line states, with pickup on a ringing colleague', () => {
    const t = setup();
    const rows = within(section('Nebenstellen')).getAllByRole('button', { name: /Anna Berg|Ich Selbst/ });
    expect(rows.map((r) => r.getAttribute('title'))).toEqual(['Ich Selbst — —', 'Anna Berg — —']);
    act(() => t.live.dispatch({ type: 'presence.snapshot', entries: { '201': 'ringing', '202': 'free' } }));
    expect(screen.getByTitle('Anna Berg — Klingelt')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Anruf bei Anna Berg heranholen' }));
    expect(t.dial).toHaveBeenCalledWith({ name: 'Heranholen 201', number: '**201' });
    act(() => t.live.dispatch({ type: 'presence.delta', ext: '201', state: 'in_call' }));
    expect(screen.getByTitle('Anna Berg — Im Gespräch')).toBeTruthy();
    expect(screen.queryByRole('button', { name: /heranholen/ })).toBeNull();
  });

  it('says so when there are no favourites and no colleagues', () => {
    setup({ colleagues: [] });
    expect(screen.getByText('Noch keine Favoriten — mit + hinzufügen.')).toBeTruthy();
    expect(screen.getByText('Keine Nebenstellen geladen.')).toBeTruthy();
    expect((screen.getByRole('button', { name: 'Favoriten bearbeiten' }) as HTMLButtonElement).disabled).toBe(true);
  });

  it('adds a favourite through the picker and removes it in edit mode', () => {
    setup();
    fireEvent.click(screen.getByRole('button', { name: 'Favorit hinzufügen' }));
    const search = screen.getByRole('searchbox', { name: 'Name oder Nummer' });
    expect(document.activeElement).toBe(search);
    fireEvent.input(search, { target: { value: 'xyz' } });
    expect(screen.getByText('Keine Treffer.')).toBeTruthy();
    fireEvent.input(search, { target: { value: '555 01' } });
    fireEvent.click(screen.getByRole('button', { name: /Carla Nord/ }));
    expect(screen.queryByRole('searchbox')).toBeNull();
    expect(within(section('Favoriten')).getByTitle('Carla Nord — —')).toBeTruthy();
    expect(JSON.parse(localStorage.getItem('tavrin:favorites') ?? '[]')).toEqual([10]);

    fireEvent.click(screen.getByRole('button', { name: 'Favoriten bearbeiten' }));
    fireEvent.click(screen.getByRole('button', { name: 'Aus Favoriten entfernen: Carla Nord' }));
    expect(screen.getByText('Noch keine Favoriten — mit + hinzufügen.')).toBeTruthy();
    expect(localStorage.getItem('tavrin:favorites')).toBe('[]');
  });

  it('Escape closes the picker', () => {
    setup();
    fireEvent.click(screen.getByRole('button', { name: 'Favorit hinzufügen' }));
    fireEvent.keyDown(screen.getByRole('searchbox'), { key: 'Escape' });
    expect(screen.queryByRole('searchbox')).toBeNull();
  });

  it('during a call shows the hint and hands the call over instead of calling', () => {
    localStorage.setItem('tavrin:favorites', '[11]');
    const t = setup();
    act(() => t.presence.setCalls({ incoming: false, active: true }));
    expect(screen.getByRole('status').textContent).toBe('Gespräch aktiv — Favorit = weiterleiten');
    const anna = screen.getByTitle('Anna Berg — — · weiterleiten');
    fireEvent.click(anna);
    fireEvent.click(screen.getByTitle('Dieter Ost — — · weiterleiten'));
    expect(t.transfer.mock.calls).toEqual([['201'], ['0172 1']]);
    expect(t.dial).not.toHaveBeenCalled();
    act(() => t.presence.setCalls({ incoming: false, active: false }));
    fireEvent.click(screen.getByTitle('Anna Berg — —'));
    expect(t.dial).toHaveBeenCalledWith({ name: 'Anna Berg', number: '201' });
  });

  it('chooses the own status in the section "Mein Status"', () => {
    const t = setup();
    const own = section('Mein Status');
    fireEvent.click(within(own).getByRole('button', { name: /Verfügbar/ }));
    fireEvent.click(screen.getByRole('menuitemradio', { name: /Feierabend/ }));
    expect(t.presence.own.get().status).toBe('offline');
    expect(within(own).getByRole('button', { name: /Feierabend/ })).toBeTruthy();
  });
});
