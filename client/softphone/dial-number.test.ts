import { describe, expect, it } from 'vitest';
import { dialDisplay, dialledNumber, escapeUserPart, numberChoices, sipTarget, stripNumber } from './dial-number';

describe('dialledNumber', () => {
  it.each([
    [{ number: '+49 681 123456' }, '0681123456'],
    [{ number: '+33 1 23' }, '0033123'],
    [{ number: '0681 / 12-34-56' }, '0681123456'],
    [{ number: '23', clir: true, line: '7' }, '23'],
    [{ number: '1234', clir: true }, '1234'],
    [{ number: '12345', clir: true }, '*3112345'],
    [{ number: '0681123456', line: '7' }, '70681123456'],
    [{ number: '+49 681 123456', line: '7', clir: true }, '*3170681123456'],
    // Not all digits: dialled as it is.
    [{ number: '*21#12345', clir: true, line: '7' }, '*21#12345'],
    [{ number: '' }, ''],
    [{ number: ' - ' }, ''],
    [{ phones: [{ e164: '+4930123456', number: '030 123456' }] }, '030123456'],
    [{ phones: [{ number: '030 123456' }] }, '030123456'],
    [{}, ''],
  ])('%o → %s', (target, expected) => {
    expect(dialledNumber(target)).toBe(expected);
  });
});

describe('numberChoices', () => {
  it('asks only when there is no number and more than one phone entry has one', () => {
    const two = [{ number: '030 1' }, { e164: '+49402' }];
    expect(numberChoices({ phones: [...two, { number: '' }] })).toEqual(two);
    expect(numberChoices({ number: '11', phones: two })).toEqual([]);
    expect(numberChoices({ phones: [{ number: '030 1' }, { number: '' }] })).toEqual([]);
  });
});

describe('SIP target', () => {
  it.each([
    ['#123', 'sip:%23123@demo.test'],
    ['*31 0681 123', 'sip:%2A310681123@demo.test'],
    ['+49 (681) 1', 'sip:+496811@demo.test'],
    ['101', 'sip:101@demo.test'],
  ])('%s → %s', (n, uri) => {
    expect(sipTarget(n, 'demo.test')).toBe(uri);
  });

  it('refuses a number without anything dialable, and never lets URI syntax through', () => {
    expect(sipTarget('abc', 'demo.test')).toBeNull();
    expect(escapeUserPart('1@evil.example;transport=tcp?x=2')).toBe('12');
    expect(stripNumber(null)).toBe('');
  });
});

describe('dialDisplay', () => {
  it.each([
    [{ name: 'Anna Berg', number: '+49 30 1', company: 'ACME', initials: 'AB', bg: 'bg-green' }, '0301', { name: 'Anna Berg', company: 'ACME', initials: 'AB', bg: 'bg-green', number: '+49 30 1' }],
    [{ name: 'jörg' }, '0301', { name: 'jörg', company: '', initials: 'JÖ', bg: 'bg-blue', number: '0301' }],
    [{}, '101', { name: '101', company: '', initials: '?', bg: 'bg-blue', number: '101' }],
  ])('%o', (target, dialled, display) => {
    expect(dialDisplay(target, dialled)).toEqual(display);
  });
});
