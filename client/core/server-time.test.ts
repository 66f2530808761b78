import { describe, expect, it } from 'vitest';
import { formatDate, formatMonthYear, formatShortDateTime, formatTime, parseServerTime, sameBerlinDay } from './server-time';

describe('parseServerTime', () => {
  it.each([
    ['2026-05-04 08:00:00', '2026-05-04T08:00:00.000Z'],
    ['2026-01-15 23:30:00', '2026-01-15T23:30:00.000Z'],
    ['2026-05-04T08:00:00Z', '2026-05-04T08:00:00.000Z'],
    ['2026-05-04T08:00:00z', '2026-05-04T08:00:00.000Z'],
    ['2026-05-04T10:00:00+02:00', '2026-05-04T08:00:00.000Z'],
    ['2026-05-04T10:00:00+0200', '2026-05-04T08:00:00.000Z'],
    ['2026-05-04T03:00:00-05:00', '2026-05-04T08:00:00.000Z'],
  ])('%s is %s', (input, utc) => {
    expect(parseServerTime(input)?.toISOString()).toBe(utc);
  });

  it.each([[''], ['   '], [null], [undefined], ['gestern']])('%j gives null', (input) => {
    expect(parseServerTime(input)).toBeNull();
  });
});

describe('German form in Berlin time', () => {
  it('shows a summer time stamp two hours and a winter one one hour after UTC', () => {
    const summer = parseServerTime('2026-05-04 08:00:00')!;
    expect(formatTime(summer)).toBe('10:00');
    expect(formatDate(summer)).toBe('04.05.2026');
    expect(formatShortDateTime(summer)).toBe('04.05.26 10:00');
    expect(formatMonthYear(summer)).toBe('05.2026');
    expect(formatTime(parseServerTime('2026-01-15 08:05:00')!)).toBe('09:05');
  });

  it('moves a late UTC evening onto the next Berlin day and month', () => {
    const d = parseServerTime('2026-06-30 22:30:00')!;
    expect(formatShortDateTime(d)).toBe('01.07.26 00:30');
    expect(formatMonthYear(d)).toBe('07.2026');
    expect(sameBerlinDay(d, parseServerTime('2026-07-01 08:00:00')!)).toBe(true);
    expect(sameBerlinDay(d, parseServerTime('2026-06-30 08:00:00')!)).toBe(false);
  });
});
