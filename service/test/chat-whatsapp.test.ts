import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { ChatStore } from '../src/chat.ts';
import { POLL_PREFIX, receive, recordVote } from '../src/chat-whatsapp.ts';
import { ContactStore } from '../src/contacts.ts';
import { Browser, startService, type Running } from './helpers.ts';

let svc: Running;
let anna: Browser;
let ben: Browser;
let clara: Browser;
let store: ChatStore;
let demoId: number;
before(async () => {
  svc = await startService();
  anna = await new Browser(svc.base).login('anna@demo.test');
  ben = await new Browser(svc.base).login('ben@demo.test');
  clara = await new Browser(svc.base).login('clara@nord.test');
  const nord = svc.db.prepare("SELECT id FROM tenants WHERE slug = 'nord'").get() as { id: number };
  svc.db.prepare("INSERT INTO tenant_modules (tenant_id, module) VALUES (?, 'chat')").run(nord.id);
  demoId = (svc.db.prepare("SELECT id FROM tenants WHERE slug = 'demo'").get() as { id: number }).id;
  // The same live hub as the service's routes: what the link would be handed.
  store = new ChatStore(svc.db, svc.ctx, new ContactStore(svc.db, svc.ctx.now));
});
after(() => svc.close());

const rpc = (b: Browser, action: string, params: Record<string, unknown> = {}) => b.post('/api/chat/rpc', { action, params });
const data = async (b: Browser, action: string, params: Record<string, unknown> = {}) => {
  const res = await rpc(b, action, params);
  assert.equal(res.status, 200, `${action}: ${res.text}`);
  return res.body.data;
};

describe('WhatsApp conversations', () => {
  test('the demo account and its mirrored conversation: customer, poll, contact card and appointment', async () => {
    const [account] = await data(anna, 'wa_web_my_accounts');
    assert.deepEqual(Object.keys(account).sort(), ['id', 'label', 'self_e164']);
    assert.deepEqual(await data(clara, 'wa_web_my_accounts'), []);
    const wa = (await data(anna, 'load_conversations', { filter: 'alle' })).find((c: any) => c.context);
    assert.deepEqual(wa.context, { wa_web_account_id: account.id });
    assert.equal(wa.partner.lastname, 'Schneider');
    const messages = (await data(anna, 'load_messages', { conversation_id: wa.id })).messages;
    const poll = messages.find((m: any) => m.inhalt?.startsWith(POLL_PREFIX));
    assert.deepEqual(await data(anna, 'wa_web_poll', { message_id: poll.id }), {
      question: 'Welcher Termin passt?',
      options: [
        { text: 'Dienstag Vormittag', count: 0, voters: [] },
        { text: 'Mittwoch Nachmittag', count: 1, voters: ['Petra Schneider'] },
        { text: 'Freitag', count: 0, voters: [] },
      ],
      teilnehmer: 1,
      multi: true,
    });
    const ics = messages.find((m: any) => m.datei_mime === 'text/calendar');
    assert.equal((await data(anna, 'wa_web_event', { message_id: ics.id })).title, 'Besichtigung vor Ort');
    const vcf = messages.find((m: any) => m.datei_mime === 'text/vcard');
    assert.deepEqual(
      (await data(anna, 'wa_web_import_vcard', { message_id: vcf.id })).results.map((r: any) => [r.name, r.status]),
      [['Tom Bauer', 'neu']],
    );
    assert.equal(await data(anna, 'wa_web_poll', { message_id: messages[0].id }), null, 'a plain message is no poll');
  });

  test('wa_web_open finds or creates the conversation with a number, on an account of the own company only', async () => {
    const [account] = await data(anna, 'wa_web_my_accounts');
    const a = (await data(anna, 'wa_web_open', { account_id: account.id, to: '+49 170 9990001' })).conversation_id;
    assert.equal((await data(anna, 'wa_web_open', { account_id: account.id, to: '0170 9990001' })).conversation_id, a);
    assert.equal((await data(ben, 'wa_web_open', { account_id: account.id, to: '+491709990001' })).conversation_id, a, 'a colleague joins the same chat');
    const listed = (await data(anna, 'load_conversations', { filter: 'alle' })).find((c: any) => c.id === a);
    assert.equal(listed.partner.firstname, '+491709990001', 'an unknown number stands for the partner');
    const known = (await data(anna, 'wa_web_open', { account_id: account.id, to: '+49 69 90009250' })).conversation_id;
    assert.equal((await data(anna, 'load_conversations')).find((c: any) => c.id === known).partner.lastname, 'Weber');
    for (const [params, status] of [
      [{ account_id: account.id, to: 'abc' }, 400],
      [{ account_id: account.id, to: '' }, 400],
    ] as const) {
      assert.equal((await rpc(anna, 'wa_web_open', params)).status, status);
    }
    assert.equal((await rpc(clara, 'wa_web_open', { account_id: account.id, to: '+491709990001' })).status, 404);
  });

  test('what arrives from WhatsApp reaches the members as chat.message and chat.poll', async () => {
    const [account] = await data(anna, 'wa_web_my_accounts');
    const conv = (await data(anna, 'wa_web_open', { account_id: account.id, to: '+49 170 9990002' })).conversation_id;
    const live = await anna.openLive();
    const outsider = await ben.openLive();
    try {
      const pollId = receive(store, demoId, conv, { inhalt: '', poll: { question: 'Farbe?', options: ['Rot', 'Blau'], multi: false } });
      recordVote(store, demoId, pollId, 'Kunde A', [1, 0]);
      recordVote(store, demoId, pollId, 'Kunde B', [1]);
      recordVote(store, demoId, pollId, 'Kunde A', [0]);
      await waitFor(() => live.messages.filter((e) => e.type === 'chat.poll').length === 3);
      assert.ok(live.messages.some((e) => e.type === 'chat.message' && e.message_id === pollId));
      const p = await data(anna, 'wa_web_poll', { message_id: pollId });
      assert.deepEqual(p.options.map((o: any) => [o.text, o.count, o.voters]), [
        ['Rot', 1, ['Kunde A']],
        ['Blau', 1, ['Kunde B']],
      ], 'a single-choice poll keeps one option per voter, the latest');
      assert.equal(p.teilnehmer, 2);
      assert.equal((await data(anna, 'poll', { conversation_id: conv, last_message_id: 0 })).new_messages[0].inhalt, `${POLL_PREFIX}Farbe?`);
      assert.ok(!outsider.messages.some((e) => String(e.type).startsWith('chat.')), 'ben is not in this chat');
    } finally {
      live.ws.close();
      outsider.ws.close();
    }
  });
});

async function waitFor(check: () => boolean, ms = 3000): Promise<void> {
  const until = Date.now() + ms;
  while (!check()) {
    if (Date.now() > until) throw new Error('timed out');
    await new Promise((r) => setTimeout(r, 20));
  }
}
