/**
 * The company chat: conversations between colleagues and with customers,
 * reached through one remote-procedure endpoint (`POST /api/chat/rpc`,
 * { action, params } → { success, data }).
 *
 * Every conversation belongs to one company and is only ever looked up with
 * the caller's company and membership: an id of another company's
 * conversation answers exactly like one that does not exist. Live events
 * ("chat.message", "chat.read", "chat.reaction") go to the colleagues who are
 * members of the conversation, nobody else.
 */
import type { FastifyInstance, FastifyRequest } from 'fastify';
import { HttpError, type Context } from './context.ts';
import { eventOfCalendar, importCards, NOT_A_CARD } from './chat-cards.ts';
import { chatFileRoutes } from './chat-files.ts';
import { openWhatsApp, pollOf, seedWhatsApp } from './chat-whatsapp.ts';
import type { ContactStore } from './contacts.ts';
import type { Db } from './db.ts';

export const MODULE_OFF = 'Das Modul „Chat“ ist für diese Firma nicht freigeschaltet.';
export const CONVERSATION_NOT_FOUND = 'Unterhaltung nicht gefunden.';
export const MESSAGE_NOT_FOUND = 'Nachricht nicht gefunden.';
export const PARTNER_NOT_FOUND = 'Diesen Kontakt gibt es in der Firma nicht.';
export const UNKNOWN_ACTION = 'Unbekannte Aktion.';
export const TEXT_EMPTY = 'Die Nachricht ist leer.';
export const TEXT_TOO_LONG = 'Die Nachricht ist zu lang (höchstens 10 000 Zeichen).';
export const BROADCAST_ADMINS_ONLY = 'Durchsage — nur Absender können schreiben.';
export const DELETE_OWN_ONLY = 'Nur eigene Nachrichten können gelöscht werden.';
export const BAD_DURATION = 'Unbekannte Dauer (erlaubt: 1h, 8h, 1w, immer oder leer).';
export const BAD_EMOJI = 'Ungültige Reaktion.';
export const BAD_PARAMS = 'Ungültige Parameter.';
export const UPLOAD_NOT_FOUND = 'Hochgeladene Datei nicht gefunden.';
/** The list's preview of a conversation whose last message was deleted, as the thread shows that message. */
export const DELETED_PREVIEW = 'Nachricht gelöscht';

export const PAGE_SIZE = 50;
const TEXT_MAX = 10_000;
const DRAFT_MAX = 10_000;
/** "immer": a mute with no end. */
const FOREVER = '9999-12-31 23:59:59';
const MUTE_MS: Record<string, number> = { '1h': 3_600_000, '8h': 8 * 3_600_000, '1w': 7 * 24 * 3_600_000 };

/**
 * Chat times are wall-clock text without a zone ("YYYY-MM-DD HH:MM:SS"),
 * which the chat's clients read as local time: written in the service's own
 * time zone so both sides agree on one machine.
 */
export function chatTime(ms: number): string {
  const d = new Date(ms);
  const p = (n: number) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${p(d.getMonth() + 1)}-${p(d.getDate())} ${p(d.getHours())}:${p(d.getMinutes())}:${p(d.getSeconds())}`;
}

interface Me {
  tenantId: number;
  userId: number;
}

interface ConversationRow {
  id: number;
  typ: 'direkt' | 'gruppe' | 'broadcast';
  name: string | null;
  icon_emoji: string | null;
  wa_account_id: number | null;
  wa_peer_e164: string | null;
  rolle: string;
  last_read_id: number;
  stumm_bis: string | null;
  draft: string | null;
}

interface MessageRow {
  id: number;
  conversation_id: number;
  typ: string;
  inhalt: string | null;
  sender_typ: string;
  sender_id: number | null;
  gesendet_am: string;
  geloescht_am: string | null;
  reply_to_id: number | null;
  datei_path: string | null;
  datei_name: string | null;
  datei_mime: string | null;
  datei_size: number | null;
}

interface Person {
  firstname: string;
  lastname: string;
  firma: string | null;
  user_typ: 'user' | 'enduser';
  last_seen: string | null;
}

/** "Anna Albers" → first name "Anna", last name "Albers"; the last word is the last name. */
function splitName(name: string): { firstname: string; lastname: string } {
  const words = name.trim().split(/\s+/).filter(Boolean);
  if (words.length <= 1) return { firstname: words[0] ?? '', lastname: '' };
  return { firstname: words.slice(0, -1).join(' '), lastname: words[words.length - 1]! };
}

function int(value: unknown): number | null {
  if (typeof value === 'number' && Number.isSafeInteger(value)) return value;
  if (typeof value === 'string' && /^\d{1,15}$/.test(value)) return Number(value);
  return null;
}

function requiredId(params: Record<string, unknown>, key: string): number {
  const n = int(params[key]);
  if (n === null || n <= 0) throw new HttpError(400, BAD_PARAMS, 'bad_params');
  return n;
}

export function chatEnabled(db: Db, tenantId: number): boolean {
  return !!db.prepare("SELECT 1 FROM tenant_modules WHERE tenant_id = ? AND module = 'chat'").get(tenantId);
}

/** The chat's store: every query is scoped to the caller's company and membership. */
export class ChatStore {
  constructor(
    readonly db: Db,
    readonly ctx: Pick<Context, 'live' | 'now'>,
    readonly contacts: ContactStore,
  ) {}

  /** The text of a message's attached file when it is of this type; null for another or none. */
  #attachedText(me: Me, messageId: number, mime: string): string | null {
    const m = this.message(me, messageId);
    if (!m.datei_path || !m.datei_mime?.startsWith(mime)) return null;
    const file = this.db.prepare('SELECT bytes FROM chat_files WHERE tenant_id = ? AND path = ?').get(me.tenantId, m.datei_path) as { bytes: Buffer } | undefined;
    return file ? file.bytes.toString('utf8') : null;
  }

  importVcard(me: Me, messageId: number) {
    const text = this.#attachedText(me, messageId, 'text/vcard');
    if (text === null) throw new HttpError(400, NOT_A_CARD, 'not_a_card');
    return { results: importCards(this.contacts, me.tenantId, text) };
  }

  calendarEvent(me: Me, messageId: number) {
    const text = this.#attachedText(me, messageId, 'text/calendar');
    return text === null ? null : eventOfCalendar(text);
  }

  /** A colleague's or customer's name card, or null when they are not of this company. */
  person(tenantId: number, typ: string, id: number | null): Person | null {
    if (id === null) return null;
    if (typ === 'user') {
      const u = this.db.prepare('SELECT name, presence FROM users WHERE id = ? AND tenant_id = ?').get(id, tenantId) as
        | { name: string; presence: string }
        | undefined;
      if (!u) return null;
      // The stand-in knows whether a colleague is connected, not when they
      // left: connected counts as seen now.
      return { ...splitName(u.name), firma: null, user_typ: 'user', last_seen: u.presence !== 'offline' ? chatTime(this.ctx.now()) : null };
    }
    const c = this.db
      .prepare('SELECT display_name, first_name, last_name, organization_name FROM contacts WHERE id = ? AND tenant_id = ?')
      .get(id, tenantId) as { display_name: string; first_name: string | null; last_name: string | null; organization_name: string | null } | undefined;
    if (!c) return null;
    const names = c.first_name || c.last_name ? { firstname: c.first_name ?? '', lastname: c.last_name ?? '' } : splitName(c.display_name);
    return { ...names, firma: c.organization_name, user_typ: 'enduser', last_seen: null };
  }

  /** The caller's membership of a conversation of their company, or 404. */
  conversation(me: Me, id: number): ConversationRow {
    const row = this.db
      .prepare(
        `SELECT c.id, c.typ, c.name, c.icon_emoji, c.wa_account_id, c.wa_peer_e164, m.rolle, m.last_read_id, m.stumm_bis, m.draft
         FROM chat_conversations c JOIN chat_members m ON m.conversation_id = c.id AND m.member_typ = 'user' AND m.member_id = ?
         WHERE c.id = ? AND c.tenant_id = ?`,
      )
      .get(me.userId, id, me.tenantId) as ConversationRow | undefined;
    if (!row) throw new HttpError(404, CONVERSATION_NOT_FOUND, 'not_found');
    return row;
  }

  /** A message of a conversation the caller is a member of, or 404. */
  message(me: Me, id: number): MessageRow {
    const row = this.db
      .prepare(
        `SELECT msg.* FROM chat_messages msg
         JOIN chat_conversations c ON c.id = msg.conversation_id AND c.tenant_id = ?
         JOIN chat_members m ON m.conversation_id = c.id AND m.member_typ = 'user' AND m.member_id = ?
         WHERE msg.id = ?`,
      )
      .get(me.tenantId, me.userId, id) as MessageRow | undefined;
    if (!row) throw new HttpError(404, MESSAGE_NOT_FOUND, 'not_found');
    return row;
  }

  #unread(me: Me, conversationId: number, lastReadId: number): number {
    return (
      this.db
        .prepare(
          `SELECT COUNT(*) AS n FROM chat_messages WHERE conversation_id = ? AND id > ? AND geloescht_am IS NULL
             AND typ <> 'system' AND NOT (sender_typ = 'user' AND sender_id = ?)`,
        )
        .get(conversationId, lastReadId, me.userId) as { n: number }
    ).n;
  }

  #myConversations(me: Me): ConversationRow[] {
    return this.db
      .prepare(
        `SELECT c.id, c.typ, c.name, c.icon_emoji, c.wa_account_id, c.wa_peer_e164, m.rolle, m.last_read_id, m.stumm_bis, m.draft
         FROM chat_conversations c JOIN chat_members m ON m.conversation_id = c.id AND m.member_typ = 'user' AND m.member_id = ?
         WHERE c.tenant_id = ?`,
      )
      .all(me.userId, me.tenantId) as ConversationRow[];
  }

  unreadCounts(me: Me): Record<string, number> {
    const counts: Record<string, number> = {};
    for (const c of this.#myConversations(me)) counts[String(c.id)] = this.#unread(me, c.id, c.last_read_id);
    return counts;
  }

  unreadTotal(me: Me): number {
    return Object.values(this.unreadCounts(me)).reduce((a, b) => a + b, 0);
  }

  /** The other side of a direct conversation. */
  #partner(me: Me, c: ConversationRow): Person | null {
    if (c.typ !== 'direkt') return null;
    // In a WhatsApp chat colleagues share the company's side: the partner is
    // the customer on the other end, or their number.
    const other = this.db
      .prepare(
        `SELECT member_typ, member_id FROM chat_members WHERE conversation_id = ? AND NOT (member_typ = 'user' AND member_id = ?)
           AND (? = 0 OR member_typ = 'enduser')
         ORDER BY member_typ, member_id LIMIT 1`,
      )
      .get(c.id, me.userId, c.wa_account_id === null ? 0 : 1) as { member_typ: string; member_id: number } | undefined;
    const person = other ? this.person(me.tenantId, other.member_typ, other.member_id) : null;
    if (!person && c.wa_peer_e164) return { firstname: c.wa_peer_e164, lastname: '', firma: null, user_typ: 'enduser', last_seen: null };
    return person;
  }

  conversations(me: Me, filter: string) {
    const last = this.db.prepare(
      `SELECT id, typ, inhalt, geloescht_am, gesendet_am FROM chat_messages WHERE conversation_id = ? ORDER BY id DESC LIMIT 1`,
    );
    const now = chatTime(this.ctx.now());
    const list = this.#myConversations(me).map((c) => {
      const m = last.get(c.id) as { id: number; typ: string; inhalt: string | null; geloescht_am: string | null; gesendet_am: string } | undefined;
      return {
        id: c.id,
        typ: c.typ,
        name: c.name,
        icon_emoji: c.icon_emoji,
        partner: this.#partner(me, c),
        // A deleted last message is neither its text nor its picture any more:
        // its type would still preview it as "📷 Bild" and so on.
        letzte_nachricht: m ? (m.geloescht_am ? DELETED_PREVIEW : m.inhalt) : null,
        letzte_msg_typ: m ? (m.geloescht_am ? 'geloescht' : m.typ) : null,
        letzte_nachricht_am: m?.gesendet_am ?? null,
        unread_count: this.#unread(me, c.id, c.last_read_id),
        // A mute that has run out is no mute.
        stumm_bis: c.stumm_bis && c.stumm_bis > now ? c.stumm_bis : null,
        draft: c.draft || null,
        meine_rolle: c.rolle,
        context: c.wa_account_id !== null ? { wa_web_account_id: c.wa_account_id } : null,
        last_id: m?.id ?? 0,
      };
    });
    const shown = list.filter((c) =>
      filter === 'direkt' ? c.typ === 'direkt' : filter === 'gruppe' ? c.typ !== 'direkt' : filter === 'ungelesen' ? c.unread_count > 0 : true,
    );
    shown.sort((a, b) => b.last_id - a.last_id || b.id - a.id);
    return shown.map(({ last_id: _, ...c }) => c);
  }

  /** Messages as the client shows them: sender names, the quoted message, reactions, and for own messages who has read them. */
  #present(me: Me, rows: MessageRow[]) {
    const reactions = this.db.prepare('SELECT emoji, COUNT(*) AS cnt FROM chat_reactions WHERE message_id = ? GROUP BY emoji ORDER BY MIN(rowid)');
    const reply = this.db.prepare('SELECT id, inhalt, sender_typ, sender_id, geloescht_am, datei_name FROM chat_messages WHERE id = ? AND conversation_id = ?');
    const readers = this.db.prepare(
      `SELECT SUM(last_read_id >= ?) AS have, COUNT(*) AS total FROM chat_members
       WHERE conversation_id = ? AND member_typ = 'user' AND member_id <> ?`,
    );
    const names = new Map<string, Person | null>();
    const nameOf = (typ: string, id: number | null) => {
      const key = `${typ}:${id}`;
      if (!names.has(key)) names.set(key, this.person(me.tenantId, typ, id));
      return names.get(key) ?? null;
    };
    return rows.map((m) => {
      const sender = nameOf(m.sender_typ, m.sender_id);
      const quoted = m.reply_to_id !== null ? (reply.get(m.reply_to_id, m.conversation_id) as (MessageRow & { id: number }) | undefined) : undefined;
      const quotedSender = quoted ? nameOf(quoted.sender_typ, quoted.sender_id) : null;
      const own = m.sender_typ === 'user' && m.sender_id === me.userId;
      let read_status: string | null = null;
      if (own) {
        const r = readers.get(m.id, m.conversation_id, me.userId) as { have: number | null; total: number };
        const have = r.have ?? 0;
        read_status = r.total > 0 && have === r.total ? 'read' : have > 0 ? 'partial' : 'sent';
      }
      return {
        id: m.id,
        typ: m.typ,
        inhalt: m.inhalt,
        sender_id: m.sender_id,
        sender_typ: m.sender_typ,
        sender_firstname: sender?.firstname ?? null,
        sender_lastname: sender?.lastname ?? null,
        gesendet_am: m.gesendet_am,
        geloescht_am: m.geloescht_am,
        reply_to_id: m.reply_to_id,
        reply_inhalt: quoted ? (quoted.geloescht_am ? null : quoted.inhalt ?? quoted.datei_name) : null,
        reply_firstname: quotedSender?.firstname ?? null,
        reply_lastname: quotedSender?.lastname ?? null,
        datei_path: m.datei_path,
        datei_name: m.datei_name,
        datei_mime: m.datei_mime,
        datei_size: m.datei_size,
        read_status,
        reactions: reactions.all(m.id) as { emoji: string; cnt: number }[],
      };
    });
  }

  messages(me: Me, conversationId: number, beforeId: number | null) {
    const c = this.conversation(me, conversationId);
    const rows = this.db
      .prepare(`SELECT * FROM chat_messages WHERE conversation_id = ? AND id < ? ORDER BY id DESC LIMIT ${PAGE_SIZE}`)
      .all(c.id, beforeId ?? Number.MAX_SAFE_INTEGER) as MessageRow[];
    const members = (
      this.db.prepare('SELECT member_typ, member_id, rolle FROM chat_members WHERE conversation_id = ? ORDER BY member_typ DESC, member_id').all(c.id) as {
        member_typ: string;
        member_id: number;
        rolle: string;
      }[]
    ).map((m) => {
      const p = this.person(me.tenantId, m.member_typ, m.member_id);
      return { id: m.member_id, user_typ: m.member_typ, firstname: p?.firstname ?? null, lastname: p?.lastname ?? null, firma: p?.firma ?? null, rolle: m.rolle, last_seen: p?.last_seen ?? null };
    });
    return { messages: this.#present(me, rows.reverse()), members, draft: c.draft ?? '' };
  }

  poll(me: Me, conversationId: number, lastMessageId: number) {
    const c = this.conversation(me, conversationId);
    const rows = this.db.prepare('SELECT * FROM chat_messages WHERE conversation_id = ? AND id > ? ORDER BY id LIMIT 500').all(c.id, lastMessageId) as MessageRow[];
    return { new_messages: this.#present(me, rows), unread_counts: this.unreadCounts(me) };
  }

  tellMembers(conversationId: number, tenantId: number, event: { type: string } & Record<string, unknown>): void {
    const ids = this.db.prepare("SELECT member_id FROM chat_members WHERE conversation_id = ? AND member_typ = 'user'").all(conversationId) as { member_id: number }[];
    for (const { member_id } of ids) this.ctx.live.sendToUser(tenantId, member_id, event);
  }

  markRead(me: Me, conversationId: number, lastMessageId: number): void {
    const c = this.conversation(me, conversationId);
    // Never beyond what exists: a mark ahead of the newest message would
    // swallow the next ones unread.
    const newest = (this.db.prepare('SELECT MAX(id) AS n FROM chat_messages WHERE conversation_id = ?').get(c.id) as { n: number | null }).n ?? 0;
    const upTo = Math.min(lastMessageId, newest);
    if (upTo <= c.last_read_id) return;
    this.db.prepare("UPDATE chat_members SET last_read_id = ? WHERE conversation_id = ? AND member_typ = 'user' AND member_id = ?").run(upTo, c.id, me.userId);
    this.tellMembers(c.id, me.tenantId, { type: 'chat.read', conversation_id: c.id, user_id: me.userId, last_message_id: upTo });
  }

  saveDraft(me: Me, conversationId: number, text: string): void {
    const c = this.conversation(me, conversationId);
    this.db
      .prepare("UPDATE chat_members SET draft = ? WHERE conversation_id = ? AND member_typ = 'user' AND member_id = ?")
      .run(text.slice(0, DRAFT_MAX) || null, c.id, me.userId);
  }

  /** Stores a message from the caller and tells the members. */
  post(me: Me, conversationId: number, m: { typ: string; inhalt: string | null; reply_to_id?: number | null; datei?: { path: string; name: string; mime: string; size: number } }): number {
    const c = this.conversation(me, conversationId);
    if (c.typ === 'broadcast' && c.rolle !== 'admin') throw new HttpError(403, BROADCAST_ADMINS_ONLY, 'not_allowed');
    let replyTo: number | null = null;
    if (m.reply_to_id) {
      const quoted = this.db.prepare('SELECT id FROM chat_messages WHERE id = ? AND conversation_id = ?').get(m.reply_to_id, c.id);
      if (!quoted) throw new HttpError(404, MESSAGE_NOT_FOUND, 'not_found');
      replyTo = m.reply_to_id;
    }
    const id = this.db.transaction(() => {
      const newId = Number(
        this.db
          .prepare(
            `INSERT INTO chat_messages (conversation_id, typ, inhalt, sender_typ, sender_id, gesendet_am, reply_to_id, datei_path, datei_name, datei_mime, datei_size)
             VALUES (?, ?, ?, 'user', ?, ?, ?, ?, ?, ?, ?)`,
          )
          .run(c.id, m.typ, m.inhalt, me.userId, chatTime(this.ctx.now()), replyTo, m.datei?.path ?? null, m.datei?.name ?? null, m.datei?.mime ?? null, m.datei?.size ?? null)
          .lastInsertRowid,
      );
      // What one sends oneself is read, and the draft it came from is used up.
      this.db
        .prepare("UPDATE chat_members SET last_read_id = ?, draft = NULL WHERE conversation_id = ? AND member_typ = 'user' AND member_id = ?")
        .run(newId, c.id, me.userId);
      return newId;
    })();
    this.tellMembers(c.id, me.tenantId, { type: 'chat.message', conversation_id: c.id, message_id: id, sender_id: me.userId });
    return id;
  }

  send(me: Me, params: Record<string, unknown>): void {
    const conversationId = requiredId(params, 'conversation_id');
    const typ = params.typ ?? 'text';
    if (typ !== 'text') throw new HttpError(400, BAD_PARAMS, 'bad_params');
    const text = typeof params.inhalt === 'string' ? params.inhalt.trim() : '';
    if (!text) throw new HttpError(400, TEXT_EMPTY, 'empty');
    if (text.length > TEXT_MAX) throw new HttpError(400, TEXT_TOO_LONG, 'too_long');
    const replyTo = params.reply_to_id === undefined || params.reply_to_id === null ? null : requiredId(params, 'reply_to_id');
    this.post(me, conversationId, { typ: 'text', inhalt: text, reply_to_id: replyTo });
  }

  /** Sends a file the caller uploaded to this conversation, with the type and size found on upload. */
  attach(me: Me, conversationId: number, filePath: unknown): void {
    this.conversation(me, conversationId);
    const file = this.db
      .prepare(
        `SELECT f.path, f.name, f.mime, f.size FROM chat_files f
         WHERE f.tenant_id = ? AND f.conversation_id = ? AND f.uploaded_by = ? AND f.path = ?
           AND NOT EXISTS (SELECT 1 FROM chat_messages m WHERE m.conversation_id = f.conversation_id AND m.datei_path = f.path)`,
      )
      .get(me.tenantId, conversationId, me.userId, typeof filePath === 'string' ? filePath : '') as
      | { path: string; name: string; mime: string; size: number }
      | undefined;
    if (!file) throw new HttpError(404, UPLOAD_NOT_FOUND, 'not_found');
    const typ = file.mime.startsWith('image/') ? 'bild' : file.mime.startsWith('audio/') ? 'audio' : 'datei';
    this.post(me, conversationId, { typ, inhalt: null, datei: file });
  }

  /** Toggles the caller's reaction with that emoji. */
  react(me: Me, messageId: number, emoji: unknown): void {
    if (typeof emoji !== 'string' || !emoji.trim() || emoji.length > 16 || /[\u0000-\u001f<>]/.test(emoji)) throw new HttpError(400, BAD_EMOJI, 'bad_params');
    const m = this.message(me, messageId);
    if (m.geloescht_am) throw new HttpError(404, MESSAGE_NOT_FOUND, 'not_found');
    const removed = this.db.prepare('DELETE FROM chat_reactions WHERE message_id = ? AND user_id = ? AND emoji = ?').run(m.id, me.userId, emoji).changes;
    if (!removed) this.db.prepare('INSERT INTO chat_reactions (message_id, user_id, emoji) VALUES (?, ?, ?)').run(m.id, me.userId, emoji);
    this.tellMembers(m.conversation_id, me.tenantId, { type: 'chat.reaction', conversation_id: m.conversation_id, message_id: m.id });
  }

  deleteMessage(me: Me, messageId: number): void {
    const m = this.message(me, messageId);
    if (m.sender_typ !== 'user' || m.sender_id !== me.userId) throw new HttpError(403, DELETE_OWN_ONLY, 'not_allowed');
    if (m.geloescht_am) return;
    this.db
      .prepare(
        `UPDATE chat_messages SET geloescht_am = ?, inhalt = NULL, datei_path = NULL, datei_name = NULL, datei_mime = NULL, datei_size = NULL WHERE id = ?`,
      )
      .run(chatTime(this.ctx.now()), m.id);
    this.db.prepare('DELETE FROM chat_reactions WHERE message_id = ?').run(m.id);
    // The attachment goes with the message: nobody can fetch it any more.
    if (m.datei_path) this.db.prepare('DELETE FROM chat_files WHERE path = ?').run(m.datei_path);
    this.tellMembers(m.conversation_id, me.tenantId, { type: 'chat.message', conversation_id: m.conversation_id, message_id: m.id, geloescht: true });
  }

  mute(me: Me, conversationId: number, dauer: unknown): void {
    const c = this.conversation(me, conversationId);
    let until: string | null;
    if (dauer === '' || dauer === null || dauer === undefined) until = null;
    else if (dauer === 'immer') until = FOREVER;
    else if (typeof dauer === 'string' && MUTE_MS[dauer]) until = chatTime(this.ctx.now() + MUTE_MS[dauer]);
    else throw new HttpError(400, BAD_DURATION, 'bad_params');
    this.db.prepare("UPDATE chat_members SET stumm_bis = ? WHERE conversation_id = ? AND member_typ = 'user' AND member_id = ?").run(until, c.id, me.userId);
  }

  /** Colleagues and the company's customers one can start a direct chat with. */
  people(me: Me, search: unknown) {
    const q = typeof search === 'string' ? search.trim().toLowerCase() : '';
    const staff = (
      this.db.prepare('SELECT id, name, role, presence FROM users WHERE tenant_id = ? AND id <> ? ORDER BY name').all(me.tenantId, me.userId) as {
        id: number;
        name: string;
        role: string;
        presence: string;
      }[]
    ).map((u) => ({
      id: u.id,
      user_typ: 'user' as const,
      ...splitName(u.name),
      firma: null as string | null,
      role: u.role === 'tenant_admin' ? 'Administrator' : 'Mitarbeiter',
      last_seen: u.presence !== 'offline' ? chatTime(this.ctx.now()) : null,
    }));
    const customers = (
      this.db
        .prepare(
          `SELECT id, display_name, first_name, last_name, organization_name FROM contacts
           WHERE tenant_id = ? AND relationship_type = 'customer' ORDER BY display_name`,
        )
        .all(me.tenantId) as { id: number; display_name: string; first_name: string | null; last_name: string | null; organization_name: string | null }[]
    ).map((c) => ({
      id: c.id,
      user_typ: 'enduser' as const,
      ...(c.first_name || c.last_name ? { firstname: c.first_name ?? '', lastname: c.last_name ?? '' } : splitName(c.display_name)),
      firma: c.organization_name,
      role: null as string | null,
      last_seen: null as string | null,
    }));
    const all = [...staff, ...customers];
    if (!q) return all;
    return all.filter((p) => `${p.firstname} ${p.lastname} ${p.firma ?? ''}`.toLowerCase().includes(q));
  }

  /** The direct conversation with a colleague or customer, created on first demand. */
  createDirect(me: Me, partnerId: number, partnerTyp: unknown): number {
    const typ = partnerTyp === 'enduser' ? 'enduser' : partnerTyp === 'user' || partnerTyp === undefined ? 'user' : null;
    if (!typ || (typ === 'user' && partnerId === me.userId)) throw new HttpError(400, BAD_PARAMS, 'bad_params');
    if (!this.person(me.tenantId, typ, partnerId)) throw new HttpError(404, PARTNER_NOT_FOUND, 'not_found');
    return this.db.transaction(() => {
      const existing = this.db
        .prepare(
          `SELECT c.id FROM chat_conversations c
           JOIN chat_members a ON a.conversation_id = c.id AND a.member_typ = 'user' AND a.member_id = ?
           JOIN chat_members b ON b.conversation_id = c.id AND b.member_typ = ? AND b.member_id = ?
           WHERE c.tenant_id = ? AND c.typ = 'direkt' AND c.wa_account_id IS NULL
             AND (SELECT COUNT(*) FROM chat_members x WHERE x.conversation_id = c.id) = 2
           ORDER BY c.id LIMIT 1`,
        )
        .get(me.userId, typ, partnerId, me.tenantId) as { id: number } | undefined;
      if (existing) return existing.id;
      const id = Number(
        this.db
          .prepare("INSERT INTO chat_conversations (tenant_id, typ, created_at) VALUES (?, 'direkt', ?)")
          .run(me.tenantId, chatTime(this.ctx.now())).lastInsertRowid,
      );
      const add = this.db.prepare('INSERT INTO chat_members (conversation_id, member_typ, member_id) VALUES (?, ?, ?)');
      add.run(id, 'user', me.userId);
      add.run(id, typ, partnerId);
      return id;
    })();
  }

  waAccounts(me: Me) {
    return this.db.prepare('SELECT id, label, self_e164 FROM chat_wa_accounts WHERE tenant_id = ? ORDER BY id').all(me.tenantId);
  }
}

type Handler = (store: ChatStore, me: Me, params: Record<string, unknown>) => unknown;

const ACTIONS: Record<string, Handler> = {
  whoami: (_s, me) => ({ identity_id: me.userId }),
  get_unread_total: (s, me) => ({ total: s.unreadTotal(me) }),
  load_conversations: (s, me, p) => s.conversations(me, typeof p.filter === 'string' ? p.filter : 'alle'),
  load_messages: (s, me, p) =>
    s.messages(me, requiredId(p, 'conversation_id'), p.before_id === undefined || p.before_id === null ? null : requiredId(p, 'before_id')),
  poll: (s, me, p) => s.poll(me, requiredId(p, 'conversation_id'), int(p.last_message_id) ?? 0),
  mark_read: (s, me, p) => s.markRead(me, requiredId(p, 'conversation_id'), int(p.last_message_id) ?? 0),
  draft_save: (s, me, p) => s.saveDraft(me, requiredId(p, 'conversation_id'), typeof p.inhalt === 'string' ? p.inhalt : ''),
  send: (s, me, p) => s.send(me, p),
  upload_complete: (s, me, p) => s.attach(me, requiredId(p, 'conversation_id'), p.datei_path),
  react: (s, me, p) => s.react(me, requiredId(p, 'message_id'), p.emoji),
  delete_message: (s, me, p) => s.deleteMessage(me, requiredId(p, 'message_id')),
  mute: (s, me, p) => s.mute(me, requiredId(p, 'conversation_id'), p.dauer),
  get_contacts: (s, me, p) => s.people(me, p.search),
  create_direct: (s, me, p) => ({ conversation_id: s.createDirect(me, requiredId(p, 'partner_id'), p.partner_typ) }),
  wa_web_my_accounts: (s, me) => s.waAccounts(me),
  wa_web_open: (s, me, p) => ({ conversation_id: openWhatsApp(s, me, requiredId(p, 'account_id'), p.to) }),
  wa_web_poll: (s, me, p) => pollOf(s, me, requiredId(p, 'message_id')),
  wa_web_import_vcard: (s, me, p) => s.importVcard(me, requiredId(p, 'message_id')),
  wa_web_event: (s, me, p) => s.calendarEvent(me, requiredId(p, 'message_id')),
};

/** The caller, when their company has the chat; else 400 "module_not_enabled". */
export function chatCaller(db: Db, request: FastifyRequest): Me {
  const { tenantId, userId } = request.auth!;
  if (!chatEnabled(db, tenantId)) throw new HttpError(400, MODULE_OFF, 'module_not_enabled');
  return { tenantId, userId };
}

export function chatRoutes(app: FastifyInstance, ctx: Context, contacts: ContactStore): ChatStore {
  const store = new ChatStore(ctx.db, ctx, contacts);
  app.post('/api/chat/rpc', async (request) => {
    const me = chatCaller(ctx.db, request);
    const body = (request.body ?? {}) as { action?: unknown; params?: unknown };
    const handler = typeof body.action === 'string' && Object.hasOwn(ACTIONS, body.action) ? ACTIONS[body.action] : undefined;
    if (!handler) throw new HttpError(400, UNKNOWN_ACTION, 'unknown_action');
    const params = body.params && typeof body.params === 'object' && !Array.isArray(body.params) ? (body.params as Record<string, unknown>) : {};
    const data = handler(store, me, params);
    return { success: true, data: data ?? null };
  });
  chatFileRoutes(app, ctx, store);
  return store;
}

/** Demo conversations of a company, stored like any others. */
export function seedChat(db: Db, tenantId: number, now: number): void {
  const users = db.prepare('SELECT id, role FROM users WHERE tenant_id = ? ORDER BY id').all(tenantId) as { id: number; role: string }[];
  if (users.length < 2) return;
  const customer = db.prepare("SELECT id FROM contacts WHERE tenant_id = ? AND relationship_type = 'customer' ORDER BY id LIMIT 1").get(tenantId) as
    | { id: number }
    | undefined;
  const admin = users.find((u) => u.role === 'tenant_admin') ?? users[0]!;
  const [first, second] = users.filter((u) => u !== admin).concat(users);
  const conversation = (typ: string, name: string | null, emoji: string | null, waAccount: number | null = null, peer: string | null = null) =>
    Number(
      db
        .prepare('INSERT INTO chat_conversations (tenant_id, typ, name, icon_emoji, wa_account_id, wa_peer_e164, created_at) VALUES (?, ?, ?, ?, ?, ?, ?)')
        .run(tenantId, typ, name, emoji, waAccount, peer, chatTime(now - 3 * 86_400_000)).lastInsertRowid,
    );
  const member = db.prepare('INSERT INTO chat_members (conversation_id, member_typ, member_id, rolle) VALUES (?, ?, ?, ?)');
  let minutesAgo = 3 * 24 * 60;
  const say = (conversationId: number, senderTyp: string, senderId: number, inhalt: string, typ = 'text') => {
    minutesAgo -= 37;
    return Number(
      db
        .prepare('INSERT INTO chat_messages (conversation_id, typ, inhalt, sender_typ, sender_id, gesendet_am) VALUES (?, ?, ?, ?, ?, ?)')
        .run(conversationId, typ, inhalt, senderTyp, senderId, chatTime(now - minutesAgo * 60_000)).lastInsertRowid,
    );
  };
  const readUpTo = db.prepare("UPDATE chat_members SET last_read_id = ? WHERE conversation_id = ? AND member_typ = 'user' AND member_id = ?");

  const team = conversation('gruppe', 'Team', '👥');
  for (const u of users) member.run(team, 'user', u.id, u === admin ? 'admin' : 'mitglied');
  say(team, 'user', admin.id, 'Gruppe „Team“ angelegt', 'system');
  const hello = say(team, 'user', admin.id, 'Guten Morgen zusammen! Die neue Telefonanlage läuft.');
  for (const u of users) readUpTo.run(hello, team, u.id);
  say(team, 'user', first!.id, 'Super, danke! Funktioniert bei mir.');

  const news = conversation('broadcast', 'Ankündigungen', '📢');
  for (const u of users) member.run(news, 'user', u.id, u === admin ? 'admin' : 'mitglied');
  say(news, 'user', admin.id, 'Freitag ist das Büro ab 14 Uhr geschlossen.');

  const direct = conversation('direkt', null, null);
  member.run(direct, 'user', first!.id, 'mitglied');
  member.run(direct, 'user', second!.id, 'mitglied');
  const ask = say(direct, 'user', second!.id, 'Hast du die Unterlagen für Schneider schon?');
  readUpTo.run(ask, direct, second!.id);
  const answer = say(direct, 'user', first!.id, 'Ja, schicke ich dir gleich.');
  readUpTo.run(answer, direct, first!.id);
  readUpTo.run(answer, direct, second!.id);

  if (customer) {
    const withCustomer = conversation('direkt', null, null);
    member.run(withCustomer, 'user', first!.id, 'mitglied');
    member.run(withCustomer, 'enduser', customer.id, 'mitglied');
    say(withCustomer, 'enduser', customer.id, 'Hallo, können Sie morgen vorbeikommen?');
  }
  seedWhatsApp(db, tenantId, users.map((u) => u.id), now);
}
