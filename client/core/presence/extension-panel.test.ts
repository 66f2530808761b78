import { describe, expect, it, vi } from 'vitest';
import { createStore } from '../store';
import type { ColleagueRecord } from './api';
import { ExtensionPanel, type ExtensionPanelDeps } from './extension-panel';
import { createFavouriteIds, type ContactId, type FavouriteContact } from './favourites';
import type { LineStates } from './line-states';
import type { CallDisplays } from './own-status';

const COLLEAGUES: ColleagueRecord[] = [
  { id: 1, ext: '201', display_extension: '201', name: 'Anna Berg' },
  { id: 2, ext: '202', name: 'Ben Krause' },
  { id: 3, ext: 'acme-203', display_extension: '2 03', name: 'Ich Selbst' },
  { id: 4, ext: 'empfang', name: 'Empfang' },
];

const BOOK: FavouriteContact[] = [
  { id: 10, name: 'Carla Nord', company: 'Südwind', tel: [{ number: '0171 555', e164: '+49171555' }, { number: '030 1' }] },
  { id: 11, name: 'Dieter Ost', ext: '202', tel: [{ number: '0172 1' }] },
  { id: 12, name: 'Eva Süd', tel: [{ number: '201' }] },
  { id: 13, name: 'Fritz Ohne', tel: [] },
];

// The address book's own resolver keeps the stored order and skips ids it does not know.
function resolve(ids: readonly ContactId[], contacts: readonly FavouriteContact[]) {
  return ids.flatMap((id) => contacts.filter((c) => String(c.id) === String(id)));
}

function setup(over: Partial<ExtensionPanelDeps<FavouriteContact>> = {}, favs: ContactId[] = []) {
  const lines = createStore<LineStates>({});
  const calls = createStore<CallDisplays>({ incoming: false, active: false });
  const favourites = createFavouriteIds();
  favs.forEach((id) => favourites.add(id));
  const dial = vi.fn();
  const transfer = vi.fn<(n: string) => Promise<unknown> | void>(async () => undefined);
  const panel = new ExtensionPanel({
    colleagues: createStore<readonly ColleagueRecord[]>(COLLEAGUES),
    lines,
    contacts: createStore<readonly FavouriteContact[]>(BOOK),
    resolveFavourites: resolve,
    favourites,
    calls,
    ownExtension: '203',
    dial,
    transfer,
    ...over,
  });
  const stop = panel.start();
  return { panel, lines, calls, favourites, dial, transfer, stop, state: () => panel.state.get() };
}

describe('Nebenstellen', () => {
  it('puts the own extension first and shows extension, line state and tooltip', () => {
    const t = setup();
    t.lines.set({ '201': 'ring', '202': 'busy', 'acme-203': 'free', empfang: 'on_hold' });
    expect(t.state().colleagues.map((r) => [r.name, r.number, r.label, r.className, r.own, r.tooltip])).toEqual([
      ['Ich Selbst', '2 03', 'Frei', 'pres-free', true, 'Ich Selbst — Frei'],
      ['Anna Berg', '201', 'Klingelt', 'pres-ring', false, 'Anna Berg — Klingelt'],
      ['Ben Krause', '202', 'Im Gespräch', 'pres-busy', false, 'Ben Krause — Im Gespräch'],
      ['Empfang', 'empfang', '—', 'pres-offline', false, 'Empfang — —'],
    ]);
  });

  it('offers pickup only on a ringing colleague, not on the own ringing extension, and follows the line states', () => {
    const t = setup();
    t.lines.set({ '201': 'ring', 'acme-203': 'ring' });
    expect(t.state().colleagues.map((r) => r.pickupTitle)).toEqual([null, 'Anruf bei Anna Berg heranholen', null, null]);
    t.lines.set({ '201': 'busy' });
    expect(t.state().colleagues.every((r) => r.pickupTitle === null)).toBe(true);
  });

  it('finds the own extension by the digits of the extension when the display extension differs', () => {
    const t = setup({ ownExtension: '202' });
    expect(t.state().colleagues[0]?.name).toBe('Ben Krause');
  });

  it('without an own extension keeps the list order', () => {
    const t = setup({ ownExtension: '' });
    expect(t.state().colleagues.map((r) => r.name)).toEqual(['Anna Berg', 'Ben Krause', 'Ich Selbst', 'Empfang']);
  });
});

describe('clicks', () => {
  it('call a colleague or a favourite outside a call', () => {
    const t = setup({}, [10]);
    t.panel.activateColleague('202');
    t.panel.activateFavourite(10);
    expect(t.dial.mock.calls).toEqual([
      [{ name: 'Ben Krause', number: '202' }],
      [
        {
          name: 'Carla Nord',
          company: 'Südwind',
          initials: null,
          bg: null,
          phones: [
            { number: '0171 555', e164: '+49171555' },
            { number: '030 1', e164: null },
          ],
        },
      ],
    ]);
    expect(t.transfer).not.toHaveBeenCalled();
  });

  it('hand the running call over during a call, with the hint and tooltips saying so', () => {
    const t = setup({}, [10, 11]);
    t.calls.set({ incoming: false, active: true });
    expect(t.state().transferring).toBe(true);
    expect(t.state().colleagues[1]?.tooltip).toBe('Anna Berg — — · weiterleiten');
    t.panel.activateColleague('201');
    t.panel.activateFavourite(10);
    t.panel.activateFavourite(11);
    expect(t.transfer.mock.calls).toEqual([['201'], ['+49171555'], ['0172 1']]);
    expect(t.dial).not.toHaveBeenCalled();
  });

  it('a ringing call alone does not turn clicks into handovers', () => {
    const t = setup();
    t.calls.set({ incoming: true, active: false });
    t.panel.activateColleague('201');
    expect([t.dial.mock.calls.length, t.transfer.mock.calls.length]).toEqual([1, 0]);
  });

  it('a failed handover is reported, whether it rejects or throws', async () => {
    const transferFailed = vi.fn();
    const t = setup({ transferFailed, transfer: vi.fn(async () => Promise.reject(new Error('kein aktives Gespräch'))) });
    t.calls.set({ incoming: false, active: true });
    t.panel.activateColleague('201');
    await vi.waitFor(() => expect(transferFailed).toHaveBeenCalledTimes(1));
    const t2 = setup({
      transferFailed,
      transfer: () => {
        throw new Error('weg');
      },
    });
    t2.calls.set({ incoming: false, active: true });
    t2.panel.activateColleague('201');
    expect(transferFailed).toHaveBeenCalledTimes(2);
  });

  it.each([
    ['201', undefined, { name: 'Heranholen 201', number: '**201' }],
    ['201', '#8', { name: 'Heranholen 201', number: '#8201' }],
    ['acme-203', '', { name: 'Heranholen 203', number: '**203' }],
    ['empfang', '**', { name: 'Heranholen', number: '*8' }],
  ])('pickup of %s with code %j dials %j', (ext, code, target) => {
    const t = setup(code === undefined ? {} : { pickupCode: () => code });
    t.panel.pickup(ext);
    expect(t.dial).toHaveBeenCalledWith(target);
  });
});

describe('Favoriten', () => {
  it('show in the stored order with the line state under the id, else the extension, else the first number', () => {
    const t = setup({}, [12, 13, 99, 11, 10]);
    t.lines.set({ '10': 'away', '202': 'busy', '201': 'ring', '0171 555': 'free' });
    expect(t.state().favourites.map((r) => [r.id, r.number, r.label])).toEqual([
      [12, '201', 'Klingelt'],
      [13, '', '—'],
      [11, '0172 1', 'Im Gespräch'],
      [10, '0171 555', 'Abwesend'],
    ]);
  });

  it('the picker offers contacts not yet favourites, and adding appends and closes it', () => {
    const t = setup({}, [11]);
    t.panel.openPicker();
    expect(t.state().picker?.matches.map((c) => c.id)).toEqual([10, 12, 13]);
    t.panel.setQuery('süd');
    expect(t.state().picker?.matches.map((c) => c.id)).toEqual([10, 12]);
    t.panel.addFavourite(12);
    expect(t.state().picker).toBeNull();
    expect(t.state().favourites.map((r) => r.id)).toEqual([11, 12]);
    expect(JSON.parse(localStorage.getItem('tavrin:favorites') ?? '[]')).toEqual([11, 12]);
  });

  it('edit mode needs favourites and ends with the last one removed', () => {
    const t = setup();
    t.panel.toggleEditing();
    expect(t.state().editing).toBe(false);
    t.favourites.add(10);
    t.panel.toggleEditing();
    expect(t.state().editing).toBe(true);
    t.panel.removeFavourite(10);
    expect([t.state().editing, t.state().favourites]).toEqual([false, []]);
    t.favourites.add(11);
    expect(t.state().editing).toBe(false);
  });

  it('stops following its inputs when stopped', () => {
    const t = setup();
    t.stop();
    t.lines.set({ '201': 'ring' });
    expect(t.state().colleagues[1]?.label).toBe('—');
  });
});
