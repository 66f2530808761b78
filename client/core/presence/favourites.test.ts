import { describe, expect, it } from 'vitest';
import { replaceStore, writeText } from '../storage';
import { createFavouriteIds, FAVOURITES_KEY, pickerMatches, type FavouriteContact } from './favourites';

const contact = (id: number, name: string, over: Partial<FavouriteContact> = {}): FavouriteContact => ({ id, name, company: '', tel: [], ...over });

describe('favourite ids', () => {
  it('keep the order they were added in, without repeats, and are stored', () => {
    const favs = createFavouriteIds();
    favs.add(3);
    favs.add(1);
    favs.add('3');
    favs.add(7);
    favs.remove('1');
    expect(favs.get()).toEqual([3, 7]);
    expect(JSON.parse(localStorage.getItem(FAVOURITES_KEY) ?? 'null')).toEqual([3, 7]);
    expect(createFavouriteIds().get()).toEqual([3, 7]);
  });

  it.each([
    ['absent', null, []],
    ['not JSON', '[1,', []],
    ['not a list', '{"1":true}', []],
    ['a list with odd members', '[4, "x9", null, {}, "", 2]', [4, 'x9', 2]],
  ])('read %s gives the usable ids', (_what, stored, ids) => {
    if (stored !== null) writeText(FAVOURITES_KEY, stored);
    expect(createFavouriteIds().get()).toEqual(ids);
  });

  it('work on without storage', () => {
    replaceStore({
      getItem: () => {
        throw new Error('denied');
      },
      setItem: () => {
        throw new Error('quota');
      },
      removeItem: () => undefined,
    });
    const favs = createFavouriteIds();
    favs.add(5);
    expect(favs.get()).toEqual([5]);
  });
});

describe('picker', () => {
  const book = [
    contact(1, 'Anna Berg', { company: 'Nordlicht GmbH', tel: [{ number: '+49 30 1234 567', e164: '+49301234567' }] }),
    contact(2, 'Ben Krause', { tel: [{ number: '0171 555 0101' }] }),
    contact(3, 'Carla Nord', { company: 'Südwind' }),
    contact(4, 'Dieter Ost', { tel: [{ number: '201' }] }),
  ];

  it.each([
    ['', [1, 2, 3, 4]],
    ['nord', [1, 3]],
    ['  BEN ', [2]],
    ['südw', [3]],
    ['1234567', [1]],
    ['555 01 01', [2]],
    ['+4930', [1]],
    ['20', [4]],
    ['xyz', []],
  ])('"%s" finds %j', (query, ids) => {
    expect(pickerMatches(query, book, []).map((c) => c.id)).toEqual(ids);
  });

  it('leaves out favourites and offers at most the limit, in address-book order', () => {
    const many = Array.from({ length: 40 }, (_, i) => contact(i + 1, `Kontakt ${i + 1}`));
    const offered = pickerMatches('kontakt', many, [1, '2']);
    expect(offered).toHaveLength(30);
    expect(offered[0]?.id).toBe(3);
    expect(offered.at(-1)?.id).toBe(32);
  });
});
