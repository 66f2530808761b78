import { describe, expect, it } from 'vitest';
import type { InteractionRecord } from './api';
import { applyFilter, dayLabel, enrichRows, groupRows, missedCount, normaliseExtension, statusTitle, toRow, withCount, type Directory } from './rows';

const NOW = Date.parse('2026-03-10T10:00:00Z');
const rec = (r: Partial<InteractionRecord>): InteractionRecord => ({ id: 1, started_at: '2026-03-10 08:00:00', ...r });

const dir: Directory = {
  colleagues: [
    { id: 1, ext: '201', name: 'Anna Berg' },
    { id: 2, ext: '9', display_extension: '22', name: 'Ben Hollmann' },
  ],
  findDoorStation: (n) => (n === '40' ? { name: 'Haustür' } : null),
};
const row = (r: Partial<InteractionRecord>) => enrichRows([toRow(rec(r), NOW)], dir)[0]!;

describe('row conversion', () => {
  it.each<[string, Partial<InteractionRecord>, string, string]>([
    ['no extension fields: incoming, untracked', {}, 'in', 'Eingehend — ob abgenommen wurde, hat die Anlage für diesen Anruf nicht gemeldet'],
    ['missing direction counts as incoming', { direction: undefined, answered_by_ext: '201' }, 'in', 'Angenommen von Anna Berg'],
    ['dialled extension nobody answered', { direction: 'in', dest_ext: '201' }, 'missed',
      'Nicht angenommen — es hat keine Nebenstelle abgehoben (Ansage/Anrufbeantworter möglich)'],
    ['flagged missed although answered', { direction: 'in', missed: true, answered_by_ext: '201' }, 'missed', 'Nicht angenommen (besetzt / keine Antwort)'],
    ['answered, name from the record', { direction: 'in', answered_by_ext: '201', answered_by_name: 'Zentrale' }, 'in', 'Angenommen von Zentrale'],
    ['outgoing, dialled by the source extension', { direction: 'out', source_ext: 'PJSIP/acme-22w', dest_ext: '5' }, 'out', 'Abgehend — gewählt von Ben Hollmann'],
    ['outgoing without extension', { direction: 'out' }, 'out', 'Abgehend'],
    ['voicemail with its box', { direction: 'in', dest_ext: '201', voicemail_at: '2026-03-10 08:01:00', voicemail_box: '201' }, 'missed',
      'Nachricht auf dem Anrufbeantworter (Box 201)'],
  ])('%s', (_, r, direction, title) => {
    const x = row(r);
    expect(x.direction).toBe(direction);
    expect(statusTitle(x)).toBe(title);
  });

  it.each<[string, string | undefined, number | null]>([
    ['rounded seconds', '2026-03-10 08:01:05.6', 66],
    ['an end before the start gives 0', '2026-03-10 07:59:00', 0],
    ['no end, no duration', undefined, null],
  ])('duration: %s', (_, ended_at, duration) => {
    expect(toRow(rec({ ended_at }), NOW).duration).toBe(duration);
  });

  it('fills names, phone and the defaults', () => {
    expect(toRow(rec({ id: 7, contact_name: 'Mai', phone_e164: '+4930123' }), NOW)).toMatchObject({
      id: '7', interactionId: 7, fallbackName: 'Mai', phone: '+4930123', doorShots: 0, hasRecording: false, contactId: null,
    });
    expect(toRow(rec({ phone_e164: '+4930123', recording_url: '/x', door_shots: 3 }), NOW)).toMatchObject({ fallbackName: '+4930123', hasRecording: true, doorShots: 3 });
    expect(toRow(rec({}), NOW).fallbackName).toBe('Unbekannt');
  });
});

describe('day and time in Berlin', () => {
  it.each([
    ['00:30 Berlin today (23:30 UTC the day before)', '2026-03-09T23:30:00Z', 'Heute'],
    ['23:30 Berlin yesterday', '2026-03-09T22:30:00Z', 'Gestern'],
    ['two days ago', '2026-03-08T10:00:00Z', 'Sonntag, 8. März'],
  ])('%s', (_, at, label) => {
    expect(dayLabel(Date.parse(at), NOW)).toBe(label);
  });

  it('shows the Berlin time of a UTC stamp', () => {
    expect(toRow(rec({ started_at: '2026-03-09 23:30:00' }), NOW)).toMatchObject({ day: 'Heute', time: '00:30' });
  });
});

describe('names from colleagues and door stations', () => {
  it.each([
    ['pjsip/acme-201w', '201'],
    ['PJSIP/acme-201M', '201'],
    ['SIP/22', '22'],
    ['201', '201'],
    ['', ''],
  ])('normalises %s to %s', (ext, digits) => {
    expect(normaliseExtension(ext)).toBe(digits);
  });

  it('names partners and short numbers', () => {
    expect(row({ answered_by_ext: 'pjsip/acme-40' })).toMatchObject({ answeredBy: 'Haustür', partner: 'Haustür' });
    expect(row({ answered_by_ext: '777' })).toMatchObject({ answeredBy: '777', partner: '777' });
    expect(row({ phone_e164: '201' }).fallbackName).toBe('Anna Berg');
    expect(row({ phone_e164: '40' }).fallbackName).toBe('Haustür');
    expect(row({ phone_e164: '201', contact_id: 3, contact_name: 'Kunde' }).fallbackName).toBe('Kunde');
    expect(row({ phone_e164: '+49201' }).fallbackName).toBe('+49201');
  });
});

describe('grouping, filters and the missed count', () => {
  const at = (h: number) => `2026-03-10 0${h}:00:00`;
  const missed = (id: number, h: number) => rec({ id, contact_id: 5, contact_name: 'Mai', direction: 'in', dest_ext: '201', started_at: at(h) });

  it('folds consecutive calls of one contact and direction, per day', () => {
    const rows = [missed(1, 9), missed(2, 8), missed(3, 7), rec({ id: 4, started_at: '2026-03-09 09:00:00', contact_id: 5, dest_ext: '201' })].map((r) => toRow(r, NOW));
    const days = groupRows(rows);
    expect(days.map((d) => [d.day, d.rows.map((g) => [g.row.id, g.count])])).toEqual([
      ['Heute', [['1', 3]]],
      ['Gestern', [['4', 1]]],
    ]);
    expect(withCount('Mai', days[0]!.rows[0]!.count)).toBe('Mai (3)');
    expect(withCount('Mai', 1)).toBe('Mai');
  });

  it('a call of another direction between splits the group', () => {
    const answered = rec({ id: 9, contact_id: 5, direction: 'in', answered_by_ext: '201', started_at: at(8) });
    const days = groupRows([missed(1, 9), answered, missed(2, 7), missed(3, 6)].map((r) => toRow(r, NOW)));
    expect(days[0]!.rows.map((g) => [g.row.id, g.count])).toEqual([['1', 1], ['9', 1], ['2', 2]]);
  });

  it('the "Voicemail" filter keeps rows with a recording, the others their direction', () => {
    const rows = [rec({ id: 1, recording_path: 'a.wav', direction: 'out' }), rec({ id: 2, dest_ext: '201' }), rec({ id: 3, voicemail_at: 'x' })].map((r) => toRow(r, NOW));
    expect(applyFilter(rows, 'vm').map((r) => r.id)).toEqual(['1']);
    expect(applyFilter(rows, 'missed').map((r) => r.id)).toEqual(['2']);
    expect(applyFilter(rows, 'in').map((r) => r.id)).toEqual(['3']);
    expect(applyFilter(rows, 'all')).toHaveLength(3);
  });

  it('counts missed calls of today newer than the seen marker', () => {
    const rows = [missed(1, 9), missed(2, 7), rec({ id: 3, started_at: '2026-03-09 09:00:00', dest_ext: '201' }), rec({ id: 4, answered_by_ext: '201' })].map((r) => toRow(r, NOW));
    expect(missedCount(rows, 0)).toBe(2);
    expect(missedCount(rows, Date.parse('2026-03-10T08:00:00Z'))).toBe(1);
  });

  it('a call of the very second of the mark counts when it is newer than the newest call listed then', () => {
    // Both stamped 09:00:00; the mark came half a second into that second, when call 5 was listed and call 6 not yet.
    const sameSecond = [rec({ id: 5, started_at: '2026-03-10 09:00:00', dest_ext: '201' }), rec({ id: 6, started_at: '2026-03-10 09:00:00', dest_ext: '201' })].map((r) =>
      toRow(r, NOW),
    );
    const mark = Date.parse('2026-03-10T09:00:00.500Z');
    expect(missedCount(sameSecond, mark, 5)).toBe(1);
    expect(missedCount(sameSecond, mark, 6)).toBe(0);
    // Without a listed id the time alone decides, as before.
    expect(missedCount(sameSecond, mark)).toBe(0);
    // An id does not bring back calls of earlier seconds.
    expect(missedCount(sameSecond, mark + 1000, 1)).toBe(0);
  });
});
