import { describe, expect, it } from 'vitest';
import { callerName, messageMeta, type NamedNumbers } from './messages';

const BOOK: NamedNumbers[] = [
  { name: 'Praxis Weber', tel: [{ number: '0681 / 55 44 33', e164: '+49681554433' }] },
  { name: 'Zweite Weber', tel: [{ number: '0681554433', e164: '' }] },
  { name: 'Autohaus Kern', tel: [{ number: '030 1234567', e164: '' }] },
  { name: 'Pförtner', tel: [{ number: '55433', e164: '' }] },
];

describe('callerName', () => {
  it.each([
    ['quoted name with a number', '"Müller" <+4968112345>', 'Müller'],
    ['quoted number counts as a number', '"+4968112345" <+4968112345>', '4968112345'],
    ['quoted digits are looked up like any number', '"0049681554433"', 'Praxis Weber'],
    ['last 7 digits against the E.164 form, first contact wins', '"" <0681-554433>', 'Praxis Weber'],
    ['tail match without any quoted part', '<sip:+49301234567@pbx>', 'Autohaus Kern'],
    ['angle brackets before the whole text', 'Anruf 99 <0171999888>', '0171999888'],
    ['digits of five or more', '12345', '12345'],
    ['a short number matches a contact only as a whole', '"" <55433>', 'Pförtner'],
    ['an extension is not the end of a contact number', '<433>', '<433>'],
    ['fewer digits than five give the text', 'Tür 12', 'Tür 12'],
    ['no digits give the trimmed text', '  anonymous ', 'anonymous'],
    ['nothing at all', '', 'Unbekannt'],
    ['missing', undefined, 'Unbekannt'],
  ])('%s', (_case, callerid, name) => {
    expect(callerName(callerid, BOOK)).toBe(name);
  });
});

describe('messageMeta', () => {
  it.each([
    ['origdate as it stands, length m:ss', { origdate: 'Thu Dec 17 09:05:01 AM CET 2026', origtime: '0', duration: '75' }, 'Thu Dec 17 09:05:01 AM CET 2026 · 1:15'],
    // 1 July 2026 10:00 UTC is 12:00 summer time in Berlin.
    ['origtime in Berlin time', { origtime: '1782900000', duration: '5' }, '01.07.2026, 12:00 · 0:05'],
    ['winter time', { origtime: '1765960200' }, '17.12.2025, 09:30'],
    ['no length without a duration', { origdate: 'gestern', duration: '' }, 'gestern'],
    ['nothing to show', { origtime: 'x' }, ''],
  ])('%s', (_case, m, text) => {
    expect(messageMeta({ folder: 'INBOX', id: '1', ...m })).toBe(text);
  });
});
