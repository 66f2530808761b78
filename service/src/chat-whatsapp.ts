/**
 * WhatsApp conversations of the company's linked WhatsApp accounts, stored
 * like every other conversation and marked with the account. The link to
 * WhatsApp itself is not part of the stand-in: nothing sent here leaves the
 * service, and what arrives from WhatsApp enters through `receive` and
 * `recordVote`, which such a link would call (the demo data uses them).
 */
import { chatTime, type ChatStore } from './chat.ts';
import { phoneMatchKey } from './contacts.ts';
import { HttpError } from './context.ts';

export const ACCOUNT_NOT_FOUND = 'WhatsApp-Konto nicht gefunden.';
export const NUMBER_INVALID = 'Bitte eine Telefonnummer mit Ländervorwahl angeben, z. B. +49 …';
export const POLL_PREFIX = '📊 ';

interface Me {
  tenantId: number;
  userId: number;
}

/** The company contact with this number, if any: the customer behind a WhatsApp chat. */
function contactWith(store: ChatStore, tenantId: number, e164: string): number | null {
  const row = store.db
    .prepare('SELECT c.id FROM contacts c JOIN contact_phones p ON p.contact_id = c.id WHERE c.tenant_id = ? AND p.match_key = ? ORDER BY c.id LIMIT 1')
    .get(tenantId, e164) as { id: number } | undefined;
  return row?.id ?? null;
}

/** The conversation of an account with a number, created on first demand; the caller becomes a member. */
export function openWhatsApp(store: ChatStore, me: Me, accountId: number, to: unknown): number {
  const account = store.db.prepare('SELECT id FROM chat_wa_accounts WHERE id = ? AND tenant_id = ?').get(accountId, me.tenantId);
  if (!account) throw new HttpError(404, ACCOUNT_NOT_FOUND, 'not_found');
  const e164 = typeof to === 'string' ? phoneMatchKey(to) : null;
  if (!e164?.startsWith('+') || e164.length < 8) throw new HttpError(400, NUMBER_INVALID, 'bad_params');
  return store.db.transaction(() => {
    const found = store.db
      .prepare("SELECT id FROM chat_conversations WHERE tenant_id = ? AND wa_account_id = ? AND wa_peer_e164 = ? AND typ = 'direkt'")
      .get(me.tenantId, accountId, e164) as { id: number } | undefined;
    const id =
      found?.id ??
      Number(
        store.db
          .prepare("INSERT INTO chat_conversations (tenant_id, typ, wa_account_id, wa_peer_e164, created_at) VALUES (?, 'direkt', ?, ?, ?)")
          .run(me.tenantId, accountId, e164, chatTime(store.ctx.now())).lastInsertRowid,
      );
    const add = store.db.prepare('INSERT OR IGNORE INTO chat_members (conversation_id, member_typ, member_id) VALUES (?, ?, ?)');
    add.run(id, 'user', me.userId);
    const customer = contactWith(store, me.tenantId, e164);
    if (!found && customer !== null) add.run(id, 'enduser', customer);
    return id;
  })();
}

/** A message from the WhatsApp side of a conversation; members hear "chat.message". */
export function receive(
  store: ChatStore,
  tenantId: number,
  conversationId: number,
  m: { inhalt: string; poll?: { question: string; options: string[]; multi?: boolean } },
): number {
  const conv = store.db.prepare('SELECT wa_peer_e164 FROM chat_conversations WHERE id = ? AND tenant_id = ? AND wa_account_id IS NOT NULL').get(conversationId, tenantId) as
    | { wa_peer_e164: string }
    | undefined;
  if (!conv) throw new Error(`no WhatsApp conversation ${conversationId} in company ${tenantId}`);
  const customer = contactWith(store, tenantId, conv.wa_peer_e164);
  const id = store.db.transaction(() => {
    const inhalt = m.poll ? `${POLL_PREFIX}${m.poll.question}` : m.inhalt;
    const newId = Number(
      store.db
        .prepare("INSERT INTO chat_messages (conversation_id, typ, inhalt, sender_typ, sender_id, gesendet_am) VALUES (?, 'text', ?, 'enduser', ?, ?)")
        .run(conversationId, inhalt, customer, chatTime(store.ctx.now())).lastInsertRowid,
    );
    if (m.poll) {
      store.db.prepare('INSERT INTO chat_wa_polls (message_id, question, multi) VALUES (?, ?, ?)').run(newId, m.poll.question, m.poll.multi ? 1 : 0);
      const option = store.db.prepare('INSERT INTO chat_wa_poll_options (message_id, n, text) VALUES (?, ?, ?)');
      m.poll.options.forEach((text, n) => option.run(newId, n, text));
    }
    return newId;
  })();
  store.tellMembers(conversationId, tenantId, { type: 'chat.message', conversation_id: conversationId, message_id: id });
  return id;
}

/** A voter's choice in a poll as WhatsApp reports it (all their options at once); members hear "chat.poll". */
export function recordVote(store: ChatStore, tenantId: number, messageId: number, voter: string, options: number[]): void {
  const poll = store.db
    .prepare(
      `SELECT p.multi, m.conversation_id FROM chat_wa_polls p JOIN chat_messages m ON m.id = p.message_id
       JOIN chat_conversations c ON c.id = m.conversation_id AND c.tenant_id = ? WHERE p.message_id = ?`,
    )
    .get(tenantId, messageId) as { multi: number; conversation_id: number } | undefined;
  if (!poll) throw new Error(`no poll ${messageId} in company ${tenantId}`);
  const chosen = poll.multi ? options : options.slice(0, 1);
  store.db.transaction(() => {
    store.db.prepare('DELETE FROM chat_wa_poll_votes WHERE message_id = ? AND voter = ?').run(messageId, voter);
    const vote = store.db.prepare(
      'INSERT OR IGNORE INTO chat_wa_poll_votes (message_id, n, voter) SELECT message_id, n, ? FROM chat_wa_poll_options WHERE message_id = ? AND n = ?',
    );
    for (const n of chosen) vote.run(voter, messageId, n);
  })();
  store.tellMembers(poll.conversation_id, tenantId, { type: 'chat.poll', conversation_id: poll.conversation_id, message_id: messageId });
}

/** A poll as the client shows it, or null when the message is none. */
export function pollOf(store: ChatStore, me: Me, messageId: number) {
  const m = store.message(me, messageId);
  const poll = store.db.prepare('SELECT question, multi FROM chat_wa_polls WHERE message_id = ?').get(m.id) as { question: string; multi: number } | undefined;
  if (!poll) return null;
  const options = store.db.prepare('SELECT n, text FROM chat_wa_poll_options WHERE message_id = ? ORDER BY n').all(m.id) as { n: number; text: string }[];
  const votes = store.db.prepare('SELECT n, voter FROM chat_wa_poll_votes WHERE message_id = ? ORDER BY rowid').all(m.id) as { n: number; voter: string }[];
  return {
    question: poll.question,
    options: options.map((o) => {
      const voters = votes.filter((v) => v.n === o.n).map((v) => v.voter);
      return { text: o.text, count: voters.length, voters };
    }),
    teilnehmer: new Set(votes.map((v) => v.voter)).size,
    multi: poll.multi === 1,
  };
}

/**
 * The demo WhatsApp account of a company and one conversation on it with the
 * company's first customer: a question, a poll with votes, a contact card and
 * an appointment, as a linked account would have mirrored them.
 */
export function seedWhatsApp(db: ChatStore['db'], tenantId: number, userIds: number[], now: number): void {
  const customer = db
    .prepare(
      `SELECT c.id, c.display_name, p.match_key FROM contacts c JOIN contact_phones p ON p.contact_id = c.id
       WHERE c.tenant_id = ? AND c.relationship_type = 'customer' AND p.match_key LIKE '+%' ORDER BY c.id, p.is_primary DESC LIMIT 1`,
    )
    .get(tenantId) as { id: number; display_name: string; match_key: string } | undefined;
  if (!customer || userIds.length === 0) return;
  const account = Number(
    db.prepare("INSERT INTO chat_wa_accounts (tenant_id, label, self_e164) VALUES (?, 'Vertrieb', '+493023125199')").run(tenantId).lastInsertRowid,
  );
  const conv = Number(
    db
      .prepare("INSERT INTO chat_conversations (tenant_id, typ, wa_account_id, wa_peer_e164, created_at) VALUES (?, 'direkt', ?, ?, ?)")
      .run(tenantId, account, customer.match_key, chatTime(now - 86_400_000)).lastInsertRowid,
  );
  const member = db.prepare('INSERT INTO chat_members (conversation_id, member_typ, member_id) VALUES (?, ?, ?)');
  for (const id of userIds) member.run(conv, 'user', id);
  member.run(conv, 'enduser', customer.id);
  let minutesAgo = 20 * 60;
  const say = (inhalt: string | null, file?: { name: string; mime: string; text: string }) => {
    minutesAgo -= 45;
    const at = chatTime(now - minutesAgo * 60_000);
    let datei: [string | null, string | null, string | null, number | null] = [null, null, null, null];
    if (file) {
      const path = `${tenantId}/demo${conv}${minutesAgo}.${file.name.split('.').pop()}`;
      const bytes = Buffer.from(file.text);
      db.prepare(
        'INSERT INTO chat_files (tenant_id, conversation_id, uploaded_by, path, name, mime, size, bytes, created_at) VALUES (?, ?, NULL, ?, ?, ?, ?, ?, ?)',
      ).run(tenantId, conv, path, file.name, file.mime, bytes.length, bytes, at);
      datei = [path, file.name, file.mime, bytes.length];
    }
    return Number(
      db
        .prepare(
          `INSERT INTO chat_messages (conversation_id, typ, inhalt, sender_typ, sender_id, gesendet_am, datei_path, datei_name, datei_mime, datei_size)
           VALUES (?, ?, ?, 'enduser', ?, ?, ?, ?, ?, ?)`,
        )
        .run(conv, file ? 'datei' : 'text', inhalt, customer.id, at, ...datei).lastInsertRowid,
    );
  };
  say('Guten Tag, hier ist das Angebot angekommen. Wann passt Ihnen ein Termin vor Ort?');
  const poll = say(`${POLL_PREFIX}Welcher Termin passt?`);
  db.prepare('INSERT INTO chat_wa_polls (message_id, question, multi) VALUES (?, ?, 1)').run(poll, 'Welcher Termin passt?');
  ['Dienstag Vormittag', 'Mittwoch Nachmittag', 'Freitag'].forEach((text, n) =>
    db.prepare('INSERT INTO chat_wa_poll_options (message_id, n, text) VALUES (?, ?, ?)').run(poll, n, text),
  );
  db.prepare('INSERT INTO chat_wa_poll_votes (message_id, n, voter) VALUES (?, 1, ?)').run(poll, customer.display_name);
  say(null, {
    name: 'Bauleiter.vcf',
    mime: 'text/vcard',
    text: 'BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Tom Bauer\r\nN:Bauer;Tom;;;\r\nORG:Schneider Haustechnik GmbH\r\nTITLE:Bauleiter\r\nTEL;TYPE=CELL:+49 151 55501234\r\nEND:VCARD\r\n',
  });
  const day = new Date(now + 2 * 86_400_000);
  const ymd = `${day.getUTCFullYear()}${String(day.getUTCMonth() + 1).padStart(2, '0')}${String(day.getUTCDate()).padStart(2, '0')}`;
  say(null, {
    name: 'Termin.ics',
    mime: 'text/calendar',
    text: `BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Demo//DE\r\nBEGIN:VEVENT\r\nUID:demo-${conv}@tavrin.test\r\nDTSTAMP:${ymd}T080000Z\r\nDTSTART;TZID=Europe/Berlin:${ymd}T100000\r\nDTEND;TZID=Europe/Berlin:${ymd}T110000\r\nSUMMARY:Besichtigung vor Ort\r\nLOCATION:Schneider Haustechnik GmbH\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n`,
  });
}
