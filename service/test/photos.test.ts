import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { PHOTO_TOO_LARGE, PHOTO_WRONG_TYPE } from '../src/photos.ts';
import { Browser, startService, type Running } from './helpers.ts';

let svc: Running;
let anna: Browser;
let clara: Browser;
let petra: number;
let dataDir: string;
before(async () => {
  dataDir = fs.mkdtempSync(path.join(process.env.TMPDIR ?? '/tmp', 'tavrin-photos-'));
  svc = await startService({ dataDir });
  anna = await new Browser(svc.base).login('anna@demo.test');
  clara = await new Browser(svc.base).login('clara@nord.test');
  const { contacts } = (await anna.get('/api/contacts?q=Petra')).body;
  petra = contacts[0].id;
});
after(async () => {
  await svc.close();
  fs.rmSync(dataDir, { recursive: true, force: true });
});

const PNG = Buffer.concat([Buffer.from('89504e470d0a1a0a0000000d49484452', 'hex'), Buffer.alloc(40, 1)]);
const JPEG = Buffer.concat([Buffer.from('ffd8ffe000104a464946', 'hex'), Buffer.alloc(40, 2)]);
const WEBP = Buffer.concat([Buffer.from('RIFF'), Buffer.from([40, 0, 0, 0]), Buffer.from('WEBPVP8 '), Buffer.alloc(32, 3)]);
const HTML = Buffer.from('<!doctype html><script>alert(document.cookie)</script>');

async function upload(b: Browser, id: number, bytes: Buffer, name: string, type: string, field = 'photo') {
  const form = new FormData();
  form.append(field, new Blob([new Uint8Array(bytes)], { type }), name);
  const res = await fetch(`${svc.base}/api/contacts/${id}/photo`, { method: 'POST', headers: { cookie: b.cookieHeader }, body: form });
  return { status: res.status, body: (await res.json()) as any };
}

const photoFiles = () => fs.readdirSync(path.join(dataDir, 'contact-photos'));

describe('contact photos', () => {
  test('the type is told by the bytes, not by name or claimed type; the file is named from ids only', async () => {
    let lastTag: string | null = null;
    for (const [bytes, name, claimed, expected] of [
      [PNG, 'urlaub.jpg', 'image/jpeg', 'image/png'],
      [JPEG, '../../etc/passwd', 'text/plain', 'image/jpeg'],
      [WEBP, 'bild', 'application/octet-stream', 'image/webp'],
      // Well below the limit but above the service's limit for JSON bodies.
      [Buffer.concat([PNG, Buffer.alloc(2 * 1024 * 1024)]), 'gross.png', 'image/png', 'image/png'],
    ] as const) {
      const before = (await anna.get(`/api/contacts/${petra}`)).body.contact.rev;
      const res = await upload(anna, petra, bytes, name, claimed);
      assert.equal(res.status, 200, `${name}: ${JSON.stringify(res.body)}`);
      const { contact } = (await anna.get(`/api/contacts/${petra}`)).body;
      assert.equal(contact.rev, before + 1, name);
      assert.equal(contact.photo_url, `/api/contacts/${petra}/photo`);
      const served = await fetch(`${svc.base}${contact.photo_url}?v=${contact.rev}`, { headers: { cookie: anna.cookieHeader } });
      assert.equal(served.status, 200);
      assert.equal(served.headers.get('content-type'), expected, name);
      assert.equal(served.headers.get('x-content-type-options'), 'nosniff');
      assert.ok(Buffer.from(await served.arrayBuffer()).equals(bytes), name);
      // Revalidated under its plain address: unchanged until the contact changes.
      const tag = served.headers.get('etag')!;
      const again = await fetch(`${svc.base}${contact.photo_url}`, { headers: { cookie: anna.cookieHeader, 'if-none-match': tag } });
      assert.equal(again.status, 304, name);
      assert.notEqual(tag, lastTag, name);
      lastTag = tag;
      // A new type replaces the old file instead of adding one.
      assert.deepEqual(photoFiles(), [`1-${petra}.${expected.slice(6).replace('jpeg', 'jpg')}`], name);
    }
  });

  test('other content, too large a file and a missing field are refused with a German message, and the photo stays', async () => {
    const before = (await anna.get(`/api/contacts/${petra}`)).body.contact;
    for (const [bytes, name, field, status, error] of [
      [HTML, 'foto.jpg', 'photo', 415, PHOTO_WRONG_TYPE],
      [Buffer.from('GIF89a' + 'x'.repeat(40)), 'alt.gif', 'photo', 415, PHOTO_WRONG_TYPE],
      [Buffer.concat([JPEG, Buffer.alloc(5 * 1024 * 1024)]), 'riesig.jpg', 'photo', 413, PHOTO_TOO_LARGE],
      [JPEG, 'foto.jpg', 'bild', 400, undefined],
    ] as const) {
      const res = await upload(anna, petra, bytes, name, 'image/jpeg', field);
      assert.equal(res.status, status, name);
      if (error) assert.equal(res.body.error, error, name);
      else assert.match(res.body.error, /photo/);
    }
    const after = (await anna.get(`/api/contacts/${petra}`)).body.contact;
    assert.deepEqual([after.rev, after.photo_url], [before.rev, before.photo_url]);
    assert.equal(photoFiles().length, 1);
  });

  test("another company's user can neither see, replace nor remove the photo", async () => {
    assert.equal((await clara.get(`/api/contacts/${petra}/photo`)).status, 404);
    assert.equal((await upload(clara, petra, PNG, 'x.png', 'image/png')).status, 404);
    assert.equal((await clara.request('DELETE', `/api/contacts/${petra}/photo`)).status, 404);
    assert.equal((await anna.get(`/api/contacts/${petra}/photo`)).status, 200);
  });

  test('removing the photo deletes its file and address and raises the revision', async () => {
    const before = (await anna.get(`/api/contacts/${petra}`)).body.contact.rev;
    const res = await anna.request('DELETE', `/api/contacts/${petra}/photo`);
    assert.equal(res.status, 200);
    const { contact } = (await anna.get(`/api/contacts/${petra}`)).body;
    assert.deepEqual([contact.rev, contact.photo_url], [before + 1, null]);
    assert.deepEqual(photoFiles(), []);
    assert.equal((await anna.get(`/api/contacts/${petra}/photo`)).status, 404);
  });
});
