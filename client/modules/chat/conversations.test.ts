import { describe, expect, it } from 'vitest';
import type { ConversationRecord } from './api';
import { chatTime, conversationAvatar, conversationPreview, conversationTitle, headSubLine, isOnline, listTime, matchesSearch } from './conversations';

// Thursday, 17 December 2026, noon local time.
const NOW = new Date(2026, 11, 17, 12, 0, 0);
const conv = (c: Partial<ConversationRecord>): ConversationRecord => ({ id: 1, typ: 'direkt', ...c });

describe('conversation titles and avatars', () => {
  it.each<[string, Partial<ConversationRecord>, string, string]>([
    ['partner name', { partner: { firstname: 'Anna', lastname: 'Roth' } }, 'Anna Roth', 'AR'],
    ['first name only', { partner: { firstname: 'anna', lastname: '' } }, 'anna', 'A'],
    ['company without a name', { partner: { firstname: ' ', firma: 'Holz & Co KG' } }, 'Holz & Co KG', 'H&'],
    ['nobody', { partner: null }, 'Unbekannt', 'U'],
    ['group with emoji', { typ: 'gruppe', name: 'Lager', icon_emoji: '📦' }, '📦 Lager', '📦'],
    ['group without emoji', { typ: 'gruppe', name: 'Lager' }, 'Lager', '👥'],
    ['unnamed group', { typ: 'gruppe' }, 'Gruppe', '👥'],
    ['unnamed channel', { typ: 'broadcast', icon_emoji: '📣' }, 'Durchsage', '📣'],
  ])('%s', (_, c, title, avatar) => {
    expect(conversationTitle(conv(c))).toBe(title);
    expect(conversationAvatar(conv(c))).toBe(avatar);
  });

  it('search is local and case-insensitive on the title', () => {
    const c = conv({ partner: { firstname: 'Anna', lastname: 'Roth' } });
    expect(matchesSearch(c, ' rOT')).toBe(true);
    expect(matchesSearch(c, 'ben')).toBe(false);
  });
});

describe('previews', () => {
  it.each<[Partial<ConversationRecord>, { draft?: string; text: string }]>([
    [{ draft: 'Bis gleich', letzte_msg_typ: 'bild', letzte_nachricht: 'x' }, { draft: 'Bis gleich', text: '' }],
    [{ letzte_msg_typ: 'bild', letzte_nachricht: 'foto.jpg' }, { text: '📷 Bild' }],
    [{ letzte_msg_typ: 'audio' }, { text: '🎤 Sprachnachricht' }],
    [{ letzte_msg_typ: 'datei' }, { text: '📎 Datei' }],
    [{ letzte_msg_typ: 'text', letzte_nachricht: 'Hallo' }, { text: 'Hallo' }],
    // A deleted last message comes with its own type and text, whatever it was before.
    [{ letzte_msg_typ: 'geloescht', letzte_nachricht: 'Nachricht gelöscht' }, { text: 'Nachricht gelöscht' }],
    [{ letzte_msg_typ: 'text', letzte_nachricht: '' }, { text: 'Noch keine Nachrichten' }],
    [{}, { text: 'Noch keine Nachrichten' }],
  ])('%j', (c, preview) => {
    expect(conversationPreview(conv(c))).toEqual(preview);
  });
});

describe('times', () => {
  it.each([
    ['2026-12-17 09:05:00', '09:05'],
    ['2026-12-17 00:00:00', '00:00'],
    ['2026-12-16 23:59:59', 'Gestern'],
    ['2026-12-15 10:00:00', 'Di'],
    ['2026-12-12 10:00:00', 'Sa'],
    ['2026-12-11 10:00:00', '11.12.26'],
    ['2025-12-17 10:00:00', '17.12.25'],
    ['', ''],
    ['kaputt', ''],
  ])('%s → %s', (text, shown) => {
    expect(listTime(text, NOW)).toBe(shown);
  });

  it('reads the service time as local time, not UTC', () => {
    expect(chatTime('2026-12-17 09:05:30')?.getTime()).toBe(new Date(2026, 11, 17, 9, 5, 30).getTime());
  });

  it.each([
    ['2026-12-17 11:55:01', true],
    ['2026-12-17 11:55:00', false],
    [null, false],
  ])('last seen %s is online: %s', (seen, online) => {
    expect(isOnline({ last_seen: seen }, NOW)).toBe(online);
  });
});

describe('thread head sub line', () => {
  it.each<[string, Partial<ConversationRecord>, string]>([
    ['group', { typ: 'gruppe' }, '4 Mitglieder'],
    ['channel', { typ: 'broadcast' }, '4 Mitglieder'],
    ['WhatsApp', { context: { wa_web_account_id: 3 }, partner: { last_seen: '2026-12-17 11:59:00' } }, 'Antwort geht an WhatsApp'],
    ['online', { partner: { last_seen: '2026-12-17 11:59:00' } }, 'online'],
    ['seen earlier', { partner: { last_seen: '2026-12-16 08:00:00' } }, 'zuletzt Gestern'],
    ['customer', { partner: { user_typ: 'enduser', firma: 'Holz KG' } }, 'Holz KG'],
    ['customer without company', { partner: { user_typ: 'enduser' } }, 'Kunde'],
  ])('%s', (_, c, line) => {
    expect(headSubLine(conv(c), 4, NOW)).toBe(line);
  });
});
