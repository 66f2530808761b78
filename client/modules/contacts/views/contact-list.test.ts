import { describe, expect, it } from 'vitest';
import type { ContactEntry } from '../contact-entry';
import { chatNumber, createNarrowingFilter, filterContacts, groupContacts, letterOf, listRows } from './contact-list';

function entry(id: number, name: string, over: Partial<ContactEntry> = {}): ContactEntry {
  return { id, name, company: '', role: '', initials: '', bg: 'bg-blue', photo: null, favorite: false, tel: [], email: '', birthday: '', note: '', ...over };
}

const tel = (number: string, e164 = '', label = 'Geschäftlich') => ({ label, number, e164 });

const LIST = [
  entry(1, 'Anna Schmidt', { company: 'ACME GmbH', tel: [tel('0681 123 45', '+4968112345')] }),
  entry(2, 'Bernd Ärger', { company: 'Bau & Co' }),
  entry(3, 'Carla Zander', { tel: [tel('+49 170 9999', '+491709999', 'Mobil')] }),
  entry(4, '—'),
  entry(5, 'Dora acme'),
];

describe('filter', () => {
  it.each([
    ['', [1, 2, 3, 4, 5]],
    ['   ', [1, 2, 3, 4, 5]],
    ['acme', [1, 5]],
    ['SCHMIDT', [1]],
    ['bau &', [2]],
    ['681 12', [1]],
    ['068112345', [1]],
    ['+49 1709', [3]],
    ['4917099', [3]],
    ['zander 1', []],
  ])('"%s" keeps %j', (q, ids) => {
    expect(filterContacts(LIST, q).map((e) => e.id)).toEqual(ids);
  });

  it('typing on narrows the last result and finds what a fresh search finds', () => {
    const narrow = createNarrowingFilter();
    for (const q of ['a', 'ac', 'acm', 'acme', 'ac', '0', '06', '0681', '0681 1', '0681 12', 'x', '']) {
      expect(narrow(LIST, q).map((e) => e.id)).toEqual(filterContacts(LIST, q).map((e) => e.id));
    }
    const other = [LIST[4]!];
    expect(narrow(other, 'acme')).toEqual(other);
  });
});

describe('letter groups', () => {
  it.each([
    ['Anna Schmidt', 'S'],
    ['  anna  müller ', 'M'],
    ['Ölbau', 'Ö'],
    ['', '?'],
    ['—', '—'],
  ])('"%s" goes under "%s"', (name, letter) => {
    expect(letterOf(name)).toBe(letter);
  });

  it('sorts the letters the German way and keeps the entries in their order', () => {
    const groups = groupContacts([entry(1, 'Zoe Ast'), entry(2, 'Udo Bär'), entry(3, 'Eva Ärmel'), entry(4, 'Kai Amsel'), entry(5, '')]);
    expect(groups.map((g) => [g.letter, g.entries.map((e) => e.id)])).toEqual([
      ['?', [5]],
      ['A', [1, 4]],
      ['Ä', [3]],
      ['B', [2]],
    ]);
  });

  it('rows stop after the limit but count everything', () => {
    const groups = groupContacts([entry(1, 'A A'), entry(2, 'B A'), entry(3, 'C B'), entry(4, 'D C')]);
    const { rows, shown, total } = listRows(groups, 3);
    expect([shown, total]).toEqual([3, 4]);
    expect(rows.map((r) => (r.kind === 'letter' ? r.letter : r.entry.id))).toEqual(['A', 1, 2, 'B', 3]);
  });
});

describe('chat number', () => {
  it.each([
    [[tel('0681 1', '+496811'), tel('0170 1', '+491701', 'Mobil')], '491701'],
    [[tel('0681 1', '+496811'), tel('0170 2', '+491702', 'Privathandy')], '491702'],
    [[tel('0170 1', '', 'Mobil'), tel('0681 1', '+496811')], '496811'],
    [[tel('0681 1', '')], ''],
    [[], ''],
  ])('%j chats with "%s"', (tels, digits) => {
    expect(chatNumber({ tel: tels })).toBe(digits);
  });
});
