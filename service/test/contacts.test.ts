import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import Database from 'better-sqlite3';
import { ContactStore, phoneMatchKey } from '../src/contacts.ts';
import { openDatabase } from '../src/db.ts';
import { Browser, startService, type Running } from './helpers.ts';

let svc: Running;
let anna: Browser;
let clara: Browser;
before(async () => {
  svc = await startService();
  anna = await new Browser(svc.base).login('anna@demo.test');
  clara = await new Browser(svc.base).login('clara@nord.test');
});
after(() => svc.close());

const resolve = (b: Browser, phone: string) => b.get(`/api/contacts/resolve?phone=${encodeURIComponent(phone)}`);

describe('phone numbers', () => {
  test('are compared in one form', () => {
    for (const [text, key] of [
      ['0681 123456', '+49681123456'],
      ['+49681123456', '+49681123456'],
      ['0049 681 123456', '+49681123456'],
      ['+49 (0)681 / 12 34-56', '+49681123456'],
      ['+49 0681 123456', '+49681123456'],
      ['tel:+49-681-123456', '+49681123456'],
      ['0033 1 23 45 67 89', '+33123456789'],
      // Only Germany drops the trunk zero.
      ['+39 06 1234567', '+39061234567'],
      ['101', '101'],
      ['', null],
      ['0', null],
      ['anonymous', null],
      ['0681 12ab', null],
    ] as const) {
      assert.equal(phoneMatchKey(text), key, text);
    }
  });
});

describe('caller resolution', () => {
  test('a number in any usual form names the contact of the own company', async () => {
    for (const [phone, name] of [
      ['030 23125 101', 'Petra Schneider'],
      ['+493023125101', 'Petra Schneider'],
      ['0049 30 23125101', 'Petra Schneider'],
      ['+49 (0)30 23125-100', 'Petra Schneider'],
      ['069/90009250', 'Karl Weber'],
      ['+494066969301', 'Hausverwaltung Möller'],
      // Stored only as typed, without an E.164 form.
      ['+49 221 4710123', 'Jana Krüger'],
    ] as const) {
      const res = await resolve(anna, phone);
      assert.equal(res.status, 200, phone);
      assert.equal(res.body.found, true, phone);
      assert.equal(res.body.contact.display_name, name, phone);
    }
  });

  test('the answer carries the contact record with its phones', async () => {
    const { body } = await resolve(anna, '06990009250');
    assert.deepEqual(body, {
      found: true,
      contact: {
        id: body.contact.id,
        rev: 1,
        contact_type: 'person',
        display_name: 'Karl Weber',
        first_name: 'Karl',
        last_name: 'Weber',
        organization_name: 'Weber Elektro KG',
        job_title: 'Vertrieb',
        relationship_type: 'supplier',
        website: null,
        birthday: null,
        notes: null,
        phones: [
          { label: 'work', number_raw: '+49 69 90009 250', number_e164: '+496990009250', number_formatted: '069 90009250', is_primary: true },
        ],
        emails: [],
        addresses: [],
        links: [],
        photo_url: null,
      },
    });
  });

  test('unknown numbers, colleagues and other companies are no match', async () => {
    for (const [who, phone] of [
      [anna, '030 23125 999'],
      [anna, 'anonymous'],
      [anna, '102'],
      // Frieda Jensen is Nordlicht KG's contact.
      [anna, '089 99998 777'],
    ] as const) {
      const res = await resolve(who, phone);
      assert.equal(res.status, 200, phone);
      assert.deepEqual(res.body, { found: false, contact: null }, phone);
    }
    // The same number is another contact in each company.
    assert.equal((await resolve(clara, '030 23125 101')).body.contact.display_name, 'Olaf Hansen');
    assert.equal((await resolve(anna, '030 23125 101')).body.contact.display_name, 'Petra Schneider');
  });

  test('needs a session and a number', async () => {
    assert.equal((await resolve(new Browser(svc.base), '030 23125 101')).status, 401);
    assert.equal((await anna.get('/api/contacts/resolve')).status, 400);
  });
});

const idOf = async (b: Browser, name: string): Promise<number> => {
  const found = (await b.get(`/api/contacts?q=${encodeURIComponent(name)}`)).body.contacts.filter((c: any) => c.display_name === name);
  assert.equal(found.length, 1, name);
  return found[0].id;
};
const patch = (b: Browser, id: number, body: unknown, rev?: number | string) =>
  b.request('PATCH', `/api/contacts/${id}`, body, rev === undefined ? {} : { 'if-match': String(rev) });

/** The body the data sheet sends when it creates a contact. */
function sheetBody(over: Record<string, unknown> = {}) {
  return {
    contact_type: 'person',
    display_name: 'Lea Wolf',
    first_name: 'Lea',
    last_name: 'Wolf',
    organization_name: 'Wolf & Söhne <GmbH>',
    job_title: 'Einkauf',
    relationship_type: 'lead_a',
    website: 'wolf.example',
    birthday: '1980-02-29T00:00:00Z',
    notes: '  Ruft gern <b>früh</b> an.\nZweite Zeile ',
    phones: [
      { label: 'mobile', raw: '0170 5550 123', number_raw: '0170 5550 123', is_primary: true },
      { label: 'satellite', raw: '+49 (0)681 99 77', number_raw: '+49 (0)681 99 77', is_primary: false },
      { label: 'work', raw: '', number_raw: '', is_primary: false },
    ],
    emails: [{ label: 'work', email: 'Lea.Wolf@Wolf.example', is_primary: true }],
    addresses: [
      { label: 'work', street: 'Am Markt 1', zip: '66111', city: 'Saarbrücken', country: null },
      { label: 'home', street: null, zip: null, city: null, country: null },
    ],
    origin_source: 'tavrin',
    ...over,
  };
}

describe('contact records', () => {
  test('a contact is stored as the data sheet sends it and read back as text, with E.164 forms and unknown labels kept', async () => {
    const created = await anna.post('/api/contacts', sheetBody());
    assert.equal(created.status, 200, created.text);
    assert.equal(created.body.created, true);
    assert.equal(created.body.linked_interactions, 0);
    const { contact } = (await anna.get(`/api/contacts/${created.body.id}`)).body;
    assert.deepEqual(contact, {
      id: created.body.id,
      rev: 1,
      contact_type: 'person',
      display_name: 'Lea Wolf',
      first_name: 'Lea',
      last_name: 'Wolf',
      organization_name: 'Wolf & Söhne <GmbH>',
      job_title: 'Einkauf',
      relationship_type: 'lead_a',
      website: 'wolf.example',
      birthday: '1980-02-29',
      notes: '  Ruft gern <b>früh</b> an.\nZweite Zeile ',
      phones: [
        { label: 'mobile', number_raw: '0170 5550 123', number_e164: '+491705550123', number_formatted: null, is_primary: true },
        { label: 'satellite', number_raw: '+49 (0)681 99 77', number_e164: '+496819977', number_formatted: null, is_primary: false },
      ],
      emails: [{ label: 'work', email: 'Lea.Wolf@Wolf.example', is_primary: true }],
      addresses: [{ label: 'work', street: 'Am Markt 1', zip: '66111', city: 'Saarbrücken', country: null }],
      links: [],
      photo_url: null,
    });
    // The new number names its contact at once.
    assert.equal((await resolve(anna, '+491705550123')).body.contact.display_name, 'Lea Wolf');
  });

  test('bodies that do not fit are refused and store nothing', async () => {
    const before = (await anna.get('/api/contacts')).body.contacts.length;
    for (const [what, body] of [
      ['no name at all', sheetBody({ display_name: ' ', first_name: '', last_name: null, organization_name: '' })],
      ['a name too long', sheetBody({ display_name: 'x'.repeat(201) })],
      ['an unknown kind', sheetBody({ contact_type: 'robot' })],
      ['phones not a list', sheetBody({ phones: { raw: '0681 1' } })],
      ['a birthday that is no date', sheetBody({ birthday: 'morgen' })],
      ['too many numbers', sheetBody({ phones: Array.from({ length: 31 }, (_, i) => ({ raw: `0681 ${i}` })) })],
      ['a link without system', sheetBody({ links: [{ external_id: '7' }] })],
    ] as const) {
      const res = await anna.post('/api/contacts', body);
      assert.equal(res.status, 400, what);
      assert.equal(typeof res.body.error, 'string', what);
    }
    assert.equal((await anna.get('/api/contacts')).body.contacts.length, before);
  });

  test('a name is derived from first and last name, else the company, when none is given', async () => {
    for (const [body, name] of [
      [{ first_name: ' Tom ', last_name: 'Tal', phones: [{ raw: '0681 700 1' }] }, 'Tom Tal'],
      [{ organization_name: 'Tal Bau AG', phones: [{ raw: '0681 700 2' }] }, 'Tal Bau AG'],
    ] as const) {
      const res = await anna.post('/api/contacts', body);
      assert.equal(res.status, 200, res.text);
      assert.equal((await anna.get(`/api/contacts/${res.body.id}`)).body.contact.display_name, name);
    }
  });
});

describe('creating a contact the company already has', () => {
  test('the same number in another form, or the same e-mail in other case, merges into the existing contact', async () => {
    const karl = await idOf(anna, 'Karl Weber');
    const before = (await anna.get(`/api/contacts/${karl}`)).body.contact;
    const res = await anna.post(
      '/api/contacts',
      sheetBody({
        display_name: 'K. Weber',
        first_name: 'K.',
        last_name: 'Weber',
        organization_name: 'Anders GmbH',
        job_title: 'Chef',
        website: 'weber.example',
        notes: 'neu',
        phones: [
          { label: 'work', raw: '069 / 90009-250', number_raw: '069 / 90009-250', is_primary: true },
          { label: 'mobile', raw: '0171 222 333', number_raw: '0171 222 333', is_primary: false },
        ],
        emails: [{ label: 'work', email: 'karl@weber.example', is_primary: true }],
      }),
    );
    assert.deepEqual(res.body, { id: karl, created: false, linked_interactions: 0 });
    const merged = (await anna.get(`/api/contacts/${karl}`)).body.contact;
    // What the contact had stays; what it lacked is added.
    assert.equal(merged.rev, before.rev + 1);
    assert.deepEqual(
      [merged.display_name, merged.first_name, merged.organization_name, merged.job_title, merged.website, merged.notes],
      ['Karl Weber', 'Karl', 'Weber Elektro KG', 'Vertrieb', 'weber.example', 'neu'],
    );
    assert.deepEqual(
      merged.phones.map((p: any) => [p.number_e164, p.is_primary]),
      [
        ['+496990009250', true],
        ['+49171222333', false],
      ],
    );
    assert.deepEqual(merged.emails.map((e: any) => e.email), ['karl@weber.example']);

    const byMail = await anna.post('/api/contacts', { display_name: 'Jemand', emails: [{ email: 'KARL@Weber.Example' }], phones: [] });
    assert.deepEqual(byMail.body, { id: karl, created: false, linked_interactions: 0 });
    // Nothing new: the revision stays.
    assert.equal((await anna.get(`/api/contacts/${karl}`)).body.contact.rev, merged.rev);
  });

  test("another company's contact with the number is no match", async () => {
    // Frieda Jensen's number belongs to Nordlicht KG.
    const res = await anna.post('/api/contacts', { display_name: 'Frieda bei Demo', phones: [{ raw: '089 99998 777' }] });
    assert.equal(res.body.created, true);
    const frieda = await idOf(clara, 'Frieda Jensen');
    assert.equal((await clara.get(`/api/contacts/${frieda}`)).body.contact.rev, 1);
    // And the same number at Nordlicht KG merges into Nordlicht's contact.
    const olaf = await clara.post('/api/contacts', { display_name: 'Neu', phones: [{ raw: '+49 30 23125101' }] });
    assert.deepEqual(olaf.body, { id: await idOf(clara, 'Olaf Hansen'), created: false, linked_interactions: 0 });
  });
});

describe('changing a contact', () => {
  test('a change needs the current revision; an outdated or missing one is refused with the current one and changes nothing', async () => {
    const id = (await anna.post('/api/contacts', { display_name: 'Rev Test', phones: [{ raw: '0681 800 1' }] })).body.id;
    const first = await patch(anna, id, { job_title: 'Erste' }, 1);
    assert.equal(first.status, 200, first.text);
    assert.equal(first.body.rev, 2);
    assert.equal(first.body.contact.job_title, 'Erste');
    for (const rev of [undefined, 1, 3, 'abc', '"2x"']) {
      const res = await patch(anna, id, { job_title: 'Überschrieben' }, rev);
      assert.equal(res.status, 409, String(rev));
      assert.deepEqual(res.body, { error: 'rev_conflict', current_rev: 2 }, String(rev));
    }
    assert.equal((await anna.get(`/api/contacts/${id}`)).body.contact.job_title, 'Erste');
    // ETag spellings of the revision are understood.
    const second = await patch(anna, id, { job_title: 'Zweite', phones: [{ label: 'fax', raw: '0681 800 9' }] }, 'W/"2"');
    assert.equal(second.status, 200, second.text);
    assert.equal(second.body.contact.rev, 3);
    assert.deepEqual(second.body.contact.phones.map((p: any) => [p.label, p.number_e164]), [['fax', '+496818009']]);
  });

  test('only the fields sent change; an emptied display name is derived again', async () => {
    const id = (
      await anna.post('/api/contacts', { display_name: 'Hand Name', first_name: 'Ina', last_name: 'Roth', notes: 'bleibt', phones: [] })
    ).body.id;
    const res = await patch(anna, id, { display_name: '', emails: [{ email: 'ina@roth.example' }] }, 1);
    assert.equal(res.status, 200, res.text);
    const c = res.body.contact;
    assert.deepEqual([c.display_name, c.notes, c.emails.length], ['Ina Roth', 'bleibt', 1]);
  });
});

describe('search', () => {
  test('finds by name, company, e-mail and by the digits of a number in any usual form', async () => {
    for (const [q, expected] of [
      ['schneider', ['Petra Schneider']],
      ['HAUSTECHNIK', ['Petra Schneider']],
      ['möller', ['Hausverwaltung Möller']],
      ['MÖLLER', ['Hausverwaltung Möller']],
      ['0221 4710', ['Jana Krüger']],
      ['+49 69 90009', ['Karl Weber']],
      ['069 90009', ['Karl Weber']],
      ['karl@weber', ['Karl Weber']],
      // Another company's contact.
      ['Hansen', []],
      ['%', []],
    ] as const) {
      const res = await anna.get(`/api/contacts?q=${encodeURIComponent(q)}`);
      assert.equal(res.status, 200, q);
      assert.deepEqual(res.body.contacts.map((c: any) => c.display_name), expected, q);
    }
  });

  test('the limit is kept and bounded', async () => {
    assert.equal((await anna.get('/api/contacts?q=e&limit=2')).body.contacts.length, 2);
    for (const limit of ['0', '101', 'viele']) assert.equal((await anna.get(`/api/contacts?q=e&limit=${limit}`)).status, 400, limit);
  });
});

describe('company scope', () => {
  test("a user of another company can neither read nor change a company's contact", async () => {
    const petra = await idOf(anna, 'Petra Schneider');
    for (const res of [
      await clara.get(`/api/contacts/${petra}`),
      await clara.get(`/api/contacts/${petra}/akte`),
      await patch(clara, petra, { notes: 'fremd' }, 1),
    ]) {
      assert.equal(res.status, 404);
    }
    const names = (await clara.get('/api/contacts')).body.contacts.map((c: any) => c.display_name);
    assert.ok(!names.includes('Petra Schneider'));
    assert.ok(names.includes('Olaf Hansen'));
    assert.equal((await anna.get(`/api/contacts/${petra}`)).body.contact.notes, null);
  });

  test('addresses are the own company’s', async () => {
    await clara.post('/api/contacts', { display_name: 'Nord Adresse', phones: [], addresses: [{ street: 'Nordweg 2', city: 'Kiel' }] });
    const demo = (await anna.get('/api/addresses')).body.addresses;
    assert.ok(demo.some((a: any) => a.street === 'Am Markt 1' && a.display_name === 'Lea Wolf'));
    assert.ok(!demo.some((a: any) => a.street === 'Nordweg 2'));
    assert.deepEqual(
      (await clara.get('/api/addresses')).body.addresses.map((a: any) => [a.display_name, a.street, a.city]),
      [['Nord Adresse', 'Nordweg 2', 'Kiel']],
    );
  });
});

describe('caller context and dossier', () => {
  test('the caller context names the company’s contacts of the number, with notes and roles; outside systems are not connected', async () => {
    const ctxOf = async (b: Browser, phone: string) => (await b.get(`/api/resolve/by-phone?phone=${encodeURIComponent(phone)}&history_limit=5`)).body;
    const demo = await ctxOf(anna, '+49 30 23125101');
    assert.deepEqual(demo.hub, [
      {
        id: await idOf(anna, 'Petra Schneider'),
        display_name: 'Petra Schneider',
        organization_name: 'Schneider Haustechnik GmbH',
        notes: null,
        roles: [{ role: 'Geschäftsführerin' }, { role: 'Kunde' }],
      },
    ]);
    assert.deepEqual(demo.brenna, { available: false, match: null });
    assert.deepEqual(demo.erp, { available: false, customers: [] });
    assert.deepEqual(demo.history, { stats: { total: 0, missed: 0, open_items: 0, first_at: null }, calls: [] });
    assert.deepEqual((await ctxOf(clara, '030 23125 101')).hub.map((h: any) => h.display_name), ['Olaf Hansen']);
    assert.deepEqual((await ctxOf(anna, '0800 000 000')).hub, []);
    assert.deepEqual((await ctxOf(anna, 'anonymous')).hub, []);
  });

  test('the dossier says the job system is not connected', async () => {
    const petra = await idOf(anna, 'Petra Schneider');
    const res = await anna.get(`/api/contacts/${petra}/akte?refresh=1`);
    assert.equal(res.status, 200);
    assert.deepEqual(res.body.sources.brenna, { available: false, reason: 'nicht verbunden' });
  });
});

describe('a database of the version before', () => {
  test('keeps its contacts, which gain the new fields and lists', () => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tavrin-upgrade-'));
    try {
      const file = path.join(dir, 'service.sqlite');
      const old = new Database(file);
      old.exec(`
        CREATE TABLE tenants (id INTEGER PRIMARY KEY, name TEXT NOT NULL, slug TEXT NOT NULL UNIQUE, created_at TEXT NOT NULL);
        CREATE TABLE contacts (
          id INTEGER PRIMARY KEY, tenant_id INTEGER NOT NULL REFERENCES tenants(id) ON DELETE CASCADE,
          rev INTEGER NOT NULL DEFAULT 1, contact_type TEXT NOT NULL DEFAULT 'person', display_name TEXT NOT NULL,
          first_name TEXT, last_name TEXT, organization_name TEXT, job_title TEXT,
          relationship_type TEXT NOT NULL DEFAULT 'unknown', notes TEXT, created_at TEXT NOT NULL);
        CREATE TABLE contact_phones (
          id INTEGER PRIMARY KEY, contact_id INTEGER NOT NULL REFERENCES contacts(id) ON DELETE CASCADE,
          label TEXT NOT NULL DEFAULT 'other', number_raw TEXT NOT NULL, number_e164 TEXT, number_formatted TEXT,
          is_primary INTEGER NOT NULL DEFAULT 0, match_key TEXT);
        INSERT INTO tenants VALUES (1, 'Alt GmbH', 'alt', '2026-01-01 00:00:00');
        INSERT INTO contacts (id, tenant_id, rev, display_name, notes, created_at) VALUES (7, 1, 4, 'Alter Kontakt', 'von früher', '2026-01-01 00:00:00');
        INSERT INTO contact_phones (contact_id, label, number_raw, match_key) VALUES (7, 'work', '0681 1', '+496811');
        PRAGMA user_version = 2;
      `);
      old.close();
      const db = openDatabase(file);
      const record = new ContactStore(db, Date.now).record(1, 7) as any;
      assert.deepEqual(
        [record.display_name, record.rev, record.notes, record.website, record.photo_url, record.emails, record.phones.length],
        ['Alter Kontakt', 4, 'von früher', null, null, [], 1],
      );
      db.close();
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });
});
