import assert from 'node:assert/strict';
import { execFile, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { after, before, describe, test } from 'node:test';
import { readWav } from '../src/recordings.ts';
import { hashPassword } from '../src/secrets.ts';
import { AUDIO_WRONG_TYPE, depositMessage, GREETING_MAX_BYTES, NO_MAILBOX } from '../src/voicemail.ts';
import { speak, SpeechUnavailable, toneWav } from '../src/voicemail-speech.ts';
import { Browser, PASSWORD, signInDemoUsers, startService, type Running } from './helpers.ts';

const haveEspeak = spawnSync('espeak-ng', ['--version']).status === 0;
const NO_ESPEAK = 'espeak-ng is not installed (scripts/setup.sh installs it)';

let svc: Running;
let anna: Browser, ben: Browser, admin: Browser, clara: Browser;
let nomad: Browser;
before(async () => {
  svc = await startService();
  ({ anna, ben, admin, clara } = await signInDemoUsers(svc.base));
  // A colleague with a login but no extension: no mailbox.
  const demo = svc.db.prepare("SELECT id FROM tenants WHERE slug = 'demo'").get() as { id: number };
  svc.db
    .prepare("INSERT INTO users (tenant_id, email, name, role, ext, password_hash, created_at) VALUES (?, 'nomad@demo.test', 'Nina Nomad', 'user', NULL, ?, '2026-01-01 00:00:00')")
    .run(demo.id, await hashPassword(PASSWORD));
  nomad = await new Browser(svc.base).login('nomad@demo.test');
});
after(() => svc.close());

const fetchAs = (b: Browser, url: string, init: RequestInit = {}) =>
  fetch(svc.base + url, { ...init, headers: { cookie: b.cookieHeader, ...(init.headers as Record<string, string>) } });

async function postForm(b: Browser, url: string, fields: Record<string, string>, audio?: Buffer) {
  const form = new FormData();
  for (const [k, v] of Object.entries(fields)) form.append(k, v);
  if (audio) form.append('audio', new Blob([new Uint8Array(audio)], { type: 'audio/wav' }), 'greeting.wav');
  const res = await fetchAs(b, url, { method: 'POST', body: form });
  return { status: res.status, body: (await res.json()) as any };
}

const userId = (email: string) => (svc.db.prepare('SELECT id, tenant_id FROM users WHERE email = ?').get(email) as { id: number; tenant_id: number });
const deposit = (email: string, callerid: string, audio = toneWav(2)) => {
  const u = userId(email);
  return depositMessage(svc.db, svc.ctx.live, { tenantId: u.tenant_id, userId: u.id }, { callerid, audio, at: svc.ctx.now() });
};
const messages = async (b: Browser) => {
  const res = await b.get('/api/calls/voicemail-messages');
  assert.equal(res.status, 200, res.text);
  return res.body.items as { folder: string; id: string; callerid: string; origtime: string; duration: string }[];
};
const audioOf = async (b: Browser, url: string, headers: Record<string, string> = {}) => {
  const res = await fetchAs(b, url, { headers });
  return { res, bytes: Buffer.from(await res.arrayBuffer()) };
};

describe('voicemail messages', () => {
  test('the demo mailbox holds spoken messages in INBOX and Old; nobody else sees them', async () => {
    const items = await messages(anna);
    assert.deepEqual(
      items.map((m) => [m.folder, m.callerid]),
      [
        ['INBOX', '"Petra Schneider" <+493023125101>'],
        ['INBOX', '"+496990009250" <+496990009250>'],
        ['Old', '"Müller" <+4968112345>'],
      ],
    );
    for (const m of items) {
      assert.match(m.origtime, /^\d{10}$/);
      const { res, bytes } = await audioOf(anna, `/api/calls/voicemail-messages/${m.folder}/${m.id}/stream`);
      assert.equal(res.status, 200);
      assert.equal(res.headers.get('content-type'), 'audio/wav');
      const wav = readWav(bytes);
      assert.ok(wav && wav.dataBytes > 0, 'a playable WAV');
      assert.equal(Number(m.duration), Math.max(1, Math.round(wav.dataBytes / (wav.sampleRate * 2))));
      if (haveEspeak) assert.ok(Number(m.duration) >= 3, `spoken, not a beep: ${m.duration} s`);
    }
    // Clara (another company) holds a message with the same folder and number as Anna's first.
    const own = deposit('clara@nord.test', '"Olaf" <+493023125101>');
    const first = items[0]!;
    assert.equal(own.id, first.id);
    assert.deepEqual(await messages(ben), []);
    assert.deepEqual((await messages(clara)).map((m) => m.callerid), ['"Olaf" <+493023125101>']);
    const path = `/api/calls/voicemail-messages/${first.folder}/${first.id}`;
    assert.equal((await fetchAs(ben, `${path}/stream`)).status, 404);
    assert.equal((await ben.request('DELETE', path)).status, 404);
    assert.equal((await ben.post(`${path}/move`)).status, 404);
    assert.equal((await clara.request('DELETE', path)).status, 200, 'her own message of that number');
    assert.equal((await messages(anna)).length, 3, "Anna's messages are untouched");
    for (const bad of ['Drafts/0', 'INBOX/abc', 'INBOX/-1', '..%2F..%2Fetc/0']) {
      assert.equal((await fetchAs(anna, `/api/calls/voicemail-messages/${bad}/stream`)).status, 404, bad);
    }
  });

  test('marking heard moves a message into Old under the next free number; delete removes it', async () => {
    const oldBefore = (await messages(ben)).filter((m) => m.folder === 'Old').length;
    const a = deposit('ben@demo.test', '"A" <+491>');
    const b = deposit('ben@demo.test', '"B" <+492>');
    assert.notEqual(a.id, b.id);
    const moved = await ben.post(`/api/calls/voicemail-messages/INBOX/${a.id}/move`);
    assert.equal(moved.status, 200, moved.text);
    assert.equal(moved.body.folder, 'Old');
    const second = await ben.post(`/api/calls/voicemail-messages/INBOX/${b.id}/move`);
    assert.notEqual(second.body.id, moved.body.id, 'each message keeps its own number in Old');
    assert.equal((await ben.post(`/api/calls/voicemail-messages/INBOX/${a.id}/move`)).status, 404, 'no longer in INBOX');
    const list = await messages(ben);
    assert.equal(list.filter((m) => m.folder === 'INBOX').length, 0);
    assert.equal(list.filter((m) => m.folder === 'Old').length, oldBefore + 2);
    const { bytes } = await audioOf(ben, `/api/calls/voicemail-messages/Old/${moved.body.id}/stream`);
    assert.ok(bytes.equals(toneWav(2)), 'the audio moved with it');

    assert.equal((await ben.request('DELETE', `/api/calls/voicemail-messages/Old/${moved.body.id}`)).status, 200);
    assert.equal((await ben.request('DELETE', `/api/calls/voicemail-messages/Old/${moved.body.id}`)).status, 404);
    assert.deepEqual((await messages(ben)).map((m) => m.callerid), ['"B" <+492>']);
  });

  test('audio is served whole or by byte ranges; a range past the end is 416', async () => {
    const audio = toneWav(1.5);
    const m = deposit('ben@demo.test', '"Ranges" <+493>', audio);
    const url = `/api/calls/voicemail-messages/INBOX/${m.id}/stream`;
    const size = audio.length;
    const whole = await audioOf(ben, url);
    assert.equal(whole.res.headers.get('accept-ranges'), 'bytes');
    assert.ok(whole.bytes.equals(audio));
    for (const [range, start, end] of [
      ['bytes=0-43', 0, 43],
      ['bytes=1000-', 1000, size - 1],
      ['bytes=-100', size - 100, size - 1],
      [`bytes=${size - 5}-${size + 99}`, size - 5, size - 1],
    ] as const) {
      const { res, bytes } = await audioOf(ben, url, { range });
      assert.equal(res.status, 206, range);
      assert.equal(res.headers.get('content-range'), `bytes ${start}-${end}/${size}`, range);
      assert.ok(bytes.equals(audio.subarray(start, end + 1)), range);
    }
    for (const range of [`bytes=${size}-`, 'bytes=-0', 'bytes=9-3']) {
      const { res } = await audioOf(ben, url, { range });
      assert.equal(res.status, 416, range);
      assert.equal(res.headers.get('content-range'), `bytes */${size}`);
    }
  });

  test('a dropped message reaches its owner\'s live channel, not a colleague\'s', async () => {
    const annaLive = await anna.openLive();
    const benLive = await ben.openLive();
    try {
      const wav = toneWav(1, 600);
      const drop = await postForm(admin, '/api/admin/voicemail-messages', { to: 'anna@demo.test', callerid: '"Live" <+4968199>' }, wav);
      assert.equal(drop.status, 200, JSON.stringify(drop.body));
      const event = await annaLive.next((e) => e.type === 'voicemail.new');
      assert.deepEqual([event.folder, event.id, event.callerid], ['INBOX', drop.body.item.id, '"Live" <+4968199>']);
      const { bytes } = await audioOf(anna, `/api/calls/voicemail-messages/INBOX/${event.id}/stream`);
      assert.ok(bytes.equals(wav), 'stored as sent');
      // Ben's own message comes after Anna's on the same hub: had hers reached him, it would be there first.
      await postForm(admin, '/api/admin/voicemail-messages', { to: 'ben@demo.test', callerid: '"Ben\'s" <+4968198>' }, wav);
      await benLive.next((e) => e.type === 'voicemail.new' && e.callerid === '"Ben\'s" <+4968198>');
      assert.ok(!benLive.messages.some((e) => e.type === 'voicemail.new'), JSON.stringify(benLive.messages));
    } finally {
      annaLive.close();
      benLive.close();
    }
  });

  test('only an administrator drops messages, into mailboxes of the own company', async () => {
    const wav = toneWav(1);
    const cases: [string, Browser, Record<string, string>, Buffer | undefined, number][] = [
      ['a user', anna, { to: 'ben@demo.test', callerid: '<+491>' }, wav, 403],
      ['another company', admin, { to: 'clara@nord.test', callerid: '<+491>' }, wav, 404],
      ['no extension', admin, { to: 'nomad@demo.test', callerid: '<+491>' }, wav, 409],
      ['no caller id', admin, { to: 'ben@demo.test' }, wav, 400],
      ['neither audio nor text', admin, { to: 'ben@demo.test', callerid: '<+491>' }, undefined, 400],
      ['not a WAV', admin, { to: 'ben@demo.test', callerid: '<+491>' }, Buffer.from('ID3\x04 not a wave at all, just some mp3-ish bytes padding'), 400],
    ];
    for (const [what, who, fields, audio, status] of cases) {
      const res = await postForm(who, '/api/admin/voicemail-messages', fields, audio);
      assert.equal(res.status, status, `${what}: ${JSON.stringify(res.body)}`);
    }
    assert.deepEqual(await messages(clara).then((l) => l.filter((m) => m.callerid === '<+491>')), []);
  });
});

describe('voicemail-drop script', () => {
  const script = fileURLToPath(new URL('../scripts/voicemail-drop.mjs', import.meta.url));
  const run = (args: string[]) =>
    promisify(execFile)(process.execPath, [script, '--service', svc.base, ...args], { env: { ...process.env, TAVRIN_ADMIN_PASSWORD: PASSWORD } }).then(
      (r) => ({ code: 0, ...r }),
      (err: { code: number; stdout: string; stderr: string }) => err,
    );

  test('drops a WAV into the mailbox through the service, and says why when it cannot', async () => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vm-drop-'));
    try {
      const file = path.join(dir, 'message.wav');
      fs.writeFileSync(file, toneWav(3));
      const ok = await run(['--to', 'ben@demo.test', '--from', '"Müller" <+4968112345>', '--wav', file]);
      assert.equal(ok.code, 0, ok.stderr);
      const [, id] = /message INBOX\/(\d+) \(3 s\)/.exec(ok.stdout) ?? assert.fail(ok.stdout);
      const { bytes } = await audioOf(ben, `/api/calls/voicemail-messages/INBOX/${id}/stream`);
      assert.ok(bytes.equals(toneWav(3)));
      assert.ok((await messages(ben)).some((m) => m.id === id && m.callerid === '"Müller" <+4968112345>'));

      const refused = await run(['--to', 'nomad@demo.test', '--from', '<+491>', '--wav', file]);
      assert.equal(refused.code, 1);
      assert.match(refused.stderr, new RegExp(`409: ${NO_MAILBOX}`));
      assert.equal((await run(['--to', 'ben@demo.test', '--from', '<+491>'])).code, 2, 'neither --text nor --wav');
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });
});

describe('greetings', () => {
  test('a user without an extension has no mailbox: 409 with the reason', async () => {
    const list = await nomad.get('/api/voicemail/greetings');
    assert.equal(list.status, 409);
    assert.deepEqual(list.body, { error: NO_MAILBOX, code: 'no_mailbox' });
    assert.equal((await nomad.post('/api/voicemail/greeting', { text: 'Hallo', slot: 'busy' })).status, 409);
    assert.equal((await postForm(nomad, '/api/voicemail/greetings/upload', { slot: 'busy' }, toneWav())).status, 409);
    assert.deepEqual(await messages(nomad), [], 'the message list is just empty');
  });

  test('uploads are checked by their bytes and size; a PCM WAV comes back unchanged', async () => {
    const pcm = toneWav(0.5);
    const alaw = Buffer.from(pcm);
    alaw.writeUInt16LE(6, 20); // format tag: A-law
    const headerOnly = toneWav(0);
    const oversize = Buffer.concat([pcm, Buffer.alloc(GREETING_MAX_BYTES)]);
    oversize.writeUInt32LE(oversize.length - 44, 40);
    oversize.writeUInt32LE(oversize.length - 8, 4);
    const cases: [string, Buffer | undefined, Record<string, string>, number][] = [
      ['an HTML page named .wav', Buffer.from(`<html><script>alert(1)</script>${' '.repeat(64)}</html>`), {}, 400],
      ['compressed (A-law) WAV', alaw, {}, 400],
      ['a WAV without samples', headerOnly, {}, 400],
      ['no file', undefined, { slot: 'busy' }, 400],
      ['an unknown slot', pcm, { slot: 'weekend' }, 400],
      ['over 10 MB', oversize, {}, 413],
    ];
    for (const [what, audio, fields, status] of cases) {
      const res = await postForm(ben, '/api/voicemail/greetings/upload', fields, audio);
      assert.equal(res.status, status, `${what}: ${JSON.stringify(res.body)}`);
      if (what.includes('A-law')) assert.equal(res.body.error, AUDIO_WRONG_TYPE);
    }
    assert.deepEqual((await ben.get('/api/voicemail/greetings')).body.greetings, [], 'nothing refused was stored');

    const ok = await postForm(ben, '/api/voicemail/greetings/upload', { slot: 'greet', title: 'Begrüßung', activate: 'true' }, pcm);
    assert.equal(ok.status, 200, JSON.stringify(ok.body));
    assert.deepEqual({ ...ok.body.greeting, pushed_at: typeof ok.body.greeting.pushed_at }, {
      id: ok.body.greeting.id,
      title: 'Begrüßung',
      slot: 'greet',
      text: null,
      is_active: true,
      pushed_at: 'string',
    });
    const { res, bytes } = await audioOf(ben, `/api/voicemail/greeting/${ok.body.greeting.id}/audio`);
    assert.equal(res.headers.get('content-type'), 'audio/wav');
    assert.ok(bytes.equals(pcm));
    assert.equal((await fetchAs(anna, `/api/voicemail/greeting/${ok.body.greeting.id}/audio`)).status, 404, "a colleague's greeting");
  });

  test('one greeting is active per slot; activating one leaves other slots and users alone', async () => {
    const up = async (b: Browser, slot: string, activate: boolean) =>
      (await postForm(b, '/api/voicemail/greetings/upload', { slot, ...(activate ? { activate: 'true' } : {}) }, toneWav(0.2))).body.greeting;
    const first = await up(anna, 'unavail', true);
    const busy = await up(anna, 'busy', true);
    const second = await up(anna, 'unavail', true);
    const third = await up(anna, 'unavail', false);
    const bens = await up(ben, 'unavail', true);
    const active = async (b: Browser) =>
      ((await b.get('/api/voicemail/greetings')).body.greetings as { id: number; is_active: boolean }[]).filter((g) => g.is_active).map((g) => g.id).sort();
    assert.deepEqual(await active(anna), [busy.id, second.id].sort());
    assert.equal(third.is_active, false);

    const res = await anna.post(`/api/voicemail/greeting/${first.id}/activate`);
    assert.equal(res.status, 200, res.text);
    assert.equal(res.body.greeting.is_active, true);
    assert.deepEqual(await active(anna), [first.id, busy.id].sort());
    assert.ok((await active(ben)).includes(bens.id), "Ben's stays active");
    assert.equal((await anna.post(`/api/voicemail/greeting/${bens.id}/activate`)).status, 404);
    assert.equal((await clara.post(`/api/voicemail/greeting/${first.id}/activate`)).status, 404);
    assert.ok((await active(ben)).includes(bens.id));
  });

  test('a typed greeting is spoken by espeak-ng into a WAV', { skip: haveEspeak ? false : NO_ESPEAK }, async () => {
    const text = 'Guten Tag, Sie haben versucht, Anna Albers zu erreichen. Die Leitung ist gerade besetzt.';
    const res = await anna.post('/api/voicemail/greeting', { text: `  ${text} `, slot: 'busy', title: 'Besetzt', activate: true });
    assert.equal(res.status, 200, res.text);
    assert.equal(res.body.greeting.text, text);
    assert.equal(res.body.greeting.is_active, true);
    const { bytes } = await audioOf(anna, `/api/voicemail/greeting/${res.body.greeting.id}/audio`);
    const wav = readWav(bytes);
    assert.ok(wav, 'RIFF/WAVE with PCM');
    assert.deepEqual([wav.sampleRate, wav.channels, wav.bitsPerSample], [22_050, 1, 16]);
    assert.equal(wav.dataOffset + wav.dataBytes, bytes.length, 'the sizes in the header are the real ones');
    assert.ok(wav.dataBytes > 22_050 * 2 * 2, 'a few seconds of speech');

    for (const [body, what] of [
      [{ text: '   ', slot: 'busy' }, 'blank'],
      [{ text: 'x'.repeat(1001), slot: 'busy' }, 'too long'],
      [{ text: 'Hallo', slot: 'greet-me' }, 'unknown slot'],
    ] as const) {
      assert.equal((await anna.post('/api/voicemail/greeting', body)).status, 400, what);
    }
  });

  test('text that looks like options is spoken, not obeyed', { skip: haveEspeak ? false : NO_ESPEAK }, async () => {
    const wav = readWav(await speak('--help -w /tmp/x.wav'));
    assert.ok(wav && wav.dataBytes > 0);
  });

  test('a missing synthesiser is reported as unavailable, not crashed on', async () => {
    await assert.rejects(speak('Hallo', { program: 'espeak-ng-not-installed' }), SpeechUnavailable);
  });
});
