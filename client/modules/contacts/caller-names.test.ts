import { describe, expect, it, vi } from 'vitest';
import type { ResolveAnswer } from './api';
import { createCallerNames, findLocalCaller, type CallerSources } from './caller-names';
import { toContactEntry } from './contact-entry';

const contacts = [
  toContactEntry({ id: 1, display_name: 'Kurz GmbH', phones: [{ number_raw: '12345' }] }),
  toContactEntry({ id: 2, display_name: 'Anna Becker', organization_name: 'Becker Bau', phones: [{ number_formatted: '0681 1234567' }] }),
  toContactEntry({ id: 3, display_name: 'Zweite Anna', phones: [{ number_e164: '+496811234567' }] }),
  toContactEntry({ id: 4, display_name: 'Interner Kontakt', phones: [{ number_raw: '77' }, { number_e164: '+49301234', number_raw: '030 1234' }] }),
  toContactEntry({ id: 5, display_name: 'Sechs Stellen', phones: [{ number_raw: '234567' }] }),
];

const sources: CallerSources = {
  colleagues: () => [
    { id: 1, ext: '101', display_extension: '101', name: 'Ben Brandt' },
    { id: 2, ext: ' 2-0 ', name: 'Clara Conrad' },
  ],
  contacts: () => contacts,
  doorStation: (n) => (n.replace(/\D/g, '') === '120' ? { name: 'Haustür' } : n.replace(/\D/g, '') === '101' ? { name: 'nie' } : null),
};

describe('local caller resolution', () => {
  it.each([
    ['internal colleague', '101', 'Ben Brandt'],
    ['colleague extension written with blanks', '20', 'Clara Conrad'],
    ['door station', '120', 'Haustür'],
    ['internal contact number, exact', '77', 'Interner Kontakt'],
    ['unknown internal', '999', ''],
    ['a short number never matches by its tail', '4567', ''],
    ['7-digit tail: national form against a stored national form', '0681 1234567', 'Anna Becker'],
    ['7-digit tail: international form names the first contact in the list', '+49 681 1234567', 'Anna Becker'],
    ['7-digit tail from another area code', '089 1234567', 'Anna Becker'],
    ['international prefix 00 against a stored E.164 number, by the tail', '0049 30 1234', 'Interner Kontakt'],
    ['E.164 digits equal exactly', '+49 30 1234', 'Interner Kontakt'],
    ['stored number under 7 digits: all digits equal', '12345', 'Kurz GmbH'],
    ['stored number under 7 digits: a longer number ending in it does not match', '0681 12345', ''],
    ['a stored 6-digit number is no tail of a longer one', '0 9234567', ''],
    ['nothing but letters', 'anonymous', ''],
    ['empty', '', ''],
  ])('%s: %j → %j', (_, number, name) => {
    expect(findLocalCaller(number, sources)?.display_name ?? '').toBe(name);
  });

  it('gives the contact with its id and company', () => {
    expect(findLocalCaller('+49 681 1234567', sources)).toEqual({ id: 2, display_name: 'Anna Becker', organization_name: 'Becker Bau' });
  });

  it('follows a reloaded contact list', () => {
    let list = contacts;
    const s = { ...sources, contacts: () => list };
    expect(findLocalCaller('0171 9999999', s)).toBeNull();
    list = [...contacts, toContactEntry({ id: 9, display_name: 'Neu', phones: [{ number_raw: '0171 9999999' }] })];
    expect(findLocalCaller('0171 9999999', s)?.display_name).toBe('Neu');
  });
});

describe('the server name cache', () => {
  function setup(answer: (phone: string) => Promise<unknown>) {
    const resolve = vi.fn(answer);
    return { names: createCallerNames({ ...sources, resolve }), resolve };
  }
  const settle = () => new Promise((r) => setTimeout(r, 0));

  it('never asks the service about 4 digits or fewer', async () => {
    const { names, resolve } = setup(async () => ({ found: true, contact: { id: 1, display_name: 'X' } }));
    names.seen(['999', '1234', '*12#', '+1 2']);
    expect(await names.lookUp('4321')).toBeNull();
    expect(await names.lookUp('101')).toEqual({ found: true, contact: { display_name: 'Ben Brandt' } });
    await settle();
    expect(resolve).not.toHaveBeenCalled();
    expect(names.resolveCallerName('4321')).toBe('');
  });

  it('asks once per unknown number, whatever its form, and names it afterwards', async () => {
    const { names, resolve } = setup(async () => ({ found: true, contact: { id: 8, display_name: 'Paul Schäfer', organization_name: 'Bau AG' } }));
    const changed = vi.fn();
    names.subscribe(changed);
    names.seen(['0171 555 666', '0171555666', null, '']);
    expect(names.resolveCallerName('0171555666')).toBe('');
    const again = names.lookUp('0171-555-666');
    await settle();
    expect(await again).toEqual({ found: true, contact: { id: 8, display_name: 'Paul Schäfer', organization_name: 'Bau AG' } });
    names.seen(['0171 555 666']);
    await names.lookUp('0171555666');
    expect(resolve).toHaveBeenCalledTimes(1);
    expect(resolve).toHaveBeenCalledWith('0171 555 666');
    expect(names.resolveCallerName('(0171) 555666')).toBe('Paul Schäfer');
    expect(changed).toHaveBeenCalledTimes(1);
  });

  it('does not ask about numbers the local data names', async () => {
    const { names, resolve } = setup(async () => ({ found: false }));
    names.seen(['+49 681 1234567', '12345']);
    expect(await names.lookUp('0681 1234567')).toEqual({ found: true, contact: { id: 2, display_name: 'Anna Becker', organization_name: 'Becker Bau' } });
    expect(resolve).not.toHaveBeenCalled();
  });

  it.each([
    ['no match', async () => ({ found: false, contact: null })],
    ['found without a name', async () => ({ found: true, contact: { id: 3 } })],
    ['a contact not marked found', async () => ({ contact: { id: 3, display_name: 'Ohne found' } })],
    ['an error', async () => Promise.reject(new Error('offline'))],
  ])('caches "" after %s, so the number is asked once', async (_, answer) => {
    const { names, resolve } = setup(answer as (p: string) => Promise<ResolveAnswer>);
    const first = await names.lookUp('0171 222 333');
    names.seen(['0171 222 333']);
    expect(await names.lookUp('0171 222 333')).toBe(first);
    expect(names.resolveCallerName('0171 222 333')).toBe('');
    expect(resolve).toHaveBeenCalledTimes(1);
  });

  it('hands the incoming display the service answer as it came, for its own reading', async () => {
    const raw = { match: { name: 'Aus match' } };
    const { names } = setup(async () => raw);
    expect(await names.lookUp('0171 444 555')).toBe(raw);
    expect(names.resolveCallerName('0171 444 555')).toBe('');
  });
});
