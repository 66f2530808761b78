import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { CONVERSATION_NOT_FOUND, DELETED_PREVIEW, MODULE_OFF, PAGE_SIZE } from '../src/chat.ts';
import { Browser, signInDemoUsers, startService, type Running } from './helpers.ts';

let svc: Running;
let anna: Browser, ben: Browser, admin: Browser, clara: Browser;
before(async () => {
  svc = await startService();
  ({ anna, ben, admin, clara } = await signInDemoUsers(svc.base));
  // Nordlicht gets the chat too, so that its refusals are about the
  // conversation's company and not about the module.
  const nord = svc.db.prepare("SELECT id FROM tenants WHERE slug = 'nord'").get() as { id: number };
  svc.db.prepare("INSERT INTO tenant_modules (tenant_id, module) VALUES (?, 'chat')").run(nord.id);
});
after(() => svc.close());

const idOf = (email: string) => (svc.db.prepare('SELECT id FROM users WHERE email = ?').get(email) as { id: number }).id;

async function rpc(b: Browser, action: string, params: Record<string, unknown> = {}) {
  return b.post('/api/chat/rpc', { action, params });
}
async function ok<T = any>(b: Browser, action: string, params: Record<string, unknown> = {}): Promise<T> {
  const res = await rpc(b, action, params);
  assert.equal(res.status, 200, `${action}: ${res.text}`);
  assert.equal(res.body.success, true);
  return res.body.data as T;
}
async function direct(a: Browser, partnerEmail: string): Promise<number> {
  return (await ok<{ conversation_id: number }>(a, 'create_direct', { partner_id: idOf(partnerEmail), partner_typ: 'user' })).conversation_id;
}

describe('module switch', () => {
  test('a company without the chat gets 400 module_not_enabled on every action', async () => {
    const nord = svc.db.prepare("SELECT id FROM tenants WHERE slug = 'nord'").get() as { id: number };
    svc.db.prepare("DELETE FROM tenant_modules WHERE tenant_id = ? AND module = 'chat'").run(nord.id);
    try {
      for (const action of ['whoami', 'get_unread_total', 'load_conversations']) {
        const res = await rpc(clara, action);
        assert.equal(res.status, 400);
        assert.deepEqual(res.body, { error: MODULE_OFF, code: 'module_not_enabled' });
      }
    } finally {
      svc.db.prepare("INSERT INTO tenant_modules (tenant_id, module) VALUES (?, 'chat')").run(nord.id);
    }
    assert.equal((await rpc(clara, 'whoami')).status, 200);
  });

  test('an unknown action is refused', async () => {
    const res = await rpc(anna, 'drop_tables');
    assert.equal(res.status, 400);
    assert.equal(res.body.code, 'unknown_action');
    assert.equal((await rpc(anna, 'constructor')).status, 400);
  });
});

describe('conversations', () => {
  test('the demo company has stored conversations of every kind, each with its title data', async () => {
    assert.deepEqual(await ok(anna, 'whoami'), { identity_id: idOf('anna@demo.test') });
    const list = await ok<any[]>(anna, 'load_conversations', { filter: 'alle' });
    const team = list.find((c) => c.typ === 'gruppe');
    assert.equal(team.name, 'Team');
    assert.equal(team.icon_emoji, '👥');
    assert.equal(team.letzte_nachricht, 'Super, danke! Funktioniert bei mir.');
    const withBen = list.find((c) => c.typ === 'direkt' && c.partner?.user_typ === 'user');
    assert.deepEqual([withBen.partner.firstname, withBen.partner.lastname], ['Ben', 'Brandt']);
    const withCustomer = list.find((c) => c.typ === 'direkt' && c.partner?.user_typ === 'enduser' && !c.context);
    assert.equal(withCustomer.partner.firma, 'Schneider Haustechnik GmbH');
    assert.equal(withCustomer.unread_count, 1);
    assert.ok(list.some((c) => c.typ === 'broadcast' && c.meine_rolle === 'mitglied'));
    // Newest last message first.
    const times = list.map((c) => c.letzte_nachricht_am ?? '');
    assert.deepEqual(times, [...times].sort().reverse());
  });

  test('filters', async () => {
    const kinds = async (filter: string) => new Set((await ok<any[]>(anna, 'load_conversations', { filter })).map((c) => c.typ));
    assert.deepEqual(await kinds('direkt'), new Set(['direkt']));
    assert.deepEqual(await kinds('gruppe'), new Set(['gruppe', 'broadcast']));
    const unread = await ok<any[]>(anna, 'load_conversations', { filter: 'ungelesen' });
    assert.ok(unread.length > 0 && unread.every((c) => c.unread_count > 0));
  });

  test('a direct chat is created on demand, once, and only with someone of the own company', async () => {
    const clara1 = await direct(clara, 'clara@nord.test').catch(() => null);
    assert.equal(clara1, null, 'no direct chat with oneself');
    const a = await direct(admin, 'ben@demo.test');
    assert.equal(await direct(admin, 'ben@demo.test'), a);
    assert.equal(await direct(ben, 'admin@demo.test'), a, 'the same conversation from the other side');
    const foreign = await rpc(anna, 'create_direct', { partner_id: idOf('clara@nord.test'), partner_typ: 'user' });
    assert.equal(foreign.status, 404);
    const customer = svc.db.prepare("SELECT id FROM contacts WHERE display_name = 'Olaf Hansen'").get() as { id: number };
    assert.equal((await rpc(anna, 'create_direct', { partner_id: customer.id, partner_typ: 'enduser' })).status, 404);
  });

  test("another company's conversation and message answer as not found for every action", async () => {
    const theirs = await direct(anna, 'ben@demo.test');
    const msgId = (await ok<any>(anna, 'load_messages', { conversation_id: theirs })).messages.at(-1).id;
    const cases: [string, Record<string, unknown>][] = [
      ['load_messages', { conversation_id: theirs }],
      ['poll', { conversation_id: theirs, last_message_id: 0 }],
      ['mark_read', { conversation_id: theirs, last_message_id: msgId }],
      ['draft_save', { conversation_id: theirs, inhalt: 'x' }],
      ['send', { conversation_id: theirs, inhalt: 'hallo', typ: 'text' }],
      ['mute', { conversation_id: theirs, dauer: '1h' }],
      ['react', { message_id: msgId, emoji: '👍' }],
      ['delete_message', { message_id: msgId }],
    ];
    for (const [action, params] of cases) {
      const res = await rpc(clara, action, params);
      assert.equal(res.status, 404, action);
      assert.equal(res.body.code, 'not_found', action);
    }
    // A colleague of the same company who is not a member is as far out.
    const team = (await ok<any[]>(admin, 'load_conversations', { filter: 'alle' })).find((c) => c.typ === 'direkt' && c.partner?.firstname === 'Ben');
    const res = await rpc(anna, 'load_messages', { conversation_id: team.id });
    assert.equal(res.status, 404);
    assert.equal(res.body.error, CONVERSATION_NOT_FOUND);
    assert.equal((await ok<any[]>(clara, 'load_conversations', { filter: 'alle' })).length, 0);
  });
});

describe('messages', () => {
  test('send, poll, read marks and unread counts across both sides, with live events to the members only', async () => {
    const conv = await direct(ben, 'admin@demo.test');
    const benLive = await ben.openLive();
    const adminLive = await admin.openLive();
    const annaLive = await anna.openLive();
    try {
      const before = (await ok<any>(admin, 'load_messages', { conversation_id: conv })).messages;
      const last = before.at(-1)?.id ?? 0;
      const totalBefore = (await ok<any>(admin, 'get_unread_total')).total;
      await ok(ben, 'send', { conversation_id: conv, inhalt: '  Treffen um 3?  ', typ: 'text' });
      const polled = await ok<any>(admin, 'poll', { conversation_id: conv, last_message_id: last });
      assert.equal(polled.new_messages.length, 1);
      const m = polled.new_messages[0];
      assert.equal(m.inhalt, 'Treffen um 3?');
      assert.deepEqual([m.sender_typ, m.sender_id, m.sender_firstname, m.sender_lastname], ['user', idOf('ben@demo.test'), 'Ben', 'Brandt']);
      assert.match(m.gesendet_am, /^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$/);
      assert.equal(polled.unread_counts[String(conv)], 1);
      assert.equal((await ok<any>(admin, 'get_unread_total')).total, totalBefore + 1);

      let own = (await ok<any>(ben, 'load_messages', { conversation_id: conv })).messages.at(-1);
      assert.equal(own.read_status, 'sent');
      await ok(admin, 'mark_read', { conversation_id: conv, last_message_id: m.id });
      own = (await ok<any>(ben, 'load_messages', { conversation_id: conv })).messages.at(-1);
      assert.equal(own.read_status, 'read');
      assert.equal((await ok<any>(admin, 'get_unread_total')).total, totalBefore);

      await waitFor(() => benLive.messages.some((e) => e.type === 'chat.read' && e.conversation_id === conv));
      await waitFor(() => adminLive.messages.some((e) => e.type === 'chat.message' && e.message_id === m.id));
      assert.ok(!annaLive.messages.some((e) => String(e.type).startsWith('chat.')), 'nothing to a non-member');
    } finally {
      benLive.ws.close();
      adminLive.ws.close();
      annaLive.ws.close();
    }
  });

  test('a read mark beyond the newest message does not swallow the next one', async () => {
    const conv = await direct(anna, 'admin@demo.test');
    await ok(anna, 'send', { conversation_id: conv, inhalt: 'eins', typ: 'text' });
    await ok(admin, 'mark_read', { conversation_id: conv, last_message_id: 1_000_000 });
    await ok(anna, 'send', { conversation_id: conv, inhalt: 'zwei', typ: 'text' });
    const counts = (await ok<any>(admin, 'poll', { conversation_id: conv, last_message_id: 0 })).unread_counts;
    assert.equal(counts[String(conv)], 1);
  });

  test('a group message is "partial" until every other member has read it', async () => {
    const team = (await ok<any[]>(anna, 'load_conversations', { filter: 'gruppe' })).find((c) => c.typ === 'gruppe');
    await ok(anna, 'send', { conversation_id: team.id, inhalt: 'Wer kommt mit?', typ: 'text' });
    const mine = async () => (await ok<any>(anna, 'load_messages', { conversation_id: team.id })).messages.at(-1);
    const m = await mine();
    await ok(ben, 'mark_read', { conversation_id: team.id, last_message_id: m.id });
    assert.equal((await mine()).read_status, 'partial');
    await ok(admin, 'mark_read', { conversation_id: team.id, last_message_id: m.id });
    assert.equal((await mine()).read_status, 'read');
  });

  test('sending refuses empty and over-long texts, replies across conversations, and channels to non-admins', async () => {
    const conv = await direct(anna, 'ben@demo.test');
    const other = await direct(anna, 'admin@demo.test');
    const foreignMsg = (await ok<any>(anna, 'load_messages', { conversation_id: other })).messages.at(-1).id;
    const cases: [Record<string, unknown>, number][] = [
      [{ conversation_id: conv, inhalt: '   ', typ: 'text' }, 400],
      [{ conversation_id: conv, inhalt: 'x'.repeat(10_001), typ: 'text' }, 400],
      [{ conversation_id: conv, inhalt: 'zitat', typ: 'text', reply_to_id: foreignMsg }, 404],
      [{ conversation_id: 'abc', inhalt: 'x', typ: 'text' }, 400],
    ];
    for (const [params, status] of cases) assert.equal((await rpc(anna, 'send', params)).status, status, JSON.stringify(params).slice(0, 80));
    const channel = (await ok<any[]>(anna, 'load_conversations', { filter: 'gruppe' })).find((c) => c.typ === 'broadcast');
    assert.equal((await rpc(anna, 'send', { conversation_id: channel.id, inhalt: 'hallo', typ: 'text' })).status, 403);
    await ok(admin, 'send', { conversation_id: channel.id, inhalt: 'Durchsage an alle', typ: 'text' });
  });

  test('a reply carries the quoted message; paging goes back 50 at a time, oldest first', async () => {
    const conv = await direct(ben, 'anna@demo.test');
    for (let i = 0; i < PAGE_SIZE + 5; i++) await ok(ben, 'send', { conversation_id: conv, inhalt: `Nachricht ${i}`, typ: 'text' });
    const page = (await ok<any>(anna, 'load_messages', { conversation_id: conv })).messages;
    assert.equal(page.length, PAGE_SIZE);
    assert.equal(page.at(-1).inhalt, `Nachricht ${PAGE_SIZE + 4}`);
    assert.ok(page.every((m: any, i: number) => i === 0 || m.id > page[i - 1].id));
    const older = (await ok<any>(anna, 'load_messages', { conversation_id: conv, before_id: page[0].id })).messages;
    assert.ok(older.length > 0 && older.every((m: any) => m.id < page[0].id));

    await ok(anna, 'send', { conversation_id: conv, inhalt: 'Genau', typ: 'text', reply_to_id: page[0].id });
    const reply = (await ok<any>(ben, 'load_messages', { conversation_id: conv })).messages.at(-1);
    assert.deepEqual([reply.reply_to_id, reply.reply_inhalt, reply.reply_firstname], [page[0].id, page[0].inhalt, 'Ben']);
  });
});

describe('reactions, deletion, drafts, mutes', () => {
  test('a reaction toggles per user and is counted per emoji', async () => {
    const conv = await direct(anna, 'ben@demo.test');
    await ok(anna, 'send', { conversation_id: conv, inhalt: 'Reagiert mal', typ: 'text' });
    const msg = (await ok<any>(anna, 'load_messages', { conversation_id: conv })).messages.at(-1);
    await ok(anna, 'react', { message_id: msg.id, emoji: '👍' });
    await ok(ben, 'react', { message_id: msg.id, emoji: '👍' });
    await ok(ben, 'react', { message_id: msg.id, emoji: '❤️' });
    const reactions = async () => (await ok<any>(anna, 'load_messages', { conversation_id: conv })).messages.at(-1).reactions;
    assert.deepEqual(await reactions(), [
      { emoji: '👍', cnt: 2 },
      { emoji: '❤️', cnt: 1 },
    ]);
    await ok(anna, 'react', { message_id: msg.id, emoji: '👍' });
    assert.deepEqual(await reactions(), [
      { emoji: '👍', cnt: 1 },
      { emoji: '❤️', cnt: 1 },
    ]);
    for (const emoji of ['', 'x'.repeat(17), '<b>', 5]) assert.equal((await rpc(anna, 'react', { message_id: msg.id, emoji })).status, 400);
  });

  test('only own messages can be deleted; the row stays with geloescht_am and its content cleared', async () => {
    const conv = await direct(anna, 'ben@demo.test');
    await ok(anna, 'send', { conversation_id: conv, inhalt: 'Geheim', typ: 'text' });
    const msg = (await ok<any>(anna, 'load_messages', { conversation_id: conv })).messages.at(-1);
    assert.equal((await rpc(ben, 'delete_message', { message_id: msg.id })).status, 403);
    await ok(anna, 'delete_message', { message_id: msg.id });
    const row = svc.db.prepare('SELECT inhalt, geloescht_am FROM chat_messages WHERE id = ?').get(msg.id) as { inhalt: string | null; geloescht_am: string | null };
    assert.equal(row.inhalt, null);
    assert.ok(row.geloescht_am);
    const seen = (await ok<any>(ben, 'load_messages', { conversation_id: conv })).messages.find((m: any) => m.id === msg.id);
    assert.deepEqual([seen.inhalt, Boolean(seen.geloescht_am)], [null, true]);
    const listed = (await ok<any[]>(ben, 'load_conversations', { filter: 'direkt' })).find((c) => c.id === conv);
    assert.deepEqual([listed.letzte_msg_typ, listed.letzte_nachricht], ['geloescht', DELETED_PREVIEW], 'the list previews the deletion, not the text');
  });

  test('the draft is kept per user and used up by sending', async () => {
    const conv = await direct(anna, 'ben@demo.test');
    await ok(anna, 'draft_save', { conversation_id: conv, inhalt: 'Halb fertig' });
    assert.equal((await ok<any>(anna, 'load_messages', { conversation_id: conv })).draft, 'Halb fertig');
    assert.equal((await ok<any>(ben, 'load_messages', { conversation_id: conv })).draft, '');
    assert.equal((await ok<any[]>(anna, 'load_conversations')).find((c) => c.id === conv).draft, 'Halb fertig');
    await ok(anna, 'send', { conversation_id: conv, inhalt: 'Fertig', typ: 'text' });
    assert.equal((await ok<any>(anna, 'load_messages', { conversation_id: conv })).draft, '');
  });

  test('muting for a time runs out; "immer" and lifting; unknown durations are refused', async () => {
    const conv = await direct(anna, 'admin@demo.test');
    const muted = async () => (await ok<any[]>(anna, 'load_conversations')).find((c) => c.id === conv).stumm_bis;
    await ok(anna, 'mute', { conversation_id: conv, dauer: '1h' });
    assert.ok(await muted());
    svc.advance(2 * 3_600_000);
    assert.equal(await muted(), null);
    await ok(anna, 'mute', { conversation_id: conv, dauer: 'immer' });
    assert.ok(await muted());
    await ok(anna, 'mute', { conversation_id: conv, dauer: '' });
    assert.equal(await muted(), null);
    assert.equal((await rpc(anna, 'mute', { conversation_id: conv, dauer: '3d' })).status, 400);
  });
});

describe('contacts', () => {
  test('colleagues and customers of the own company, searchable', async () => {
    const all = await ok<any[]>(anna, 'get_contacts');
    assert.ok(all.some((p) => p.user_typ === 'user' && p.firstname === 'Ben'));
    assert.ok(all.some((p) => p.user_typ === 'enduser' && p.firma === 'Schneider Haustechnik GmbH'));
    assert.ok(!all.some((p) => p.firstname === 'Anna' && p.user_typ === 'user'), 'not oneself');
    assert.ok(!all.some((p) => p.lastname === 'Hansen' || p.firstname === 'Clara'), 'nobody of another company');
    const found = await ok<any[]>(anna, 'get_contacts', { search: 'schneider' });
    assert.deepEqual(found.map((p) => p.lastname), ['Schneider']);
  });
});

async function waitFor(check: () => boolean, ms = 3000): Promise<void> {
  const until = Date.now() + ms;
  while (!check()) {
    if (Date.now() > until) throw new Error('timed out');
    await new Promise((r) => setTimeout(r, 20));
  }
}
