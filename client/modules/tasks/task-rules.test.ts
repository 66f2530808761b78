import { afterAll, describe, expect, it } from 'vitest';
import { dueInput, dueLabel, dueValue, isOverdue, people, sharingNote, sortTasks, sourceLink, switchAllDay } from './task-rules';

// The rules read local time; Berlin changes to summer time on 29 March 2026
// and back on 25 October. Set before the tables below make their dates.
const zone = process.env['TZ'];
process.env['TZ'] = 'Europe/Berlin';
afterAll(() => {
  if (zone === undefined) delete process.env['TZ'];
  else process.env['TZ'] = zone;
});

const local = (y: number, mo: number, d: number, h = 0, mi = 0, s = 0, ms = 0) => new Date(y, mo - 1, d, h, mi, s, ms).getTime();

describe('overdue rule', () => {
  it('runs in Berlin time', () => {
    expect(new Date(local(2026, 12, 17, 10)).toISOString()).toBe('2026-12-17T09:00:00.000Z');
  });

  it.each([
    ['all-day due today, just before midnight', { dueMs: local(2026, 12, 17), allDay: true }, local(2026, 12, 17, 23, 59, 59, 999), false],
    ['all-day due today, at the next midnight', { dueMs: local(2026, 12, 17), allDay: true }, local(2026, 12, 18), true],
    ['all-day due yesterday', { dueMs: local(2026, 12, 16), allDay: true }, local(2026, 12, 17, 8), true],
    ['timed, due a minute ago', { dueMs: local(2026, 12, 17, 9, 59), allDay: false }, local(2026, 12, 17, 10), true],
    ['timed, due right now', { dueMs: local(2026, 12, 17, 10), allDay: false }, local(2026, 12, 17, 10), false],
    ['timed but done', { dueMs: local(2026, 12, 17, 9), done: true }, local(2026, 12, 17, 10), false],
    ['no due time', { dueMs: null }, local(2026, 12, 17, 10), false],
  ])('%s', (_name, task, now, want) => {
    expect(isOverdue(task, now)).toBe(want);
  });
});

describe('order', () => {
  it('puts dated tasks first, soonest first, then the rest by German title order', () => {
    const tasks = [
      { title: 'Zahnarzt', dueMs: null },
      { title: 'später', dueMs: local(2026, 12, 20) },
      { title: 'äpfel' },
      { title: 'Öl wechseln', dueMs: null },
      { title: 'früher', dueMs: local(2026, 12, 18) },
      { title: 'Anton anrufen' },
      { title: 'birnen' },
    ];
    expect(sortTasks(tasks).map((t) => t.title)).toEqual(['früher', 'später', 'Anton anrufen', 'äpfel', 'birnen', 'Öl wechseln', 'Zahnarzt']);
  });
});

describe('due label', () => {
  const now = local(2026, 12, 17, 23, 30);
  it.each([
    ['today, all day', { dueMs: local(2026, 12, 17), allDay: true }, 'Heute'],
    ['tomorrow early, timed', { dueMs: local(2026, 12, 18, 0, 5) }, 'Morgen 00:05'],
    ['yesterday', { dueMs: local(2026, 12, 16, 8, 0), allDay: false }, 'Gestern 08:00'],
    ['another day', { dueMs: local(2027, 1, 2), allDay: true }, '02.01.2027'],
    ['another day, timed', { dueMs: local(2026, 3, 5, 14, 7) }, '05.03.2026 14:07'],
    ['none', { dueMs: null }, ''],
  ])('%s', (_name, task, want) => {
    expect(dueLabel(task, now)).toBe(want);
  });

  it('counts calendar days across the change to summer time', () => {
    // 23 hours lie between these midnights.
    expect(dueLabel({ dueMs: local(2026, 3, 29), allDay: true }, local(2026, 3, 28, 12))).toBe('Morgen');
    expect(dueLabel({ dueMs: local(2026, 3, 28, 23, 30) }, local(2026, 3, 29, 0, 30))).toBe('Gestern 23:30');
  });
});

describe('due value sent', () => {
  it.each([
    ['empty', '  ', false, undefined],
    ['all-day takes the date', '2026-03-29T09:00', true, '2026-03-29'],
    ['all-day bare date', '2026-10-25', true, '2026-10-25'],
    ['timed in winter time', '2026-03-28T09:00', false, '2026-03-28T08:00:00.000Z'],
    ['timed on the day summer time begins', '2026-03-29T09:00', false, '2026-03-29T07:00:00.000Z'],
    ['timed on the day winter time begins', '2026-10-25T09:00', false, '2026-10-25T08:00:00.000Z'],
    ['timed, a bare date is local midnight', '2026-07-01', false, '2026-06-30T22:00:00.000Z'],
    ['invalid text', 'morgen', false, undefined],
    ['impossible day', '2026-02-30T10:00', false, undefined],
    ['impossible hour', '2026-02-03T24:00', false, undefined],
  ])('%s', (_name, input, allDay, want) => {
    expect(dueValue(input, allDay)).toBe(want);
  });

  it.each([
    ['all-day', { dueMs: local(2026, 10, 25), allDay: true }, '2026-10-25'],
    ['timed after the change', { dueMs: Date.parse('2026-10-25T08:00:00Z') }, '2026-10-25T09:00'],
    ['none', {}, ''],
  ])('the edit form shows %s', (_name, task, want) => {
    expect(dueInput(task)).toBe(want);
  });

  it.each([
    ['on cuts to the date', '2026-03-29T14:30', true, '2026-03-29'],
    ['off gives a bare date 09:00', '2026-03-29', false, '2026-03-29T09:00'],
    ['off keeps a time', '2026-03-29T14:30', false, '2026-03-29T14:30'],
    ['off leaves an empty field', '', false, ''],
  ])('"Ganztägig" switched %s', (_name, input, allDay, want) => {
    expect(switchAllDay(input, allDay)).toBe(want);
  });
});

describe('people and sharing', () => {
  const who = people({
    me: 'Anna@Demo.de',
    colleagues: [
      { email: 'BEN@demo.de', name: 'Ben Kaiser' },
      { email: 'anna@demo.de', name: 'Anna Roth' },
      { email: 'carla@demo.de', name: '' },
      { email: 'ben@demo.de', name: 'Doppelt' },
    ],
  });

  it('compares addresses in lower case and leaves oneself and repeats out of the choices', () => {
    expect(who).toEqual({
      me: 'anna@demo.de',
      colleagues: [
        { email: 'ben@demo.de', name: 'Ben Kaiser' },
        { email: 'carla@demo.de', name: '' },
      ],
    });
  });

  it.each([
    ['others by first name, else address', ['anna@demo.de', 'Ben@Demo.de', 'carla@demo.de', 'x@extern.de'], 'Geteilt mit Ben, carla@demo.de, x@extern.de'],
    ['only oneself', ['ANNA@demo.de'], 'Geteilt'],
    ['not shared', [], null],
  ])('sharing note: %s', (_name, sharedWith, want) => {
    expect(sharingNote(sharedWith, who)).toBe(want);
  });

  it.each([
    ['https with source', { sourceUrl: 'https://crm.example/t/1', source: 'CRM' }, { href: 'https://crm.example/t/1', label: 'Herkunft: CRM' }],
    ['http without source', { sourceUrl: 'http://x.test/a' }, { href: 'http://x.test/a', label: 'Herkunft: extern' }],
    ['script address', { sourceUrl: 'javascript:alert(1)', source: 'CRM' }, null],
    ['reminder app address', { sourceUrl: 'x-apple-reminderkit://REMCDReminder/1' }, null],
    ['not an address', { sourceUrl: 'crm/t/1' }, null],
  ])('source link: %s', (_name, task, want) => {
    expect(sourceLink(task)).toEqual(want);
  });
});
