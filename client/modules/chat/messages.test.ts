import { describe, expect, it } from 'vitest';
import type { ChatMessageRecord } from './api';
import {
  eventWhen,
  fileSize,
  importResultLine,
  isOwn,
  linkParts,
  messageKind,
  pollBars,
  pollFoot,
  replyQuote,
  thumbPath,
  ticks,
  withDaySeparators,
} from './messages';

const NOW = new Date(2026, 11, 17, 12, 0, 0);
const msg = (m: Partial<ChatMessageRecord>): ChatMessageRecord => ({ id: 1, typ: 'text', ...m });
const WA = { context: { wa_web_account_id: 2 } };
const PLAIN = { context: null };

describe('message kinds', () => {
  it.each<[string, Partial<ChatMessageRecord>, object, string]>([
    ['system note', { typ: 'system', inhalt: 'Anna ist beigetreten' }, PLAIN, 'system'],
    ['deleted picture', { typ: 'bild', geloescht_am: '2026-12-17 10:00:00', datei_path: 'a.jpg' }, PLAIN, 'deleted'],
    ['picture', { typ: 'bild', datei_path: 'a.jpg' }, PLAIN, 'picture'],
    ['audio', { typ: 'audio', datei_path: 'a.ogg' }, PLAIN, 'audio'],
    ['contact card', { typ: 'datei', datei_path: 'a.vcf', datei_mime: 'text/vcard; charset=utf-8' }, WA, 'vcard'],
    ['calendar file', { typ: 'datei', datei_path: 'a.ics', datei_mime: 'text/calendar' }, WA, 'calendar'],
    ['other file', { typ: 'datei', datei_path: 'a.pdf', datei_mime: 'application/pdf' }, PLAIN, 'file'],
    ['WhatsApp poll', { inhalt: '📊 Wann treffen wir uns?' }, WA, 'poll'],
    ['poll mark outside WhatsApp stays text', { inhalt: '📊 Wann treffen wir uns?' }, PLAIN, 'text'],
    ['chart emoji without blank stays text', { inhalt: '📊Umsatz' }, WA, 'text'],
  ])('%s', (_, m, conversation, kind) => {
    expect(messageKind(msg(m), conversation)).toBe(kind);
  });

  it.each<[Partial<ChatMessageRecord>, number | null, boolean]>([
    [{ sender_typ: 'user', sender_id: 7 }, 7, true],
    [{ sender_typ: 'user', sender_id: '7' }, 7, true],
    [{ sender_typ: 'enduser', sender_id: 7 }, 7, false],
    [{ sender_typ: 'user', sender_id: 8 }, 7, false],
    [{ sender_typ: 'user', sender_id: null }, null, false],
  ])('%j own for identity %s: %s', (m, me, own) => {
    expect(isOwn(msg(m), me)).toBe(own);
  });

  it.each([
    ['read', '✓✓', true],
    ['partial', '✓✓', false],
    ['sent', '✓', false],
    [null, '✓', false],
  ])('ticks for %s', (status, text, read) => {
    expect(ticks({ read_status: status })).toEqual({ text, read });
  });
});

describe('attachments', () => {
  it.each([
    ['uploads/2026/bild.jpg', 'uploads/2026/bild_thumb.jpg'],
    ['uploads/a.b/bild.final.png', 'uploads/a.b/bild.final_thumb.png'],
    ['uploads/a.b/bild', 'uploads/a.b/bild_thumb'],
  ])('thumbnail of %s', (path, thumb) => {
    expect(thumbPath(path)).toBe(thumb);
  });

  it.each([
    [0, '0 kB'],
    [511, '0 kB'],
    [1536, '2 kB'],
    [2_400_000, '2344 kB'],
  ])('%d bytes', (bytes, text) => {
    expect(fileSize(bytes)).toBe(text);
  });

  it('the reply bar quotes the text, else the file name, else "Anhang"', () => {
    expect(replyQuote(msg({ sender_firstname: 'Ben', inhalt: 'Hallo' }))).toEqual({ name: 'Ben', text: 'Hallo' });
    expect(replyQuote(msg({ datei_name: 'plan.pdf' }))).toEqual({ name: 'Unbekannt', text: 'plan.pdf' });
    expect(replyQuote(msg({}))).toEqual({ name: 'Unbekannt', text: 'Anhang' });
  });
});

describe('day separators', () => {
  it('one before the first message of each day, none for a message without a time', () => {
    const items = withDaySeparators(
      [
        msg({ id: 1, gesendet_am: '2026-12-14 09:00:00' }),
        msg({ id: 2, gesendet_am: '2026-12-16 09:00:00' }),
        msg({ id: 3, gesendet_am: '2026-12-16 23:00:00' }),
        msg({ id: 4, gesendet_am: null }),
        msg({ id: 5, gesendet_am: '2026-12-17 00:01:00' }),
      ],
      NOW,
    );
    expect(items.map((i) => ('day' in i ? i.day : i.message.id))).toEqual(['Montag, 14.12.2026', 1, 'Gestern', 2, 3, 4, 'Heute', 5]);
  });
});

describe('links', () => {
  it('cuts web addresses out of the text, without the closing punctuation', () => {
    expect(linkParts('Siehe https://example.org/a?b=1, und www.test.de.')).toEqual([
      { text: 'Siehe ' },
      { text: 'https://example.org/a?b=1', href: 'https://example.org/a?b=1' },
      { text: ', und ' },
      { text: 'www.test.de', href: 'https://www.test.de' },
      { text: '.' },
    ]);
    expect(linkParts('ohne Link')).toEqual([{ text: 'ohne Link' }]);
  });
});

describe('polls, events and imports', () => {
  it.each([
    [{ teilnehmer: 0 }, 'Noch keine Stimme · Abstimmen in WhatsApp'],
    [{ teilnehmer: 1 }, '1 Person hat abgestimmt · Abstimmen in WhatsApp'],
    [{ teilnehmer: 3, multi: true }, '3 Personen haben abgestimmt · Mehrfachauswahl · Abstimmen in WhatsApp'],
  ])('poll foot %j', (poll, foot) => {
    expect(pollFoot(poll)).toBe(foot);
  });

  it('bars are relative to the largest count', () => {
    expect(pollBars({ options: [{ text: 'a', count: 1 }, { text: 'b', count: 4 }, { text: 'c', count: 0 }] })).toEqual([25, 100, 0]);
    expect(pollBars({ options: [{ text: 'a', count: 0 }] })).toEqual([0]);
  });

  it.each([
    [{ start: '2026-12-14 09:00:00', end: '2026-12-14 10:30:00' }, '🕐 Montag, 14.12.2026 · 09:00–10:30'],
    [{ start: '2026-12-14 09:00:00', end: '2026-12-14 09:00:00' }, '🕐 Montag, 14.12.2026 · 09:00'],
    [{ start: '2026-12-14T09:00:00' }, '🕐 Montag, 14.12.2026 · 09:00'],
  ])('event time %j', (event, text) => {
    expect(eventWhen(event)).toBe(text);
  });

  it.each([
    [{ name: 'Anna Roth', phone: '+49301', status: 'neu' }, { name: 'Anna Roth', detail: '+49301', status: 'Neu angelegt' }],
    [
      { name: 'Anna', detail: 'Holz KG', status: 'ergaenzt', existing_name: 'Anna Roth', added: ['+49301', 'anna@holz.de'] },
      { name: 'Anna', detail: 'Holz KG', status: 'Ergänzt — bei „Anna Roth" (neu: +49301, anna@holz.de)' },
    ],
    [{ name: 'Anna Roth', status: 'unveraendert', existing_name: 'Anna Roth' }, { name: 'Anna Roth', detail: '', status: 'Bereits vorhanden' }],
  ])('import result %j', (r, line) => {
    expect(importResultLine(r)).toEqual(line);
  });
});
