import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import jsQRModule from 'jsqr';
import { PNG } from 'pngjs';
import { handedOver } from '../src/meetings-handover.ts';
import { meetingAudioKind, meetingAudioSeconds } from '../src/meetings-engine.ts';
import { AUDIO_TAKEN, AUDIO_TOO_LARGE, AUDIO_WRONG_TYPE, CONSENT_NOT_CONFIRMED, MEETING_MAX_BYTES, MEETING_NOT_FOUND, pcmWav } from '../src/meetings.ts';
import { standInEngine, type MeetingProtocol, type NoteEngine } from '../src/notes.ts';
import { readWav } from '../src/recordings.ts';
import { Browser, signInDemoUsers, startService, type Running } from './helpers.ts';
import { startRadicale, type Radicale } from './radicale-run.ts';

// A CommonJS module whose types claim an ES default export.
const jsQR = jsQRModule.default;

let svc: Running;
let radicale: Radicale;
let dataDir: string;
let anna: Browser, ben: Browser, clara: Browser;
before(async () => {
  radicale = await startRadicale();
  dataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'tavrin-meetings-'));
  svc = await startService({ caldav: { url: radicale.url, dir: radicale.dir }, dataDir });
  ({ anna, ben, clara } = await signInDemoUsers(svc.base));
});
after(async () => {
  await svc.close();
  await radicale.stop();
  fs.rmSync(dataDir, { recursive: true, force: true });
});

/** 16 kHz mono PCM: `parts` alternate silence and a tone, in seconds, beginning with silence. */
function wav(parts: number[]): Buffer {
  const rate = 16_000;
  const samples: number[] = [];
  parts.forEach((seconds, i) => {
    for (let k = 0; k < Math.round(seconds * rate); k++) samples.push(i % 2 ? Math.round(8000 * Math.sin((2 * Math.PI * 300 * k) / rate)) : 0);
  });
  return pcmWav(Buffer.from(new Int16Array(samples).buffer), rate, 1);
}

/** A file of `size` bytes beginning like a browser's WebM recording. */
const webm = (size: number) => {
  const b = Buffer.alloc(size);
  Buffer.from([0x1a, 0x45, 0xdf, 0xa3, 0x9f, 0x42, 0x86, 0x81, 0x01]).copy(b);
  return b;
};

async function create(b: Browser, body: Record<string, unknown> = {}): Promise<number> {
  const res = await b.post('/api/meetings', { titel: 'Besprechung 17. Dezember, 09:30', started_at: '2026-12-17T08:30:00.000Z', einwilligung_bestaetigt: true, teilnehmer: [], ...body });
  assert.equal(res.status, 201, res.text);
  return res.body.id;
}

async function upload(b: Browser, id: number, bytes: Buffer, name = 'besprechung.webm', base = svc.base) {
  const form = new FormData();
  form.append('audio', new Blob([new Uint8Array(bytes)]), name);
  const res = await fetch(`${base}/api/meetings/${id}/audio`, { method: 'POST', body: form, headers: { cookie: b.cookieHeader } });
  return { status: res.status, body: (await res.json()) as any };
}

async function meeting(b: Browser, id: number) {
  const res = await b.get(`/api/meetings/${id}`);
  assert.equal(res.status, 200, res.text);
  return res.body;
}

/** Polls until the meeting's status is `want` (the processing runs in the background). */
async function until(b: Browser, id: number, want: string, timeoutMs = 10_000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const m = await meeting(b, id);
    if (m.status === want) return m;
    if (Date.now() > deadline) throw new Error(`meeting ${id} stayed ${m.status}, wanted ${want}: ${JSON.stringify(m.ai_meta)}`);
    await new Promise((r) => setTimeout(r, 20));
  }
}

/** Whether a meeting's recording of Demo GmbH is on disk in a service's data folder. */
const audioFile = (dir: string, id: number) => {
  const { tenant_id } = svc.db.prepare("SELECT tenant_id FROM users WHERE email = 'anna@demo.test'").get() as { tenant_id: number };
  return fs.existsSync(path.join(dir, 'meetings', String(tenant_id), `${id}.audio`));
};

describe('meetings: records and recordings', () => {
  test('a company without the module gets 403; creating needs the confirmation that everyone agreed', async () => {
    assert.equal((await clara.get('/api/meetings')).status, 403);
    const res = await anna.post('/api/meetings', { titel: 'x', started_at: '2026-12-17T08:30:00Z', teilnehmer: [] });
    assert.equal(res.status, 400);
    assert.equal(res.body.error, CONSENT_NOT_CONFIRMED);
  });

  test('a recording of exactly 32 MB is taken, one byte more is refused with 413', async () => {
    const exact = await create(anna);
    const ok = await upload(anna, exact, webm(MEETING_MAX_BYTES));
    assert.equal(ok.status, 201, JSON.stringify(ok.body));
    const over = await create(anna);
    const refused = await upload(anna, over, webm(MEETING_MAX_BYTES + 1));
    assert.equal(refused.status, 413);
    assert.equal(refused.body.error, AUDIO_TOO_LARGE);
    assert.equal((await meeting(anna, over)).audio_deleted_at, null);
    await until(anna, exact, 'fertig');
  });

  test('recordings are taken by their bytes, whatever their name says', async () => {
    const ogg = Buffer.concat([Buffer.from('OggS'), Buffer.alloc(60)]);
    const mp4 = Buffer.concat([Buffer.from([0, 0, 0, 0x18]), Buffer.from('ftypM4A '), Buffer.alloc(40)]);
    const cases: [string, Buffer, string, number][] = [
      ['WAV', wav([0.5]), 'a.webm', 201],
      ['Ogg', ogg, 'a.ogg', 201],
      ['WebM', webm(100), 'a.m4a', 201],
      ['M4A', mp4, 'besprechung.m4a', 201],
      ['MP3', Buffer.concat([Buffer.from('ID3'), Buffer.alloc(60)]), 'a.mp3', 400],
      ['HTML named as WebM', Buffer.from('<html><script>alert(1)</script></html>'), 'besprechung.webm', 400],
    ];
    for (const [what, bytes, name, status] of cases) {
      const res = await upload(anna, await create(anna), bytes, name);
      assert.equal(res.status, status, `${what}: ${JSON.stringify(res.body)}`);
      if (status === 400) assert.equal(res.body.error, AUDIO_WRONG_TYPE, what);
    }
  });

  test('a meeting takes one recording; a second upload is refused', async () => {
    const id = await create(anna);
    assert.equal((await upload(anna, id, webm(100))).status, 201);
    const again = await upload(anna, id, webm(100));
    assert.equal(again.status, 409);
    assert.equal(again.body.error, AUDIO_TAKEN);
  });

  test("another company's meeting answers as not found, to every request", async () => {
    const id = await create(anna, { titel: 'Nur Demo GmbH', teilnehmer: [{ name: 'Petra Schneider' }] });
    const nord = svc.db.prepare("SELECT id FROM tenants WHERE slug = 'nord'").get() as { id: number };
    svc.db.prepare("INSERT OR IGNORE INTO tenant_modules (tenant_id, module) VALUES (?, 'meetings')").run(nord.id);
    try {
      const requests: [string, string, unknown?][] = [
        ['GET', `/api/meetings/${id}`],
        ['PATCH', `/api/meetings/${id}`, { titel: 'übernommen' }],
        ['POST', `/api/meetings/${id}/summarize`, {}],
        ['GET', `/api/meetings/${id}/einwilligung`],
        ['POST', `/api/meetings/${id}/teilnehmer`, { name: 'Eindringling' }],
        ['POST', `/api/meetings/${id}/to-postkorb`, {}],
        ['DELETE', `/api/meetings/${id}`],
      ];
      for (const [method, p, body] of requests) {
        const res = await clara.request(method, p, body);
        assert.equal(res.status, 404, `${method} ${p}: ${res.text}`);
        assert.equal(res.body.error, MEETING_NOT_FOUND);
      }
      assert.equal((await upload(clara, id, webm(100))).status, 404);
      assert.ok(!(await clara.get('/api/meetings')).body.meetings.some((m: { id: number }) => m.id === id));
      // Untouched for its own company; a colleague there sees it.
      const m = await meeting(ben, id);
      assert.equal(m.titel, 'Nur Demo GmbH');
      assert.deepEqual(m.teilnehmer.map((p: { name: string }) => p.name), ['Petra Schneider']);
    } finally {
      svc.db.prepare("DELETE FROM tenant_modules WHERE tenant_id = ? AND module = 'meetings'").run(nord.id);
    }
  });

  test('the length is read from the containers that state it', () => {
    const mvhd = Buffer.alloc(8 + 100);
    mvhd.writeUInt32BE(mvhd.length, 0);
    mvhd.write('mvhd', 4, 'latin1');
    mvhd.writeUInt32BE(1000, 8 + 12);
    mvhd.writeUInt32BE(93_500, 8 + 16);
    const moov = Buffer.concat([Buffer.from([0, 0, 0, 8 + mvhd.length]), Buffer.from('moov'), mvhd]);
    const mp4 = Buffer.concat([Buffer.from([0, 0, 0, 16]), Buffer.from('ftypM4A \0\0\0\0'), moov]);
    const opusPage = (granule: bigint, body: Buffer) => {
      const head = Buffer.alloc(28);
      head.write('OggS', 0, 'latin1');
      head.writeBigInt64LE(granule, 6);
      head[26] = 1;
      head[27] = body.length;
      return Buffer.concat([head, body]);
    };
    const opusHead = Buffer.concat([Buffer.from('OpusHead'), Buffer.from([1, 1, 0x38, 0x01]), Buffer.alloc(7)]);
    const ogg = Buffer.concat([opusPage(0n, opusHead), opusPage(312n + 48_000n * 12n, Buffer.alloc(10))]);
    // A browser's recording: no duration, clusters of unknown size, each with its timecode and blocks.
    const cluster = (timecode: number, blocks: number[]) =>
      Buffer.concat([
        Buffer.from([0x1f, 0x43, 0xb6, 0x75, 0x01, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xe7, 0x82, timecode >> 8, timecode & 0xff]),
        ...blocks.map((rel) => Buffer.from([0xa3, 0x88, 0x81, rel >> 8, rel & 0xff, 0x80, 1, 2, 3, 4])),
      ]);
    const recorded = Buffer.concat([
      webm(9),
      Buffer.from([0x18, 0x53, 0x80, 0x67, 0x01, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff]),
      Buffer.from([0x15, 0x49, 0xa9, 0x66, 0x84, 0x2a, 0xd7, 0xb1, 0x83, 0x0f, 0x42, 0x40]),
      cluster(0, [0, 20, 40]),
      cluster(5000, [0, 1000, 1500]),
    ]);
    const cases: [string, Buffer, number | null][] = [
      ['WAV', wav([1, 2]), 3],
      ['WebM from a browser: its last block', recorded, 6.5],
      ['MP4 movie header', mp4, 93.5],
      ['Ogg Opus, less the pre-skip', ogg, 12],
      ['WebM without a duration or a cluster', webm(200), null],
    ];
    for (const [what, bytes, seconds] of cases) assert.equal(meetingAudioSeconds(bytes, meetingAudioKind(bytes)!), seconds, what);
  });
});

describe('meetings: processing in the background', () => {
  test('a WAV recording goes to "fertig" with the stand-in’s transcript and protocol, and the recording is deleted', async () => {
    const id = await create(anna, { titel: 'Wochenplanung', teilnehmer: [{ name: 'Ben Brandt', quelle: 'kollege', email: 'ben@demo.test' }, { name: 'Petra Schneider' }] });
    assert.equal((await upload(anna, id, wav([1, 2, 2, 1.5]), 'besprechung.wav')).status, 201);
    const m = await until(anna, id, 'fertig');
    assert.equal(m.duration_sec, 7);
    const lines = m.transcript.split('\n');
    assert.match(lines[0], /^\[Stand-in ohne Spracherkennung\]/);
    assert.deepEqual(
      lines.slice(1).map((l: string) => l.replace(/:\s.*/, ':')),
      ['[0:01] Sprecher 1:', '[0:05] Sprecher 1:'],
    );
    assert.deepEqual(m.speakers, [{ label: 'Sprecher 1', name: '' }]);
    assert.match(m.summary, /^\[Stand-in ohne KI\].*Wochenplanung.*Anna Albers.*Ben Brandt, Petra Schneider/);
    assert.ok(m.action_items.some((t: { title: string }) => t.title === 'Einwilligung von Petra Schneider einholen'));
    assert.equal(m.ai_meta.termine.length, 1);
    assert.match(m.audio_deleted_at, /^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}$/);
    assert.equal(audioFile(dataDir, id), false);

    // The voice sample outlives the recording: 5 s from where the speaker first speaks.
    assert.deepEqual(m.ai_meta.stimmproben, [{ label: 'Sprecher 1', n: 1 }]);
    const sample = await fetch(`${svc.base}/api/meetings/${id}/stimmprobe/1`, { headers: { cookie: anna.cookieHeader } });
    assert.equal(sample.headers.get('content-type'), 'audio/wav');
    const info = readWav(Buffer.from(await sample.arrayBuffer()));
    assert.equal(info?.dataBytes, 5 * 16_000 * 2);

    const list = (await anna.get('/api/meetings')).body.meetings;
    assert.equal(list.find((x: { id: number }) => x.id === id).aufgaben, m.action_items.length);
  });

  test('Demo GmbH starts with a finished meeting whose recording is gone and whose voice sample stays', async () => {
    const demo = (await anna.get('/api/meetings')).body.meetings.find((m: { titel: string }) => m.titel === 'Teambesprechung');
    const m = await meeting(anna, demo.id);
    assert.equal(m.status, 'fertig');
    assert.notEqual(m.audio_deleted_at, null);
    assert.match(m.summary, /^\[Stand-in ohne KI\]/);
    assert.equal(m.transcript.split('\n').length, 4, m.transcript);
    assert.deepEqual(m.speakers, [{ label: 'Sprecher 1', name: 'Anna Albers' }]);
    assert.deepEqual(m.einwilligungen.map((e: { name: string; art: string }) => [e.name, e.art]), [['Ben Brandt', 'elektronisch']]);
    assert.ok(m.action_items.some((t: { title: string }) => t.title === 'Einwilligung von Petra Schneider einholen'));
    const sample = await fetch(`${svc.base}/api/meetings/${demo.id}/stimmprobe/1`, { headers: { cookie: anna.cookieHeader } });
    assert.equal(sample.status, 200);
  });

  test('names given to speakers and a new title are kept', async () => {
    const id = await create(anna);
    await upload(anna, id, wav([0.5, 1]), 'a.wav');
    await until(anna, id, 'fertig');
    const res = await anna.request('PATCH', `/api/meetings/${id}`, { titel: '  Angebot Weber  ', speakers: [{ label: 'Sprecher 1', name: ' Karl Weber ' }, { label: 'Sprecher 9', name: 'Niemand' }] });
    assert.equal(res.status, 200, res.text);
    assert.equal(res.body.titel, 'Angebot Weber');
    assert.deepEqual(res.body.speakers, [{ label: 'Sprecher 1', name: 'Karl Weber' }]);
  });

});

describe('meetings: the steps and failures of the back-end', () => {
  let s: Running;
  let user: Browser;
  const gates: { transcribe: (() => void)[]; summarize: (() => void)[] } = { transcribe: [], summarize: [] };
  let failNext: string | null = null;
  let failTranscript: string | null = null;
  const wait = (list: (() => void)[]) => new Promise<void>((r) => list.push(r));
  const engine: NoteEngine = {
    ...standInEngine,
    async transcribeMeeting() {
      await wait(gates.transcribe);
      if (failTranscript) throw new Error(failTranscript);
      return '[0:00] Sprecher A: Hallo\n[0:04] Sprecher B: Guten Tag';
    },
    async summarizeMeeting(): Promise<MeetingProtocol> {
      await wait(gates.summarize);
      if (failNext) throw new Error(failNext);
      return { summary: 'Protokoll', action_items: [], privat: false, beschluesse: ['B'], offene_fragen: [], termine: [], teilnehmer: [] };
    },
  };
  const release = async (list: (() => void)[]) => {
    const deadline = Date.now() + 5000;
    while (list.length === 0) {
      if (Date.now() > deadline) throw new Error('the back-end was not asked');
      await new Promise((r) => setTimeout(r, 10));
    }
    list.shift()!();
  };
  let dir: string;
  before(async () => {
    dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tavrin-meetings-'));
    s = await startService({ noteEngine: engine, dataDir: dir });
    user = await new Browser(s.base).login('anna@demo.test');
  });
  after(async () => {
    await s.close();
    fs.rmSync(dir, { recursive: true, force: true });
  });

  test('"neu" while transcribing, "transkribiert" while summarising, then "fertig"', async () => {
    const id = await create(user);
    assert.equal((await upload(user, id, webm(100), 'a.webm', s.base)).status, 201);
    assert.equal((await meeting(user, id)).status, 'neu');
    await release(gates.transcribe);
    const mid = await until(user, id, 'transkribiert');
    assert.deepEqual(mid.speakers.map((x: { label: string }) => x.label), ['Sprecher A', 'Sprecher B']);
    assert.equal(mid.audio_deleted_at, null);
    await release(gates.summarize);
    const done = await until(user, id, 'fertig');
    assert.deepEqual(done.ai_meta.beschluesse, ['B']);
    assert.notEqual(done.audio_deleted_at, null);
  });

  test('deleting a meeting while it is processed removes it and its recording; the back-end’s late answer is dropped', async () => {
    const id = await create(user);
    await upload(user, id, webm(100), 'a.webm', s.base);
    assert.equal(audioFile(dir, id), true);
    assert.equal((await user.request('DELETE', `/api/meetings/${id}`)).status, 204);
    assert.equal((await user.get(`/api/meetings/${id}`)).status, 404);
    assert.equal(audioFile(dir, id), false);
    await release(gates.transcribe);
    // The next meeting is processed as usual after the dropped one.
    const next = await create(user);
    await upload(user, next, webm(100), 'a.webm', s.base);
    await release(gates.transcribe);
    await release(gates.summarize);
    assert.notEqual(next, id);
    await until(user, next, 'fertig');
    assert.equal((await user.get(`/api/meetings/${id}`)).status, 404);
  });

  test('a meeting whose processing a stop cut short is finished at the next start', async () => {
    const db = path.join(dir, 'service.db');
    const first = await startService({ db, dataDir: dir, noteEngine: engine });
    const b = await new Browser(first.base).login('anna@demo.test');
    const id = await create(b);
    await upload(b, id, webm(100), 'a.webm', first.base);
    // The back-end is asked and never answers: the stop must not wait for it.
    while (gates.transcribe.length === 0) await new Promise((r) => setTimeout(r, 10));
    await first.close();
    gates.transcribe.length = 0;
    const second = await startService({ db, dataDir: dir });
    try {
      const again = await new Browser(second.base).login('anna@demo.test');
      const done = await until(again, id, 'fertig');
      assert.match(done.transcript, /^\[Stand-in ohne Spracherkennung\]/);
      assert.equal(audioFile(dir, id), false);
    } finally {
      await second.close();
    }
  });

  test('a transcript that failed is made again from the kept recording', async () => {
    const id = await create(user);
    await upload(user, id, webm(100), 'a.webm', s.base);
    failTranscript = 'Spracherkennung nicht erreichbar';
    await release(gates.transcribe);
    const failed = await until(user, id, 'fehler');
    assert.deepEqual(failed.ai_meta.error, { message: 'Spracherkennung nicht erreichbar' });
    assert.equal(failed.audio_deleted_at, null);
    assert.equal(audioFile(dir, id), true);
    failTranscript = null;
    const again = await user.post(`/api/meetings/${id}/summarize`, {});
    assert.equal(again.body.status, 'neu', again.text);
    await release(gates.transcribe);
    await release(gates.summarize);
    assert.equal((await until(user, id, 'fertig')).summary, 'Protokoll');
    assert.equal(audioFile(dir, id), false);
  });

  test('a failing back-end leaves "fehler" with its reason; evaluating again from the transcript finishes it', async () => {
    const id = await create(user);
    await upload(user, id, webm(100), 'a.webm', s.base);
    failNext = 'Modell nicht erreichbar';
    await release(gates.transcribe);
    await release(gates.summarize);
    const failed = await until(user, id, 'fehler');
    assert.deepEqual(failed.ai_meta.error, { message: 'Modell nicht erreichbar' });
    assert.equal(failed.transcript, '[0:00] Sprecher A: Hallo\n[0:04] Sprecher B: Guten Tag');
    failNext = null;
    const again = await user.post(`/api/meetings/${id}/summarize`, {});
    assert.equal(again.status, 200, again.text);
    assert.equal(again.body.status, 'transkribiert');
    assert.equal(again.body.ai_meta.error, undefined);
    await release(gates.summarize);
    assert.equal((await until(user, id, 'fertig')).summary, 'Protokoll');
  });
});

describe('meetings: consents', () => {
  async function decode(dataUrl: string): Promise<string> {
    const img = PNG.sync.read(Buffer.from(dataUrl.replace(/^data:image\/png;base64,/, ''), 'base64'));
    const qr = jsQR(new Uint8ClampedArray(img.data), img.width, img.height, { inversionAttempts: 'dontInvert' });
    assert.ok(qr, 'picture holds no QR code');
    return qr.data;
  }
  const page = async (url: string, init: RequestInit = {}) => {
    const u = new URL(url);
    const res = await fetch(`${svc.base}${u.pathname}${u.search}`, init);
    return { status: res.status, type: res.headers.get('content-type'), html: await res.text() };
  };
  const confirm = (url: string, form: Record<string, string>) =>
    page(url, { method: 'POST', body: new URLSearchParams(form), headers: { origin: svc.base } });

  test('the QR code leads to a page without sign-in that names what is recorded and how long, and stores a confirmation as "elektronisch"', async () => {
    const id = await create(anna, { titel: 'Einkauf <b>2027</b>', teilnehmer: [{ name: 'Petra Schneider' }, { name: 'Karl Weber' }] });
    const state = (await anna.get(`/api/meetings/${id}/einwilligung`)).body;
    assert.match(state.url, /^http:\/\/tavrin\.test:8080\/einwilligung\?token=[A-Za-z0-9_-]{32}$/);
    assert.equal(await decode(state.qr), state.url);
    assert.deepEqual(state.einwilligungen, []);

    const shown = await page(state.url);
    assert.equal(shown.status, 200);
    assert.equal(shown.type, 'text/html; charset=utf-8');
    assert.ok(shown.html.includes('Einkauf &lt;b&gt;2027&lt;/b&gt;') && !shown.html.includes('<b>2027'), 'the title is escaped');
    assert.match(shown.html, /name="viewport"/);
    assert.match(shown.html, /Der Ton der Besprechung/);
    assert.match(shown.html, /Die Tonaufnahme wird gelöscht, sobald das Protokoll erstellt ist/);
    assert.match(shown.html, /value="Petra Schneider"/);

    const thanks = await confirm(state.url, { name: 'Petra Schneider', eigener_name: '' });
    assert.equal(thanks.status, 200);
    assert.match(thanks.html, /Danke, Petra Schneider/);
    const after = (await anna.get(`/api/meetings/${id}/einwilligung`)).body;
    assert.deepEqual(
      after.einwilligungen.map((e: { name: string; art: string; text_version: string }) => [e.name, e.art, e.text_version]),
      [['Petra Schneider', 'elektronisch', state.version]],
    );
    // The page now offers only who has not confirmed yet.
    assert.doesNotMatch((await page(state.url)).html, /value="Petra Schneider"/);
  });

  test('an oral consent is noted as "muendlich" and gives way to the person’s own confirmation; a typed name joins the list', async () => {
    const id = await create(anna, { teilnehmer: [{ name: 'Karl Weber' }] });
    const state = (await anna.get(`/api/meetings/${id}/einwilligung`)).body;
    const karl = state.teilnehmer[0].id;
    const oral = await anna.post(`/api/meetings/${id}/einwilligung`, { participant_id: karl });
    assert.equal(oral.status, 200, oral.text);
    assert.equal(oral.body.einwilligungen[0].art, 'muendlich');
    await confirm(state.url, { eigener_name: ' karl weber ' });
    await confirm(state.url, { eigener_name: 'Jana Krüger' });
    const m = await meeting(anna, id);
    assert.deepEqual(m.einwilligungen.map((e: { name: string; art: string }) => [e.name, e.art]).sort(), [
      ['Jana Krüger', 'elektronisch'],
      ['karl weber', 'elektronisch'],
    ]);
    assert.deepEqual(m.teilnehmer.map((p: { name: string }) => p.name), ['Karl Weber', 'Jana Krüger']);
    // Noting it orally afterwards does not weaken it.
    await anna.post(`/api/meetings/${id}/einwilligung`, { participant_id: karl });
    assert.ok((await meeting(anna, id)).einwilligungen.every((e: { art: string }) => e.art === 'elektronisch'));
  });

  test('participants are added once by name and can be taken off again', async () => {
    const id = await create(anna);
    const added = await anna.post(`/api/meetings/${id}/teilnehmer`, { name: 'Ben Brandt', email: 'ben@demo.test', quelle: 'kollege' });
    assert.equal(added.status, 200, added.text);
    assert.match(added.body.qr, /^data:image\/png;base64,/);
    const twice = await anna.post(`/api/meetings/${id}/teilnehmer`, { name: ' ben brandt ' });
    assert.deepEqual(twice.body.teilnehmer.map((p: { name: string }) => p.name), ['Ben Brandt']);
    assert.equal((await anna.post(`/api/meetings/${id}/teilnehmer`, { name: '   ' })).status, 400);
    const pid = twice.body.teilnehmer[0].id;
    assert.equal((await anna.request('DELETE', `/api/meetings/${id}/teilnehmer/${pid}`)).status, 204);
    assert.equal((await anna.request('DELETE', `/api/meetings/${id}/teilnehmer/${pid}`)).status, 404);
    assert.deepEqual((await meeting(anna, id)).teilnehmer, []);
    assert.equal((await anna.post(`/api/meetings/${id}/einwilligung`, { participant_id: pid })).status, 404);
  });

  test('a wrong token, a deleted meeting and a foreign page get nothing', async () => {
    const id = await create(anna, { teilnehmer: [{ name: 'Karl Weber' }] });
    const { url } = (await anna.get(`/api/meetings/${id}/einwilligung`)).body;
    assert.equal((await page(url.replace(/token=.{4}/, 'token=AAAA'))).status, 404);
    const foreign = await page(url, { method: 'POST', body: new URLSearchParams({ eigener_name: 'Karl Weber' }), headers: { origin: 'https://evil.example' } });
    assert.equal(foreign.status, 403);
    assert.equal((await confirm(url, { eigener_name: '' })).status, 400);
    await anna.request('DELETE', `/api/meetings/${id}`);
    assert.equal((await page(url)).status, 404);
    assert.equal((await confirm(url, { eigener_name: 'Karl Weber' })).status, 404);
  });
});

describe('meetings: tasks to the inbox, dates to the calendar', () => {
  let id: number;
  let items: { title: string }[];
  before(async () => {
    id = await create(anna, { titel: 'Messeplanung', teilnehmer: [{ name: 'Karl Weber' }, { name: 'Jana Krüger' }] });
    await upload(anna, id, wav([0.5, 1]), 'a.wav');
    items = (await until(anna, id, 'fertig')).action_items;
    assert.equal(items.length, 3);
  });
  const openTasks = async () => ((await anna.get('/api/tasks?filter=open')).body.tasks as { title: string; list: string; notes: string }[]).filter((t) => t.notes?.includes('Messeplanung'));

  test('one task, then the rest: each lands once in the list "Telefon" and is marked as handed over', async () => {
    const one = await anna.post(`/api/meetings/${id}/to-postkorb`, { index: 1 });
    assert.equal(one.status, 200, one.text);
    assert.deepEqual(one.body.indizes, [1]);
    assert.deepEqual((await openTasks()).map((t) => [t.title, t.list]), [[items[1]!.title, 'telefon']]);
    assert.deepEqual((await anna.post(`/api/meetings/${id}/to-postkorb`, { index: 1 })).body.indizes, [1]);

    const all = await anna.post(`/api/meetings/${id}/to-postkorb`, {});
    assert.deepEqual(all.body.indizes, [0, 1, 2]);
    assert.deepEqual((await openTasks()).map((t) => t.title).sort(), items.map((t) => t.title).sort());
    assert.deepEqual((await meeting(anna, id)).ai_meta.uebernommen, { indizes: [0, 1, 2] });
    assert.ok((await anna.get('/api/tasks/lists')).body.lists.some((l: { slug: string; name: string }) => l.slug === 'telefon' && l.name === 'Telefon'));
    assert.equal((await anna.post(`/api/meetings/${id}/to-postkorb`, { index: 3 })).status, 400);
  });

  test('a date goes into the own calendar once', async () => {
    const m = await meeting(anna, id);
    const [termin] = m.ai_meta.termine;
    assert.equal((await anna.post(`/api/meetings/${id}/to-calendar`, { index: 0 })).status, 200);
    await anna.post(`/api/meetings/${id}/to-calendar`, {});
    const from = new Date(Date.parse(termin.start) - 3600_000).toISOString();
    const to = new Date(Date.parse(termin.start) + 3600_000).toISOString();
    const events = (await anna.get(`/api/calendar/events?from=${from}&to=${to}`)).body.events.filter((e: { title: string }) => e.title === termin.title);
    assert.equal(events.length, 1);
    assert.equal(Date.parse(events[0].start), Date.parse(termin.start));
    assert.match(events[0].description, /Messeplanung/);
    assert.deepEqual((await meeting(anna, id)).ai_meta.kalender, [0]);
    // Ben's calendar stays as it was.
    assert.equal((await ben.get(`/api/calendar/events?from=${from}&to=${to}`)).body.events.filter((e: { title: string }) => e.title === termin.title).length, 0);
  });
});

test('handed-over tasks are read as the client reads them', () => {
  const items = [{ title: 'Angebot senden' }, { title: 'Termin klären' }, { title: 'Angebot senden' }].map((t) => ({ ...t, owner: null, due: null }));
  const cases: [string, unknown, number[]][] = [
    ['nothing handed over', undefined, []],
    ['indizes win', { indizes: [2], items: [0] }, [2]],
    ['items empty: every task', { items: [] }, [0, 1, 2]],
    ['no items: every task', {}, [0, 1, 2]],
    ['an index and the first task of a title', { items: [1, 'Angebot senden'] }, [0, 1]],
    ['objects give their index and title', { items: [{ index: 2, title: 'Termin klären' }] }, [1, 2]],
    ['unknown titles count for nothing', { items: ['Gibt es nicht'] }, []],
  ];
  for (const [what, u, want] of cases) assert.deepEqual([...handedOver(u, items)].sort(), want, what);
});
