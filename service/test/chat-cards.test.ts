import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { CARD_UNREADABLE, eventOfCalendar } from '../src/chat-cards.ts';
import { Browser, startService, type Running } from './helpers.ts';

let svc: Running;
let anna: Browser;
let clara: Browser;
let conv: number;
before(async () => {
  svc = await startService();
  anna = await new Browser(svc.base).login('anna@demo.test');
  clara = await new Browser(svc.base).login('clara@nord.test');
  const nord = svc.db.prepare("SELECT id FROM tenants WHERE slug = 'nord'").get() as { id: number };
  svc.db.prepare("INSERT INTO tenant_modules (tenant_id, module) VALUES (?, 'chat')").run(nord.id);
  const ben = (svc.db.prepare("SELECT id FROM users WHERE email = 'ben@demo.test'").get() as { id: number }).id;
  conv = (await rpc(anna, 'create_direct', { partner_id: ben, partner_typ: 'user' })).body.data.conversation_id;
});
after(() => svc.close());

const rpc = (b: Browser, action: string, params: Record<string, unknown> = {}) => b.post('/api/chat/rpc', { action, params });

/** Sends a file into the conversation and answers the message's id. */
async function sendFile(text: string, name: string): Promise<number> {
  const form = new FormData();
  form.append('conversation_id', String(conv));
  form.append('datei', new Blob([text]), name);
  const up = (await (await fetch(svc.base + '/api/chat/upload', { method: 'POST', body: form, headers: { cookie: anna.cookieHeader } })).json()) as any;
  assert.equal(up.success, true, JSON.stringify(up));
  assert.equal((await rpc(anna, 'upload_complete', { conversation_id: conv, ...up })).status, 200);
  return (await rpc(anna, 'load_messages', { conversation_id: conv })).body.data.messages.at(-1).id;
}
const importing = async (messageId: number) => {
  const res = await rpc(anna, 'wa_web_import_vcard', { message_id: messageId });
  assert.equal(res.status, 200, res.text);
  return res.body.data.results as any[];
};
const card = (lines: string[]) => ['BEGIN:VCARD', 'VERSION:3.0', ...lines, 'END:VCARD', ''].join('\r\n');
const contactsNamed = (name: string) =>
  svc.db.prepare('SELECT c.id, t.slug FROM contacts c JOIN tenants t ON t.id = c.tenant_id WHERE c.display_name = ?').all(name) as { id: number; slug: string }[];

describe('contact cards', () => {
  test('a new person is created in the own company, then found unchanged', async () => {
    const msg = await sendFile(card(['FN:Max Mustermann', 'N:Mustermann;Max;;;', 'ORG:Muster AG', 'TEL;TYPE=CELL:+49 151 2345678', 'EMAIL:max@muster.test']), 'max.vcf');
    const [r] = await importing(msg);
    assert.deepEqual(r, { name: 'Max Mustermann', phone: '+49 151 2345678', detail: 'Muster AG', status: 'neu', existing_name: null, added: [] });
    assert.deepEqual(contactsNamed('Max Mustermann').map((c) => c.slug), ['demo']);
    const [again] = await importing(msg);
    assert.deepEqual([again.status, again.existing_name, again.added], ['unveraendert', 'Max Mustermann', []]);
    assert.equal(contactsNamed('Max Mustermann').length, 1);
  });

  test("a known number completes the own company's contact, never another company's with the same number", async () => {
    const msg = await sendFile(
      card(['FN:P. Schneider', 'TEL:+49 (0)30 23125101', 'EMAIL:petra@schneider.test', 'TEL:0171 5550000']),
      'petra.vcf',
    );
    const [r] = await importing(msg);
    assert.equal(r.status, 'ergaenzt');
    assert.equal(r.existing_name, 'Petra Schneider');
    assert.deepEqual(r.added, ['0171 5550000', 'petra@schneider.test']);
    const olaf = svc.db.prepare("SELECT COUNT(*) AS n FROM contact_emails e JOIN contacts c ON c.id = e.contact_id WHERE c.display_name = 'Olaf Hansen'").get() as { n: number };
    assert.equal(olaf.n, 0);
  });

  test('several cards in one file, each with its own status', async () => {
    const msg = await sendFile(card(['FN:Karl Weber', 'TEL:069 90009250']) + card(['FN:Erika Neu', 'TEL:0170 1112223']), 'zwei.vcf');
    const results = await importing(msg);
    assert.deepEqual(results.map((r) => [r.name, r.status]), [
      ['Karl Weber', 'unveraendert'],
      ['Erika Neu', 'neu'],
    ]);
  });

  test('refusals: no card attached, an unreadable card, a message of another company', async () => {
    await rpc(anna, 'send', { conversation_id: conv, inhalt: 'kein Anhang', typ: 'text' });
    const plain = (await rpc(anna, 'load_messages', { conversation_id: conv })).body.data.messages.at(-1).id;
    assert.equal((await rpc(anna, 'wa_web_import_vcard', { message_id: plain })).status, 400);
    const broken = await sendFile('BEGIN:VCARD\r\nthis is no card\r\n', 'kaputt.vcf');
    const res = await rpc(anna, 'wa_web_import_vcard', { message_id: broken });
    assert.deepEqual([res.status, res.body.error], [422, CARD_UNREADABLE]);
    assert.equal((await rpc(clara, 'wa_web_import_vcard', { message_id: plain })).status, 404);
  });
});

describe('calendar files', () => {
  const ics = (lines: string[]) => ['BEGIN:VCALENDAR', 'VERSION:2.0', 'PRODID:-//test//DE', ...lines, 'END:VCALENDAR', ''].join('\r\n');
  const vevent = (lines: string[]) => ['BEGIN:VEVENT', 'UID:1@test', 'DTSTAMP:20260101T000000Z', ...lines, 'END:VEVENT'];

  test('start and end in UTC from zoned, UTC and all-day times', () => {
    const cases: [string[], string, string | null][] = [
      [['DTSTART;TZID=Europe/Berlin:20260310T140000', 'DTEND;TZID=Europe/Berlin:20260310T153000'], '2026-03-10T13:00:00.000Z', '2026-03-10T14:30:00.000Z'],
      [['DTSTART;TZID=Europe/Berlin:20260710T140000', 'DURATION:PT1H'], '2026-07-10T12:00:00.000Z', '2026-07-10T13:00:00.000Z'],
      [['DTSTART:20260310T090000Z', 'DTEND:20260310T100000Z'], '2026-03-10T09:00:00.000Z', '2026-03-10T10:00:00.000Z'],
      [['DTSTART;VALUE=DATE:20260310', 'DTEND;VALUE=DATE:20260311'], '2026-03-10', '2026-03-11'],
      [['DTSTART:20260310T090000Z'], '2026-03-10T09:00:00.000Z', null],
    ];
    for (const [lines, start, end] of cases) {
      const e = eventOfCalendar(ics(vevent(['SUMMARY:Termin', ...lines])))!;
      assert.deepEqual([e.start, e.end], [start, end], lines[0]);
    }
    assert.equal(eventOfCalendar(ics([])), null);
  });

  test('wa_web_event answers the attached event, nothing for a message without one', async () => {
    const msg = await sendFile(
      ics(vevent(['SUMMARY:Baubesprechung', 'DTSTART:20260310T090000Z', 'LOCATION:Baustelle Nord', 'DESCRIPTION:Mit Pl\\, Statik', 'URL:https://meet.test/x'])),
      'termin.ics',
    );
    const res = await rpc(anna, 'wa_web_event', { message_id: msg });
    assert.deepEqual(res.body.data, {
      title: 'Baubesprechung',
      start: '2026-03-10T09:00:00.000Z',
      end: null,
      location: 'Baustelle Nord',
      description: 'Mit Pl, Statik',
      url: 'https://meet.test/x',
    });
    await rpc(anna, 'send', { conversation_id: conv, inhalt: 'Text', typ: 'text' });
    const plain = (await rpc(anna, 'load_messages', { conversation_id: conv })).body.data.messages.at(-1).id;
    assert.deepEqual([(await rpc(anna, 'wa_web_event', { message_id: plain })).body.data], [null]);
  });
});
