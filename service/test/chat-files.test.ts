import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import sharp from 'sharp';
import { FILE_MAX_BYTES, FILE_WRONG_TYPE, PICTURE_UNREADABLE, sniffChatFile } from '../src/chat-files.ts';
import { DELETED_PREVIEW } from '../src/chat.ts';
import { Browser, signInDemoUsers, startService, type Running } from './helpers.ts';

let svc: Running;
let anna: Browser, ben: Browser, admin: Browser, clara: Browser;
let conv: number;
before(async () => {
  svc = await startService();
  ({ anna, ben, admin, clara } = await signInDemoUsers(svc.base));
  const nord = svc.db.prepare("SELECT id FROM tenants WHERE slug = 'nord'").get() as { id: number };
  svc.db.prepare("INSERT INTO tenant_modules (tenant_id, module) VALUES (?, 'chat')").run(nord.id);
  const ben_id = (svc.db.prepare("SELECT id FROM users WHERE email = 'ben@demo.test'").get() as { id: number }).id;
  conv = (await rpc(anna, 'create_direct', { partner_id: ben_id, partner_typ: 'user' })).body.data.conversation_id;
});
after(() => svc.close());

const rpc = (b: Browser, action: string, params: Record<string, unknown> = {}) => b.post('/api/chat/rpc', { action, params });

async function upload(b: Browser, bytes: Buffer, name: string, conversationId: number | string = conv, claimedType = 'application/octet-stream') {
  const form = new FormData();
  form.append('conversation_id', String(conversationId));
  form.append('datei', new Blob([new Uint8Array(bytes)], { type: claimedType }), name);
  const res = await fetch(svc.base + '/api/chat/upload', { method: 'POST', body: form, headers: { cookie: b.cookieHeader } });
  return { status: res.status, body: (await res.json()) as any };
}
const fileUrl = (p: string) => `/api/chat/file?path=${encodeURIComponent(p)}`;
const fetchFile = (b: Browser, p: string) => fetch(svc.base + fileUrl(p), { headers: { cookie: b.cookieHeader } });
const thumbPath = (p: string) => p.replace(/(\.[a-z0-9]+)$/, '_thumb$1');

const picture = (width: number, height: number, format: 'png' | 'jpeg' | 'gif' | 'webp') =>
  sharp({ create: { width, height, channels: 3, background: '#3a7' } }).toFormat(format).toBuffer();
const HTML = Buffer.from('<!doctype html><html><body><script>alert(document.cookie)</script></body></html>');

describe('sniffing', () => {
  test('the kind comes from the bytes; the name only chooses among kinds a container allows', () => {
    const zip = Buffer.from('PK\x03\x04rest-of-zip', 'latin1');
    const cfb = Buffer.from([0xd0, 0xcf, 0x11, 0xe0, 0xa1, 0xb1, 0x1a, 0xe1, 0, 0]);
    const cases: [Buffer, string, string | null][] = [
      [Buffer.from('%PDF-1.7\n'), 'a.exe', 'application/pdf'],
      [zip, 'brief.docx', 'application/vnd.openxmlformats-officedocument.wordprocessingml.document'],
      [zip, 'tabelle.xlsx', 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet'],
      [zip, 'archiv.html', 'application/zip'],
      [cfb, 'alt.xls', 'application/vnd.ms-excel'],
      [cfb, 'alt.msi', null],
      [Buffer.from('ID3\x04\x00', 'latin1'), 'x.mp3', 'audio/mpeg'],
      [Buffer.from('OggS\x00', 'latin1'), 'x.ogg', 'audio/ogg'],
      [Buffer.from([0x1a, 0x45, 0xdf, 0xa3, 0x9f]), 'sprach.webm', 'audio/webm'],
      [Buffer.from('\x00\x00\x00\x20ftypM4A \x00', 'latin1'), 'x.bin', 'audio/mp4'],
      [Buffer.from('\x00\x00\x00\x20ftypisom\x00', 'latin1'), 'x.mp4', 'video/mp4'],
      [Buffer.from('\ufeffBEGIN:VCARD\r\nVERSION:3.0\r\n'), 'k.vcf', 'text/vcard'],
      [Buffer.from('begin:vcalendar\r\n'), 'k.ics', 'text/calendar'],
      [HTML, 'bild.jpg', null],
      [Buffer.from('<svg xmlns="http://www.w3.org/2000/svg"/>'), 'x.svg', null],
      [Buffer.from('MZ\x90\x00', 'latin1'), 'x.pdf', null],
    ];
    for (const [bytes, name, mime] of cases) assert.equal(sniffChatFile(bytes, name)?.mime ?? null, mime, name);
  });
});

describe('upload and file', () => {
  test('a picture is stored with a thumbnail, sent by upload_complete and served inline to members only', async () => {
    const png = await picture(1200, 800, 'png');
    const up = await upload(anna, png, 'Baustelle.png', conv, 'text/html');
    assert.equal(up.status, 200, JSON.stringify(up.body));
    assert.deepEqual([up.body.success, up.body.datei_mime, up.body.datei_size, up.body.datei_name], [true, 'image/png', png.length, 'Baustelle.png']);

    const full = await fetchFile(anna, up.body.datei_path);
    assert.equal(full.status, 200);
    assert.equal(full.headers.get('content-type'), 'image/png');
    assert.equal(full.headers.get('x-content-type-options'), 'nosniff');
    assert.match(full.headers.get('content-disposition')!, /^inline;/);
    assert.ok(Buffer.from(await full.arrayBuffer()).equals(png));

    const thumb = await fetchFile(anna, thumbPath(up.body.datei_path));
    assert.equal(thumb.status, 200);
    const meta = await sharp(Buffer.from(await thumb.arrayBuffer())).metadata();
    assert.deepEqual([meta.format, meta.width, meta.height], ['png', 320, 213]);

    // Not sent yet: the partner is a member and may fetch it; another company may not.
    assert.equal((await fetchFile(ben, up.body.datei_path)).status, 200);
    assert.equal((await fetchFile(clara, up.body.datei_path)).status, 404);
    assert.equal((await fetchFile(admin, up.body.datei_path)).status, 404, 'a colleague outside the conversation');

    const done = await rpc(anna, 'upload_complete', { conversation_id: conv, ...up.body, datei_mime: 'text/html', datei_size: 1 });
    assert.equal(done.status, 200, done.text);
    const m = (await rpc(ben, 'load_messages', { conversation_id: conv })).body.data.messages.at(-1);
    assert.deepEqual([m.typ, m.datei_path, m.datei_mime, m.datei_size], ['bild', up.body.datei_path, 'image/png', png.length], 'type and size as checked, not as claimed');
    assert.equal((await rpc(anna, 'upload_complete', { conversation_id: conv, ...up.body })).status, 404, 'a file is sent once');

    await rpc(anna, 'delete_message', { message_id: m.id });
    assert.equal((await fetchFile(ben, up.body.datei_path)).status, 404, 'a deleted message takes its file along');
    const listed = (await rpc(ben, 'load_conversations', { filter: 'alle' })).body.data.find((c: { id: number }) => c.id === conv);
    assert.deepEqual([listed.letzte_msg_typ, listed.letzte_nachricht], ['geloescht', DELETED_PREVIEW], 'a deleted picture is no picture in the list');
  });

  test('an HTML file is refused, whatever it is called or claims to be', async () => {
    for (const [name, type] of [
      ['seite.html', 'text/html'],
      ['bild.jpg', 'image/jpeg'],
      ['brief.pdf', 'application/pdf'],
    ]) {
      const res = await upload(anna, HTML, name!, conv, type);
      assert.equal(res.status, 415, name);
      assert.deepEqual([res.body.success, res.body.message], [false, FILE_WRONG_TYPE]);
    }
    assert.equal((svc.db.prepare('SELECT COUNT(*) AS n FROM chat_files WHERE mime LIKE ?').get('text/html%') as { n: number }).n, 0);
  });

  test('documents go out as downloads under the checked type and a clean name', async () => {
    const pdf = Buffer.from('%PDF-1.4\n%âãÏÓ\n1 0 obj<<>>endobj\ntrailer<<>>\n%%EOF\n', 'latin1');
    const up = await upload(anna, pdf, 'C:\\Users\\anna\\Übersicht Mai.html');
    assert.equal(up.status, 200, JSON.stringify(up.body));
    assert.equal(up.body.datei_name, 'Übersicht Mai.pdf');
    const res = await fetchFile(ben, up.body.datei_path);
    assert.equal(res.headers.get('content-type'), 'application/pdf');
    assert.equal(res.headers.get('content-disposition'), `attachment; filename="_bersicht Mai.pdf"; filename*=UTF-8''%C3%9Cbersicht%20Mai.pdf`);
    const card = await upload(anna, Buffer.from('BEGIN:VCARD\r\nVERSION:3.0\r\nFN:X\r\nEND:VCARD\r\n'), 'x.vcf');
    const cardRes = await fetchFile(anna, card.body.datei_path);
    assert.deepEqual([cardRes.headers.get('content-type'), cardRes.headers.get('content-disposition')?.split(';')[0]], ['text/vcard', 'attachment']);
  });

  test('refusals: too large, a broken picture, no file, a foreign conversation, a thumbnail of a non-picture', async () => {
    const big = Buffer.alloc(FILE_MAX_BYTES + 1);
    Buffer.from('%PDF-').copy(big);
    assert.equal((await upload(anna, big, 'gross.pdf')).status, 413);
    const broken = Buffer.concat([Buffer.from([0xff, 0xd8, 0xff, 0xe0]), Buffer.alloc(200, 7)]);
    const res = await upload(anna, broken, 'kaputt.jpg');
    assert.deepEqual([res.status, res.body.message], [415, PICTURE_UNREADABLE]);
    assert.equal((await upload(anna, Buffer.alloc(0), 'leer.pdf')).status, 400);
    assert.equal((await upload(clara, await picture(10, 10, 'png'), 'x.png', conv)).status, 404);
    const pdf = await upload(anna, Buffer.from('%PDF-1.4\n'), 'a.pdf');
    assert.equal((await fetchFile(anna, thumbPath(pdf.body.datei_path))).status, 404);
    assert.equal((await fetchFile(anna, '../../etc/passwd')).status, 404);
  });

  test('every picture kind gets a thumbnail in a format a browser shows', async () => {
    for (const [format, mime] of [
      ['jpeg', 'image/jpeg'],
      ['gif', 'image/png'],
      ['webp', 'image/webp'],
    ] as const) {
      const up = await upload(anna, await picture(50, 40, format), `x.${format}`);
      assert.equal(up.status, 200, format);
      const thumb = await fetchFile(anna, thumbPath(up.body.datei_path));
      assert.deepEqual([thumb.status, thumb.headers.get('content-type')], [200, mime], format);
    }
  });
});
