import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { replaceStore } from '../../core/storage';
import type { Roster } from './api';
import { canSwitch, chips, createCalendarStore, matches, showsBar, type CalendarState } from './calendar-store';

let saved: Map<string, string>;
beforeEach(() => {
  saved = new Map();
  replaceStore({ getItem: (k) => saved.get(k) ?? null, setItem: (k, v) => void saved.set(k, v), removeItem: (k) => void saved.delete(k) });
});
afterEach(() => replaceStore(undefined));

const ROSTER: Roster = {
  me: 'Anna@Demo.test',
  colleagues: [
    { email: 'Ben@demo.test', name: 'Ben Berger' },
    { email: 'cleo@demo.test', name: '' },
    { email: 'anna@demo.test', name: 'Anna Again' },
    { email: 'ben@demo.test', name: 'Ben Twice' },
  ],
};

async function started(roster: Roster = ROSTER) {
  const store = createCalendarStore({ calendarColleagues: async () => roster, me: 'anna@demo.test' });
  store.start();
  await vi.waitFor(() => expect(store.state.get().colleagues.length).toBeGreaterThan(0));
  return store;
}

describe('calendar view model', () => {
  it('takes the roster in lower case without the own address and repeats, and shows only stored favourites still in it', async () => {
    saved.set('orvocal_favs:anna@demo.test', JSON.stringify(['CLEO@demo.test', 7, 'gone@demo.test', 'anna@demo.test', null]));
    const store = await started();
    const s = store.state.get();
    expect(s.me).toBe('anna@demo.test');
    expect(s.colleagues).toEqual([
      { email: 'ben@demo.test', name: 'Ben Berger' },
      { email: 'cleo@demo.test', name: '' },
    ]);
    expect(s.favourites).toEqual(['cleo@demo.test']);
  });

  it('stores a toggled star at once and keeps stored addresses that are not in the roster now', async () => {
    saved.set('orvocal_favs:anna@demo.test', JSON.stringify(['gone@demo.test']));
    const store = await started();
    store.toggleFavourite('Ben@demo.test');
    expect(JSON.parse(saved.get('orvocal_favs:anna@demo.test')!)).toEqual(['gone@demo.test', 'ben@demo.test']);
    expect(store.state.get().favourites).toEqual(['ben@demo.test']);
    store.toggleFavourite('ben@demo.test');
    expect(JSON.parse(saved.get('orvocal_favs:anna@demo.test')!)).toEqual(['gone@demo.test']);
    expect(store.state.get().favourites).toEqual([]);
    store.toggleFavourite('anna@demo.test'); // never the own calendar
    expect(JSON.parse(saved.get('orvocal_favs:anna@demo.test')!)).toEqual(['gone@demo.test']);
  });

  it('picking closes the dialog; picking the own address shows the own calendar', async () => {
    const store = await started();
    store.openDialog();
    store.setQuery('ben');
    store.choose('BEN@demo.test');
    expect(store.state.get()).toMatchObject({ chosen: 'ben@demo.test', dialogOpen: false, query: '' });
    store.choose('anna@demo.test');
    expect(store.state.get().chosen).toBeNull();
  });

  it('a failed roster leaves the own calendar with nobody to switch to', async () => {
    const store = createCalendarStore({ calendarColleagues: () => Promise.reject(new Error('offline')), me: 'Anna@demo.test' });
    store.start();
    await new Promise((r) => setTimeout(r, 0));
    expect(store.state.get()).toMatchObject({ me: 'anna@demo.test', colleagues: [], chosen: null });
  });
});

describe('bar and search', () => {
  const ben = { email: 'ben@demo.test', name: 'Ben Berger' };
  const cleo = { email: 'cleo@demo.test', name: '' };
  const state = (p: Partial<CalendarState>): CalendarState => ({ me: 'anna@demo.test', colleagues: [ben, cleo], favourites: [], chosen: null, dialogOpen: false, query: '', ...p });

  it.each([
    ['two colleagues', state({}), true, true, []],
    ['one colleague, no favourite', state({ colleagues: [ben] }), false, false, []],
    ['one colleague who is a favourite', state({ colleagues: [ben], favourites: ['ben@demo.test'] }), true, false, ['ben@demo.test']],
    ['a chosen colleague who is no favourite gets a chip after the favourites', state({ favourites: ['ben@demo.test'], chosen: 'cleo@demo.test' }), true, true, ['ben@demo.test', 'cleo@demo.test']],
    ['a chosen favourite gets no second chip', state({ favourites: ['ben@demo.test'], chosen: 'ben@demo.test' }), true, true, ['ben@demo.test']],
  ])('%s', (_, s, bar, switcher, chipEmails) => {
    expect(showsBar(s)).toBe(bar);
    expect(canSwitch(s)).toBe(switcher);
    expect(chips(s).map((c) => c.email)).toEqual(chipEmails);
  });

  it.each([
    ['', ben, true],
    ['  bErG ', ben, true],
    ['demo.test', cleo, true],
    ['CLEO', cleo, true],
    ['berger', cleo, false],
    ['x', ben, false],
  ])('search %j finds %o: %s', (query, c, found) => {
    expect(matches(c, query)).toBe(found);
  });
});
