import { describe, expect, it } from 'vitest';
import {
  MAX_AUDIO_BYTES, audioFileName, clockText, enteredSet, fitsUpload, handedOverSet, lengthText, meetingTitle, parseTranscript,
  recordingMime, relativeDay, rowDetails,
} from './meeting-rules';

const local = (y: number, mo: number, d: number, h = 0, mi = 0) => new Date(y, mo - 1, d, h, mi);
const now = local(2026, 5, 4, 12, 0);

describe('titles, days, lengths and the clock', () => {
  it('names a new meeting by its local start', () => {
    expect(meetingTitle(local(2026, 5, 4, 9, 30))).toBe('Besprechung 4. Mai, 09:30');
    expect(meetingTitle(local(2026, 3, 21, 17, 5))).toBe('Besprechung 21. März, 17:05');
  });

  it.each([
    ['today', local(2026, 5, 4, 0, 5), false, 'Heute 00:05'],
    ['tomorrow, just after midnight', local(2026, 5, 5, 0, 1), false, 'Morgen 00:01'],
    ['yesterday, late', local(2026, 5, 3, 23, 59), false, 'Gestern 23:59'],
    ['two days ago', local(2026, 5, 2, 8, 0), false, '02.05.2026 08:00'],
    ['last year, date only', local(2025, 12, 31, 8, 0), true, '31.12.2025'],
    ['today, date only', local(2026, 5, 4, 8, 0), true, 'Heute'],
  ])('relative day: %s', (_case, at, dateOnly, text) => {
    expect(relativeDay(at.toISOString(), now, dateOnly)).toBe(text);
  });

  it('reads the service\'s zone-less times as UTC and a bare date as that day', () => {
    // in zones away from UTC, where reading them otherwise shows
    const zone = process.env.TZ;
    try {
      process.env.TZ = 'Asia/Tokyo';
      expect(relativeDay('2026-05-04 07:30:00', new Date(Date.UTC(2026, 4, 4, 12)))).toBe('Heute 16:30');
      process.env.TZ = 'America/New_York';
      expect(relativeDay('2026-05-08', new Date(2026, 4, 4, 12), true)).toBe('08.05.2026');
    } finally {
      process.env.TZ = zone;
      if (zone === undefined) delete process.env.TZ;
    }
  });

  it('an unreadable or missing start gives no text', () => {
    expect(relativeDay('gestern', now)).toBe('');
    expect(relativeDay(undefined, now)).toBe('');
  });

  it.each([
    [0, '0 Sek.'],
    [59.4, '59 Sek.'],
    [59.6, '1 Min.'],
    [89, '1 Min.'],
    [90, '2 Min.'],
    [3569, '59 Min.'],
    [3570, '1 Std.'],
    [3600 + 5 * 60, '1 Std. 5 Min.'],
    [2 * 3600 + 29, '2 Std.'],
  ])('length of %s s is "%s"', (seconds, text) => {
    expect(lengthText(seconds)).toBe(text);
  });

  it.each([
    [0, '00:00'],
    [65, '01:05'],
    [3599, '59:59'],
    [3600, '1:00:00'],
    [36_061, '10:01:01'],
  ])('clock at %s s reads %s', (seconds, text) => {
    expect(clockText(seconds)).toBe(text);
  });

  it('a list row joins start, length, status unless finished, and the task count', () => {
    const at = local(2026, 5, 4, 9, 30).toISOString();
    expect(rowDetails({ id: 1, started_at: at, duration_sec: 1800, status: 'neu' }, now)).toBe('Heute 09:30 · 30 Min. · wird verarbeitet');
    expect(rowDetails({ id: 1, started_at: at, duration_sec: 40, status: 'fertig', aufgaben: 1 }, now)).toBe('Heute 09:30 · 40 Sek. · 1 Aufgabe');
    expect(rowDetails({ id: 1, started_at: at, status: 'transkribiert', aufgaben: [{}, {}] }, now)).toBe('Heute 09:30 · wird ausgewertet · 2 Aufgaben');
    expect(rowDetails({ id: 1, status: 'fehler' }, now)).toBe('Fehler');
  });
});

describe('transcript grammar', () => {
  const speakers = [
    { label: 'Sprecher 1', name: '  Anna Berg ' },
    { label: 'Sprecher 2', name: '   ' },
  ];
  it.each([
    ['hours, named speaker', '[01:02:03] Sprecher 1: Hallo', { kind: 'said', time: '01:02:03', label: 'Sprecher 1', speaker: 'Anna Berg', text: 'Hallo' }],
    ['m:ss, blank name keeps the label', '[1:05]  Sprecher 2:  Gut so.', { kind: 'said', time: '1:05', speaker: 'Sprecher 2', text: 'Gut so.' }],
    ['unknown label kept, colon in the text', '[12:00] Ben: Beginn: 9 Uhr', { kind: 'said', speaker: 'Ben', text: 'Beginn: 9 Uhr' }],
    ['no bracket is plain', 'Sprecher 1: Hallo', { kind: 'plain', text: 'Sprecher 1: Hallo' }],
    ['a bad time is plain', '[1:5] Sprecher 1: Hallo', { kind: 'plain' }],
    ['a speaker longer than 60 is plain', `[00:01] ${'x'.repeat(61)}: Hallo`, { kind: 'plain' }],
    ['trailing blanks go', 'Pause   ', { kind: 'plain', text: 'Pause' }],
  ])('%s', (_case, line, expected) => {
    expect(parseTranscript(line, speakers)).toEqual([expect.objectContaining(expected)]);
  });

  it('skips blank lines', () => {
    expect(parseTranscript('a\n   \n\r\nb\r\n', [])).toEqual([{ kind: 'plain', text: 'a' }, { kind: 'plain', text: 'b' }]);
  });
});

describe('handed-over tasks and entered dates', () => {
  const tasks = [{ title: 'Budget prüfen' }, { title: 'Angebot senden' }, { title: 'Angebot senden' }, { title: 'Raum buchen' }];
  it.each([
    ['items with an index and a title', { items: [0, 'Angebot senden'] }, [0, 1]],
    ['empty items: every task', { items: [] }, [0, 1, 2, 3]],
    ['no items: every task', {}, [0, 1, 2, 3]],
    ['indizes win over items', { indizes: [3, 'x', 1.5], items: [0] }, [3]],
    ['objects give index and title', { items: [{ index: 3 }, { title: 'Budget prüfen' }, { title: 'fehlt' }] }, [0, 3]],
    ['nothing recorded', undefined, []],
  ])('%s', (_case, uebernommen, indexes) => {
    expect([...handedOverSet(uebernommen, tasks)].sort()).toEqual(indexes);
  });

  it.each([
    ['a list', [2, 0, 'x'], [0, 2]],
    ['indizes', { indizes: [1] }, [1]],
    ['nothing', null, []],
  ])('entered dates from %s', (_case, kalender, indexes) => {
    expect([...enteredSet(kalender)].sort()).toEqual(indexes);
  });
});

describe('upload size and format', () => {
  it('takes exactly 32 MB and refuses one byte more', () => {
    expect(MAX_AUDIO_BYTES).toBe(33_554_432);
    expect(fitsUpload(33_554_432)).toBe(true);
    expect(fitsUpload(33_554_433)).toBe(false);
  });

  it('records MP4 where possible, else WebM, and names the file after it', () => {
    expect(recordingMime((m) => m === 'audio/mp4')).toBe('audio/mp4');
    expect(recordingMime(() => false)).toBe('audio/webm');
    expect(audioFileName('audio/mp4')).toBe('besprechung.m4a');
    expect(audioFileName('audio/webm;codecs=opus')).toBe('besprechung.webm');
  });
});
