import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import sharp from 'sharp';
import {
  ADMINS_ONLY,
  BAD_CONTEXT,
  BAD_DESCRIPTION,
  BAD_TITLE,
  BAD_TYPE,
  NO_SCREENSHOT,
  SCREENSHOT_NOT_JPEG,
  SCREENSHOT_TOO_LARGE,
  TICKET_NOT_FOUND,
} from '../src/feedback.ts';
import { Browser, signInDemoUsers, startService, type Running } from './helpers.ts';

let svc: Running;
let anna: Browser, ben: Browser, admin: Browser, clara: Browser;
let jpeg: Buffer;
before(async () => {
  svc = await startService();
  ({ anna, ben, admin, clara } = await signInDemoUsers(svc.base));
  jpeg = await sharp({ create: { width: 320, height: 180, channels: 3, background: '#141619' } })
    .jpeg({ quality: 90 })
    .toBuffer();
});
after(() => svc.close());

const dataUrl = (bytes: Buffer, type = 'image/jpeg') => `data:${type};base64,${bytes.toString('base64')}`;
const CONTEXT = { surface: 'tavrin', version: '0.27.0', view: 'full', nav: 'dash', url: 'http://127.0.0.1/', viewport: '1280×800' };
const report = (over: Record<string, unknown> = {}) => ({ typ: 'bug', titel: 'Anrufliste lädt nicht', beschreibung: '', screenshot: null, context: CONTEXT, ...over });
const send = async (b: Browser, over: Record<string, unknown> = {}) => {
  const res = await b.post('/api/feedback', report(over));
  assert.equal(res.status, 200, res.text);
  return res.body.ticket_nr as number;
};

describe('feedback tickets', () => {
  test('each company counts its own tickets; the administrator reads one back with its picture', async () => {
    const first = await send(anna, { typ: 'feature', titel: '  Rufliste nach Gruppe filtern  ', beschreibung: ' bitte ', screenshot: dataUrl(jpeg) });
    // Sent at the same moment, every report still gets a number of its own.
    const more = await Promise.all([send(ben), send(anna), send(ben)]);
    assert.deepEqual([first, ...more.sort((a, b) => a - b)], [1, 2, 3, 4]);
    assert.equal(await send(clara), 1);

    const res = await admin.get(`/api/admin/feedback/${first}`);
    assert.equal(res.status, 200, res.text);
    const t = res.body.ticket;
    assert.deepEqual([t.nr, t.typ, t.titel, t.beschreibung, t.context], [1, 'feature', 'Rufliste nach Gruppe filtern', 'bitte', CONTEXT]);
    assert.deepEqual(t.screenshot, { width: 320, height: 180, url: '/api/admin/feedback/1/screenshot' });
    const pic = await fetch(svc.base + t.screenshot.url, { headers: { cookie: admin.cookieHeader } });
    assert.equal(pic.headers.get('content-type'), 'image/jpeg');
    assert.deepEqual(Buffer.from(await pic.arrayBuffer()), jpeg);

    const bare = await admin.get('/api/admin/feedback/2/screenshot');
    assert.deepEqual([bare.status, bare.body.error], [404, NO_SCREENSHOT]);
    // Clara's ticket is Nordlicht's number 1: the Demo administrator sees only Demo's, and only up to 4.
    assert.deepEqual([(await admin.get('/api/admin/feedback/5')).body.error], [TICKET_NOT_FOUND]);
    for (const b of [anna, clara]) {
      const refused = await b.get('/api/admin/feedback/1');
      assert.deepEqual([refused.status, refused.body.error], [403, ADMINS_ONLY]);
    }
  });

  test('what is refused, with the reason, stores nothing', async () => {
    const png = await sharp({ create: { width: 8, height: 8, channels: 3, background: '#fff' } })
      .png()
      .toBuffer();
    const cases: [string, Record<string, unknown>, string][] = [
      ['unknown type', { typ: 'lob' }, BAD_TYPE],
      ['blank title', { titel: '   ' }, BAD_TITLE],
      ['title too long', { titel: 'x'.repeat(201) }, BAD_TITLE],
      ['description too long', { beschreibung: 'x'.repeat(8001) }, BAD_DESCRIPTION],
      ['a PNG', { screenshot: dataUrl(png, 'image/png') }, SCREENSHOT_NOT_JPEG],
      ['a PNG called JPEG', { screenshot: dataUrl(png) }, SCREENSHOT_NOT_JPEG],
      ['a cut-off JPEG', { screenshot: dataUrl(jpeg.subarray(0, jpeg.length - 200)) }, SCREENSHOT_NOT_JPEG],
      ['not base64', { screenshot: `data:image/jpeg;base64,${jpeg.toString('base64').slice(0, 40)}<script>` }, SCREENSHOT_NOT_JPEG],
      ['a web address', { screenshot: 'https://example.org/a.jpg' }, SCREENSHOT_NOT_JPEG],
      ['context as text', { context: 'full' }, BAD_CONTEXT],
      ['context value not text', { context: { ...CONTEXT, viewport: 1280 } }, BAD_CONTEXT],
      ['more than 8 MB', { screenshot: dataUrl(Buffer.concat([jpeg, Buffer.alloc(8 * 1024 * 1024)])) }, SCREENSHOT_TOO_LARGE],
    ];
    for (const [name, over, error] of cases) {
      const res = await anna.post('/api/feedback', report(over));
      assert.deepEqual([res.status, res.body.error], [400, error], name);
    }
    // Past the route's own body limit the sender still hears why.
    const huge = await anna.post('/api/feedback', report({ beschreibung: 'x'.repeat(12 * 1024 * 1024) }));
    assert.deepEqual([huge.status, huge.body.error], [413, SCREENSHOT_TOO_LARGE]);
    assert.equal(await send(anna), 5);
  });
});
