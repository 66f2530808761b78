// What a row of the conversation list says: the title, the avatar, the
// preview (or the draft), the time of the last message and whether the
// partner is online. Chat times come without a zone and are read as local
// time, as the chat service writes them.
import type { ChatPartner, ConversationRecord } from './api';
import { CHAT_TEXTS as T } from './view-texts';

/** "YYYY-MM-DD HH:MM:SS" as local time; null when it is no time. */
export function chatTime(text: string | null | undefined): Date | null {
  if (!text) return null;
  const d = new Date(text.trim().replace(' ', 'T'));
  return Number.isNaN(d.getTime()) ? null : d;
}

const ONLINE_MS = 300_000;

export function isOnline(partner: Pick<ChatPartner, 'last_seen'> | null | undefined, now: Date): boolean {
  const seen = chatTime(partner?.last_seen);
  return !!seen && now.getTime() - seen.getTime() < ONLINE_MS;
}

export const isWhatsApp = (c: Pick<ConversationRecord, 'context'>) => !!c.context?.wa_web_account_id;

export function conversationTitle(c: Pick<ConversationRecord, 'typ' | 'name' | 'icon_emoji' | 'partner'>): string {
  if (c.typ === 'direkt') {
    const p = c.partner;
    const name = [p?.firstname, p?.lastname].filter((s) => s?.trim()).join(' ').trim();
    return name || p?.firma?.trim() || T.unknown;
  }
  if (c.name?.trim()) return c.icon_emoji ? `${c.icon_emoji} ${c.name}` : c.name;
  return c.typ === 'broadcast' ? T.broadcast : T.group;
}

/** Direct chats show the initials of the title; groups and channels their emoji. */
export function conversationAvatar(c: Pick<ConversationRecord, 'typ' | 'name' | 'icon_emoji' | 'partner'>): string {
  if (c.typ !== 'direkt') return c.icon_emoji || '👥';
  return initials(conversationTitle(c));
}

export function initials(title: string): string {
  const letters = title
    .split(/\s+/)
    .filter(Boolean)
    .slice(0, 2)
    .map((w) => [...w][0]!.toUpperCase())
    .join('');
  return letters || '?';
}

export interface Preview {
  /** The saved draft, shown after "Entwurf: " in place of the last message. */
  draft?: string;
  text: string;
}

export function conversationPreview(c: Pick<ConversationRecord, 'draft' | 'letzte_msg_typ' | 'letzte_nachricht'>): Preview {
  if (c.draft) return { draft: c.draft, text: '' };
  switch (c.letzte_msg_typ) {
    case 'bild':
      return { text: T.picture };
    case 'audio':
      return { text: T.voice };
    case 'datei':
      return { text: T.file };
  }
  return { text: c.letzte_nachricht || T.noMessages };
}

const sameDay = (a: Date, b: Date) => a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();
const dayBefore = (d: Date) => new Date(d.getFullYear(), d.getMonth(), d.getDate() - 1);
const startOfDay = (d: Date) => new Date(d.getFullYear(), d.getMonth(), d.getDate());
const pad = (n: number) => String(n).padStart(2, '0');

export const clock = (d: Date) => `${pad(d.getHours())}:${pad(d.getMinutes())}`;

const SHORT_WEEKDAY = new Intl.DateTimeFormat('de-DE', { weekday: 'short' });
const LONG_WEEKDAY = new Intl.DateTimeFormat('de-DE', { weekday: 'long' });

/** The list's time: today the clock, yesterday "Gestern", this week the weekday, else the date. */
export function listTime(text: string | null | undefined, now: Date): string {
  const d = chatTime(text);
  if (!d) return '';
  if (sameDay(d, now)) return clock(d);
  if (sameDay(d, dayBefore(now))) return T.yesterday;
  const days = (startOfDay(now).getTime() - startOfDay(d).getTime()) / 86_400_000;
  if (days > 0 && days < 6) return SHORT_WEEKDAY.format(d);
  return `${pad(d.getDate())}.${pad(d.getMonth() + 1)}.${String(d.getFullYear()).slice(-2)}`;
}

/** "Montag, 14.12.2026" */
export const longDate = (d: Date) => `${LONG_WEEKDAY.format(d)}, ${pad(d.getDate())}.${pad(d.getMonth() + 1)}.${d.getFullYear()}`;

/** The separator above the first message of each day. */
export function dayLabel(d: Date, now: Date): string {
  if (sameDay(d, now)) return T.today;
  if (sameDay(d, dayBefore(now))) return T.yesterday;
  return longDate(d);
}

/** Local search on the title. */
export const matchesSearch = (c: ConversationRecord, search: string) =>
  conversationTitle(c).toLowerCase().includes(search.trim().toLowerCase());

/** The thread head's sub line. */
export function headSubLine(c: ConversationRecord, members: number, now: Date): string {
  if (c.typ !== 'direkt') return T.members(members);
  if (isWhatsApp(c)) return T.replyGoesToWhatsApp;
  if (isOnline(c.partner, now)) return T.online;
  const seen = listTime(c.partner?.last_seen, now);
  if (seen) return T.lastSeen(seen);
  if (c.partner?.user_typ === 'enduser') return c.partner.firma?.trim() || T.customer;
  return '';
}
