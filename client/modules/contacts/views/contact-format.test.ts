import { describe, expect, it } from 'vitest';
import type { InteractionRecord } from '../../history';
import { callDuration, callKind, callTime, dossierView, jobTitle, offersAiNote, photoSrc, websiteHref } from './contact-format';

describe('calls', () => {
  it.each<[InteractionRecord, string]>([
    [{ id: 1, direction: 'out', missed: true }, 'out'],
    [{ id: 1, direction: 'in', missed: true }, 'missed'],
    [{ id: 1, direction: 'in', disposition: 'open', ended_at: null }, 'missed'],
    [{ id: 1, direction: 'in', disposition: 'open', ended_at: '2026-05-04 08:01:00' }, 'in'],
    [{ id: 1, direction: 'in', disposition: 'answered' }, 'in'],
  ])('%j is %s', (call, kind) => {
    expect(callKind(call)).toBe(kind);
  });

  it.each<[Partial<InteractionRecord>, string]>([
    [{ duration_sec: 0 }, '0:00'],
    [{ duration_sec: 75 }, '1:15'],
    [{ duration_sec: 3600 }, '60:00'],
    [{ started_at: '2026-05-04 08:00:00', ended_at: '2026-05-04 08:02:05' }, '2:05'],
    [{ duration_sec: null, started_at: '2026-05-04 08:00:00' }, '—'],
    [{ started_at: '2026-05-04 08:02:00', ended_at: '2026-05-04 08:00:00' }, '—'],
  ])('duration of %j is %s', (call, text) => {
    expect(callDuration({ id: 1, ...call })).toBe(text);
  });

  it('times are Berlin time with a comma', () => {
    expect(callTime('2026-05-04 08:00:00')).toBe('04.05.26, 10:00');
    expect(callTime('2026-01-04T08:00:00Z')).toBe('04.01.26, 09:00');
    expect(callTime(null)).toBe('');
  });

  it.each<[Partial<InteractionRecord>, boolean]>([
    [{ recording_path: 'a.wav' }, true],
    [{ transcript: 'Hallo' }, true],
    [{ recording_path: 'a.wav', summary: 'schon da' }, false],
    [{}, false],
  ])('AI note for %j: %s', (call, yes) => {
    expect(offersAiNote({ id: 1, ...call })).toBe(yes);
  });
});

describe('addresses', () => {
  it.each([
    ['acme.de', 'https://acme.de'],
    [' http://acme.de ', 'http://acme.de'],
    ['HTTPS://acme.de', 'HTTPS://acme.de'],
  ])('website %s links to %s', (w, href) => {
    expect(websiteHref(w)).toBe(href);
  });

  it.each([
    ['/api/contacts/5/photo', 4, '/api/contacts/5/photo?v=4'],
    ['/p?size=2', 4, '/p?size=2&v=4'],
    [undefined, 4, null],
  ])('photo %s at revision %s is %s', (url, rev, src) => {
    expect(photoSrc(url, rev)).toBe(src);
  });
});

describe('dossier', () => {
  it.each([
    [null, { kind: 'none' }],
    [{ sources: {} }, { kind: 'none' }],
    [{ sources: { brenna: { available: false, reason: 'nicht verbunden' } } }, { kind: 'unavailable', text: 'brenna ist für diese Firma nicht eingerichtet.', retry: false }],
    [
      { sources: { brenna: { available: false, reason: 'nicht erreichbar', checked_at: '2026-05-04 08:07:00' } } },
      { kind: 'unavailable', text: 'brenna war um 10:07 nicht erreichbar.', retry: true },
    ],
    [{ sources: { brenna: { available: false, reason: 'nicht erreichbar' } } }, { kind: 'unavailable', text: 'brenna war nicht erreichbar.', retry: true }],
    [{ sources: { brenna: { available: false, reason: 'x', detail: 'Schlüssel abgelaufen' } } }, { kind: 'unavailable', text: 'Schlüssel abgelaufen', retry: false }],
    [{ sources: { brenna: { available: false } } }, { kind: 'unavailable', text: 'brenna ist nicht verfügbar.', retry: false }],
  ])('%j', (d, view) => {
    expect(dossierView(d)).toEqual(view);
  });

  it('reads the summary and lists beside the source, else inside it', () => {
    const jobs = [{ id: 1, titel: 'Dach' }];
    expect(dossierView({ sources: { brenna: { available: true } }, zusammenfassung: { auftraege_gesamt: 4, aufgaben_offen: 2 }, auftraege: jobs })).toEqual({
      kind: 'data',
      total: 4,
      openTasks: 2,
      jobs,
      documents: [],
    });
    expect(dossierView({ sources: { brenna: { available: true, zusammenfassung: { auftraege_gesamt: 1 }, dokumente: [{ id: 2 }] } } })).toMatchObject({
      total: 1,
      documents: [{ id: 2 }],
    });
  });

  it.each([
    [{ id: 3, titel: 'Dach', auftrag_nr: 'A-1' }, 'Dach'],
    [{ id: 3, auftrag_nr: 'A-1' }, 'A-1'],
    [{ id: 3 }, 'Auftrag #3'],
  ])('job %j is titled %s', (job, title) => {
    expect(jobTitle(job)).toBe(title);
  });
});
