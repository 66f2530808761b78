import { act, fireEvent, render, screen } from '@testing-library/preact';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ColleagueRecord } from '../../core/presence/api';
import { toContactEntry } from './contact-entry';
import { DialSearch } from './DialSearch';
import { dialSuggestions } from './dial-search';

const colleagues: ColleagueRecord[] = [
  { id: 1, ext: '101', display_extension: '1-01', name: 'Ben Brandt' },
  { id: 2, ext: '202', name: 'Anna Kollegin' },
];
const contacts = [
  toContactEntry({ id: 7, display_name: 'Anna Becker', organization_name: 'Becker Bau', phones: [{ number_e164: '+496811234567', number_formatted: '0681 1234567' }] }),
  toContactEntry({ id: 8, display_name: 'Carl Meier', organization_name: 'Annabau', phones: [] }),
  toContactEntry({ id: 9, display_name: 'Dora Nummer', phones: [{ number_raw: '0171 2020' }, { number_raw: '030 101' }] }),
];

describe('dialSuggestions', () => {
  it('lists colleagues first, then contacts by name, company or number', () => {
    expect(dialSuggestions('anna', colleagues, contacts).map((s) => [s.title, s.sub, s.number])).toEqual([
      ['Anna Kollegin', 'Nebenstelle 202', '202'],
      ['Anna Becker', 'Becker Bau · 0681 1234567', '+496811234567'],
      ['Carl Meier', 'Annabau', ''],
    ]);
  });

  it.each([
    ['101', ['Ben Brandt', 'Dora Nummer']],
    ['1-01', ['Ben Brandt', 'Dora Nummer']],
    ['+49681', ['Anna Becker']],
    ['(0171) 20', ['Dora Nummer']],
    ['+', []],
    ['   ', []],
  ])('%j suggests %j', (text, names) => {
    expect(dialSuggestions(text, colleagues, contacts).map((s) => s.title)).toEqual(names);
  });

  it('stops at 8 suggestions', () => {
    const many = Array.from({ length: 20 }, (_, i) => toContactEntry({ id: i, display_name: `Müller ${i}` }));
    expect(dialSuggestions('müller', colleagues, many)).toHaveLength(8);
  });
});

describe('DialSearch', () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  function setup(extra: { clir?: boolean; line?: string } = {}) {
    const onDial = vi.fn();
    render(
      <div>
        <DialSearch onDial={onDial} colleagues={colleagues} contacts={contacts} {...extra} />
        <p>draußen</p>
      </div>,
    );
    const field = screen.getByRole('textbox', { name: 'Name oder Nummer' });
    const type = (text: string) => fireEvent.input(field, { target: { value: text } });
    return { onDial, field, type };
  }

  it('searches 120 ms after the last key stroke and dials a suggestion with the switches passed through', async () => {
    const { onDial, field, type } = setup({ clir: true, line: '7' });
    expect(field.getAttribute('placeholder')).toBe('Name oder Nummer…');
    type('an');
    type('anna');
    await act(async () => {
      await vi.advanceTimersByTimeAsync(119);
    });
    expect(screen.queryByText('Anna Becker')).toBeNull();
    await act(async () => {
      await vi.advanceTimersByTimeAsync(1);
    });
    expect(screen.getByText('Vorschläge — zum Wählen klicken. Hörer wählt „anna".')).toBeTruthy();
    fireEvent.click(screen.getByText('Anna Becker'));
    expect(onDial).toHaveBeenCalledWith({
      name: 'Anna Becker',
      number: '+496811234567',
      company: 'Becker Bau',
      initials: 'AB',
      bg: contacts[0]!.bg,
      clir: true,
      line: '7',
    });
    expect((field as HTMLInputElement).value).toBe('');
  });

  it('dials a colleague by extension', async () => {
    const { onDial, type } = setup();
    type('ben');
    await act(async () => {
      await vi.advanceTimersByTimeAsync(120);
    });
    fireEvent.click(screen.getByText('Ben Brandt'));
    expect(onDial).toHaveBeenCalledWith({ name: 'Ben Brandt', number: '101', clir: false, line: null });
  });

  it('Enter dials the text as typed, even before the search ran', () => {
    const { onDial, field, type } = setup();
    type(' 0681 99 ');
    fireEvent.submit(field.closest('form')!);
    expect(onDial).toHaveBeenCalledWith({ name: '0681 99', number: '0681 99', clir: false, line: null });
  });

  it('Escape and a click outside close the suggestions', async () => {
    const { field, type } = setup();
    type('anna');
    await act(async () => {
      await vi.advanceTimersByTimeAsync(120);
    });
    fireEvent.keyDown(field, { key: 'Escape' });
    expect(screen.queryByText('Anna Becker')).toBeNull();
    type('annab');
    await act(async () => {
      await vi.advanceTimersByTimeAsync(120);
    });
    expect(screen.getByText('Annabau')).toBeTruthy();
    fireEvent.mouseDown(screen.getByText('draußen'));
    expect(screen.queryByText('Annabau')).toBeNull();
  });
});
