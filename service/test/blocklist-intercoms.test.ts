import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { Browser, startService, type Running } from './helpers.ts';

let svc: Running;
let anna: Browser;
let ben: Browser;
let clara: Browser;
before(async () => {
  svc = await startService();
  anna = await new Browser(svc.base).login('anna@demo.test');
  ben = await new Browser(svc.base).login('ben@demo.test');
  clara = await new Browser(svc.base).login('clara@nord.test');
});
after(() => svc.close());

const check = async (b: Browser, number: string) => (await b.get(`/api/calls/blocklist?number=${encodeURIComponent(number)}`)).body;

describe('block list', () => {
  test('a number blocked in one form is blocked in every form, for the whole company, once', async () => {
    const added = await anna.post('/api/calls/blocklist', { number: ' 0681 / 123 456 ', label: 'Werbeanrufe <GmbH>' });
    assert.equal(added.status, 200, added.text);
    const { item } = added.body;
    assert.deepEqual([item.number, item.label, item.match_key], ['0681 / 123 456', 'Werbeanrufe <GmbH>', '+49681123456']);
    for (const form of ['+49681123456', '0049 681 123456', '+49 (0)681 12 34 56']) {
      assert.deepEqual(await check(ben, form), { blocked: true, entry: item }, form);
    }
    assert.deepEqual(await check(ben, '0681 123457'), { blocked: false, entry: null });
    // Blocking it again keeps the one entry.
    assert.deepEqual((await ben.post('/api/calls/blocklist', { number: '+49681123456' })).body, { item });
    assert.equal((await anna.get('/api/calls/blocklist')).body.items.length, 1);

    assert.equal((await ben.request('DELETE', `/api/calls/blocklist/${item.id}`)).status, 200);
    assert.deepEqual(await check(anna, '0681 123456'), { blocked: false, entry: null });
    assert.equal((await ben.request('DELETE', `/api/calls/blocklist/${item.id}`)).status, 404);
  });

  test('what is no number is refused', async () => {
    for (const number of ['', 'anonymous', '0681 12ab', 'x'.repeat(65)]) {
      assert.equal((await anna.post('/api/calls/blocklist', { number })).status, 400, number);
    }
    assert.equal((await anna.post('/api/calls/blocklist', {})).status, 400);
  });

  test("another company neither sees nor removes a company's block, and keeps its own list", async () => {
    const { item } = (await anna.post('/api/calls/blocklist', { number: '030 555 0001' })).body;
    assert.deepEqual(await check(clara, '030 555 0001'), { blocked: false, entry: null });
    assert.deepEqual((await clara.get('/api/calls/blocklist')).body.items, []);
    assert.equal((await clara.request('DELETE', `/api/calls/blocklist/${item.id}`)).status, 404);
    assert.equal((await check(anna, '030 555 0001')).blocked, true);
    const own = (await clara.post('/api/calls/blocklist', { number: '030 555 0001' })).body.item;
    assert.notEqual(own.id, item.id);
  });
});

describe('door stations', () => {
  test("the company's stations come with a camera address the host can fetch without a session", async () => {
    const { items } = (await anna.get('/api/calls/intercoms')).body;
    assert.equal(items.length, 1);
    const [station] = items;
    assert.deepEqual(
      [station.number, station.display_name, station.intercom_stream_type, station.intercom_open_code],
      ['190', 'Haustür', 'mjpeg', '1'],
    );
    assert.match(station.intercom_video_url, /^http:\/\/tavrin\.test:8080\/api\/cameras\/[\w-]{32}\/stream\?fps=5$/);
    // The still picture a client derives from the stream address when it cannot relay the stream.
    const local = new URL(station.intercom_video_url).pathname.replace(/\/stream$/, '/snapshot');
    const picture = await fetch(svc.base + local);
    assert.equal(picture.status, 200);
    assert.equal(picture.headers.get('content-type'), 'image/jpeg');
    assert.deepEqual([...Buffer.from(await picture.arrayBuffer()).subarray(0, 3)], [0xff, 0xd8, 0xff]);
    // Only the address handed out leads to the picture.
    assert.equal((await fetch(`${svc.base}/api/cameras/${'A'.repeat(32)}/snapshot`)).status, 404);
  });

  test("another company sees none of them", async () => {
    assert.deepEqual((await clara.get('/api/calls/intercoms')).body, { items: [] });
  });
});
