import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { phoneMatchKey } from '../src/contacts.ts';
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
        notes: null,
        phones: [
          { label: 'work', number_raw: '+49 69 90009 250', number_e164: '+496990009250', number_formatted: '069 90009250', is_primary: true },
        ],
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
