// How a message of a thread is shown: which kind of bubble it gets, whether
// it is one's own and how far it was read, the day separators between
// messages, and the small texts on attachments, polls and imports.
import type { ChatMessageRecord, ConversationRecord } from './api';
import { chatTime, clock, dayLabel, isWhatsApp, longDate } from './conversations';
import { CHAT_TEXTS as T, IMPORT_STATUS, POLL_TEXTS } from './view-texts';

export type MessageKind = 'system' | 'deleted' | 'picture' | 'audio' | 'vcard' | 'calendar' | 'poll' | 'file' | 'text';

const POLL_MARK = '📊 ';

export function messageKind(m: ChatMessageRecord, conversation: Pick<ConversationRecord, 'context'>): MessageKind {
  if (m.typ === 'system') return 'system';
  if (m.geloescht_am) return 'deleted';
  if (m.typ === 'bild') return 'picture';
  if (m.typ === 'audio') return 'audio';
  if (m.datei_path) {
    const mime = (m.datei_mime ?? '').toLowerCase();
    if (mime.startsWith('text/vcard')) return 'vcard';
    if (mime.startsWith('text/calendar')) return 'calendar';
    return 'file';
  }
  // Only WhatsApp sends polls; elsewhere the mark is just what someone typed.
  if (isWhatsApp(conversation) && (m.inhalt ?? '').startsWith(POLL_MARK)) return 'poll';
  return 'text';
}

/** Whether the text follows the bubble's content. */
export const showsText = (kind: MessageKind) => kind !== 'deleted' && kind !== 'calendar' && kind !== 'poll' && kind !== 'system';

export const isOwn = (m: Pick<ChatMessageRecord, 'sender_typ' | 'sender_id'>, me: number | string | null | undefined) =>
  m.sender_typ === 'user' && me !== null && me !== undefined && String(m.sender_id) === String(me);

export interface Ticks {
  text: '✓✓' | '✓';
  read: boolean;
}

export function ticks(m: Pick<ChatMessageRecord, 'read_status'>): Ticks {
  if (m.read_status === 'read') return { text: '✓✓', read: true };
  if (m.read_status === 'partial') return { text: '✓✓', read: false };
  return { text: '✓', read: false };
}

/** The picture's small version: "_thumb" before the extension. */
export function thumbPath(path: string): string {
  const slash = path.lastIndexOf('/');
  const dot = path.lastIndexOf('.');
  return dot > slash + 1 ? `${path.slice(0, dot)}_thumb${path.slice(dot)}` : `${path}_thumb`;
}

export const fileSize = (bytes: number | null | undefined) => `${Math.round((bytes ?? 0) / 1024)} kB`;

export const senderName = (first?: string | null, last?: string | null) => [first, last].filter((s) => s?.trim()).join(' ').trim();

/** Senders' names in groups take one of six colours. */
export const senderColour = (senderId: number | string | null | undefined) => (((Number(senderId) || 0) % 6) + 6) % 6;

export type ThreadItem = { day: string; key: string } | { message: ChatMessageRecord; key: string };

/** The messages with a separator before the first of each day. */
export function withDaySeparators(messages: readonly ChatMessageRecord[], now: Date): ThreadItem[] {
  const items: ThreadItem[] = [];
  let last = '';
  for (const m of messages) {
    const d = chatTime(m.gesendet_am);
    const day = d ? dayLabel(d, now) : '';
    if (day && day !== last) items.push({ day, key: `d${m.id}` });
    if (day) last = day;
    items.push({ message: m, key: `m${m.id}` });
  }
  return items;
}

export interface LinkPart {
  text: string;
  href?: string;
}

const URL_RE = /\bhttps?:\/\/[^\s<>"]+|\bwww\.[^\s<>"]+/gi;

/** The text cut into plain parts and web addresses. */
export function linkParts(text: string): LinkPart[] {
  const parts: LinkPart[] = [];
  let at = 0;
  for (const match of text.matchAll(URL_RE)) {
    // A sentence's closing punctuation is not part of the address.
    const url = match[0].replace(/[.,;:!?)\]]+$/, '');
    const start = match.index;
    if (start > at) parts.push({ text: text.slice(at, start) });
    parts.push({ text: url, href: url.toLowerCase().startsWith('www.') ? `https://${url}` : url });
    at = start + url.length;
  }
  if (at < text.length) parts.push({ text: text.slice(at) });
  return parts;
}

export interface ChatPoll {
  question?: string;
  options?: { text: string; count: number; voters?: string[] | null }[];
  teilnehmer?: number;
  multi?: boolean;
}

export function pollFoot(poll: ChatPoll): string {
  const n = poll.teilnehmer ?? 0;
  const head = n > 0 ? POLL_TEXTS.voted(n) : POLL_TEXTS.noVotes;
  return head + (poll.multi ? POLL_TEXTS.multi : '') + POLL_TEXTS.voteInWhatsApp;
}

/** Each option's bar, relative to the largest count (0–100). */
export function pollBars(poll: ChatPoll): number[] {
  const counts = (poll.options ?? []).map((o) => o.count || 0);
  const max = Math.max(0, ...counts);
  return counts.map((c) => (max > 0 ? Math.round((c / max) * 100) : 0));
}

export interface ChatEventInfo {
  title?: string;
  start?: string;
  end?: string;
  location?: string;
  description?: string;
  url?: string;
}

/** "🕐 Montag, 14.12.2026 · 09:00–10:30" */
export function eventWhen(event: Pick<ChatEventInfo, 'start' | 'end'>): string {
  const start = chatTime(event.start);
  if (!start) return '';
  const end = chatTime(event.end);
  const until = end && end.getTime() !== start.getTime() ? `–${clock(end)}` : '';
  return `🕐 ${longDate(start)} · ${clock(start)}${until}`;
}

export interface VcardImportResult {
  name?: string;
  phone?: string;
  detail?: string;
  status?: string;
  existing_name?: string;
  added?: string[];
}

/** One line of the "Kontakte übernommen" dialog: name, detail and what happened. */
export function importResultLine(r: VcardImportResult): { name: string; detail: string; status: string } {
  let status = IMPORT_STATUS[r.status ?? ''] ?? r.status ?? '';
  if (r.existing_name && r.existing_name !== r.name) status += ` — bei „${r.existing_name}"`;
  if (r.status === 'ergaenzt' && r.added?.length) status += ` (neu: ${r.added.join(', ')})`;
  return { name: r.name ?? '', detail: r.detail || r.phone || '', status };
}

/** The quoted message of the reply bar: sender and text, else the file name, else "Anhang". */
export function replyQuote(m: ChatMessageRecord): { name: string; text: string } {
  return { name: senderName(m.sender_firstname, m.sender_lastname) || T.unknown, text: m.inhalt || m.datei_name || T.attachment };
}
