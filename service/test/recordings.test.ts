import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import type { NoteEngine } from '../src/notes.ts';
import { RECORDING_KEEP_MS, RECORDING_WRONG_TYPE } from '../src/recordings.ts';
import { Browser, startService, type Running } from './helpers.ts';

/** A WAV file as recorders write it, or bent in one field. */
function wav({ rate = 16_000, channels = 1, bits = 16, format = 1, samples = 1600, list = false, dataSize = null as number | null } = {}): Buffer {
  const align = (channels * bits) / 8;
  const data = Buffer.alloc(samples * align);
  for (let i = 0; i < samples; i++) if (bits === 16) data.writeInt16LE(Math.round(8000 * Math.sin((2 * Math.PI * 440 * i) / rate)), i * align);
  const fmt = Buffer.alloc(24);
  fmt.write('fmt ', 0, 'latin1');
  fmt.writeUInt32LE(16, 4);
  fmt.writeUInt16LE(format, 8);
  fmt.writeUInt16LE(channels, 10);
  fmt.writeUInt32LE(rate, 12);
  fmt.writeUInt32LE(rate * align, 16);
  fmt.writeUInt16LE(align, 20);
  fmt.writeUInt16LE(bits, 22);
  const extra = list ? Buffer.concat([Buffer.from('LIST', 'latin1'), Buffer.from([3, 0, 0, 0]), Buffer.from('abc\0', 'latin1')]) : Buffer.alloc(0);
  const dataHead = Buffer.alloc(8);
  dataHead.write('data', 0, 'latin1');
  dataHead.writeUInt32LE(dataSize ?? data.length, 4);
  const body = Buffer.concat([Buffer.from('WAVE', 'latin1'), fmt, extra, dataHead, data]);
  const head = Buffer.alloc(8);
  head.write('RIFF', 0, 'latin1');
  head.writeUInt32LE(body.length, 4);
  return Buffer.concat([head, body]);
}

let svc: Running;
let anna: Browser;
let clara: Browser;
let dataDir: string;
let brenna: http.Server;
const handedOver: unknown[] = [];
before(async () => {
  brenna = http.createServer((req, res) => {
    let body = '';
    req.on('data', (d) => (body += d));
    req.on('end', () => {
      handedOver.push(JSON.parse(body));
      res.writeHead(201).end('{}');
    });
  });
  await new Promise<void>((r) => brenna.listen(0, '127.0.0.1', r));
  const { port } = brenna.address() as { port: number };
  dataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'tavrin-recordings-'));
  svc = await startService({ dataDir, recordingSweepEveryMs: 20, brennaUrl: `http://127.0.0.1:${port}/jobs` });
  anna = await new Browser(svc.base).login('anna@demo.test');
  clara = await new Browser(svc.base).login('clara@nord.test');
});
after(async () => {
  await svc.close();
  brenna.close();
  fs.rmSync(dataDir, { recursive: true, force: true });
});

let n = 0;
async function interaction(b = anna): Promise<{ id: number; uuid: string }> {
  const uuid = `rec-${++n}`;
  const res = await b.post('/api/interactions', { direction: 'in', phone: '+49 30 123', started_at: new Date(svc.ctx.now()).toISOString(), duration_sec: 12, interaction_uuid: uuid });
  assert.equal(res.status, 200, res.text);
  return { id: res.body.id, uuid };
}

async function upload(b: Browser, uuid: string | null, bytes: Buffer) {
  const form = new FormData();
  if (uuid !== null) form.append('interaction_uuid', uuid);
  form.append('audio', new Blob([new Uint8Array(bytes)], { type: 'audio/wav' }), `${uuid}.wav`);
  const res = await fetch(`${svc.base}/api/recordings`, { method: 'POST', headers: { cookie: b.cookieHeader }, body: form });
  return { status: res.status, body: (await res.json()) as any };
}

const get = (b: Browser, url: string, headers: Record<string, string> = {}) => fetch(svc.base + url, { headers: { cookie: b.cookieHeader, ...headers } });
const recordingFiles = () => {
  const dir = path.join(dataDir, 'recordings');
  return fs.existsSync(dir) ? fs.readdirSync(dir, { recursive: true }).filter((f) => String(f).endsWith('.wav')) : [];
};

describe('call recordings', () => {
  test('only 16 kHz mono 16-bit PCM WAV is stored, told by its bytes', async () => {
    const cases: [string, Buffer, number][] = [
      ['as the recorder writes it', wav(), 200],
      ['with a LIST chunk before the data', wav({ list: true }), 200],
      ['44.1 kHz', wav({ rate: 44_100 }), 400],
      ['stereo', wav({ channels: 2 }), 400],
      ['8 bit', wav({ bits: 8 }), 400],
      ['float samples', wav({ format: 3 }), 400],
      ['data longer than the file', wav({ dataSize: 10_000 }), 400],
      ['a web page named .wav', Buffer.from(`<!doctype html><script>alert(1)</script>${' '.repeat(60)}`), 400],
    ];
    for (const [what, bytes, status] of cases) {
      const { uuid } = await interaction();
      const res = await upload(anna, uuid, bytes);
      assert.equal(res.status, status, `${what}: ${JSON.stringify(res.body)}`);
      if (status === 400) assert.equal(res.body.error, RECORDING_WRONG_TYPE, what);
    }
    const { uuid } = await interaction();
    assert.equal((await upload(anna, null, wav())).status, 400, 'without interaction_uuid');
    assert.equal((await upload(anna, 'no-such-call', wav())).status, 404);
    assert.equal((await upload(clara, uuid, wav())).status, 404, "another company's call");
  });

  test('a recording is served whole or by byte ranges, to its company only', async () => {
    const { id, uuid } = await interaction();
    const bytes = wav({ samples: 16_000 });
    const up = await upload(anna, uuid, bytes);
    assert.equal(up.status, 200, JSON.stringify(up.body));
    assert.equal(up.body.recording_url, `/api/interactions/${id}/recording`);
    const listed = (await anna.get('/api/interactions?limit=200')).body.interactions.find((r: { id: number }) => r.id === id);
    assert.equal(listed.recording_url, up.body.recording_url);

    const size = bytes.length;
    const whole = await get(anna, up.body.recording_url);
    assert.equal(whole.status, 200);
    assert.equal(whole.headers.get('content-type'), 'audio/wav');
    assert.equal(whole.headers.get('accept-ranges'), 'bytes');
    assert.ok(Buffer.from(await whole.arrayBuffer()).equals(bytes));
    for (const [range, start, end] of [
      ['bytes=0-99', 0, 99],
      ['bytes=1000-', 1000, size - 1],
      ['bytes=-44', size - 44, size - 1],
      [`bytes=${size - 10}-${size + 500}`, size - 10, size - 1],
    ] as const) {
      const res = await get(anna, up.body.recording_url, { range });
      assert.equal(res.status, 206, range);
      assert.equal(res.headers.get('content-range'), `bytes ${start}-${end}/${size}`, range);
      assert.ok(Buffer.from(await res.arrayBuffer()).equals(bytes.subarray(start, end + 1)), range);
    }
    const beyond = await get(anna, up.body.recording_url, { range: `bytes=${size}-` });
    assert.equal(beyond.status, 416);
    assert.equal(beyond.headers.get('content-range'), `bytes */${size}`);
    assert.equal((await get(clara, up.body.recording_url)).status, 404);
  });

  test('recordings are deleted 24 hours after the upload, by the sweeper and on access', async () => {
    const { id, uuid } = await interaction();
    assert.equal((await upload(anna, uuid, wav())).status, 200);
    const file = path.join(dataDir, 'recordings', String(svc.ctx.db.prepare('SELECT tenant_id FROM interactions WHERE id = ?').pluck().get(id)), `${id}.wav`);
    svc.advance(RECORDING_KEEP_MS - 60_000);
    await new Promise((r) => setTimeout(r, 100));
    assert.ok(fs.existsSync(file), 'kept within its 24 hours');
    assert.equal((await get(anna, `/api/interactions/${id}/recording`)).status, 200);

    svc.advance(60_000);
    const deadline = Date.now() + 2000;
    while (fs.existsSync(file) || recordingFiles().length > 0) {
      assert.ok(Date.now() < deadline, 'the sweeper removes every recording past 24 hours');
      await new Promise((r) => setTimeout(r, 20));
    }
    assert.equal((await get(anna, `/api/interactions/${id}/recording`)).status, 404);
    const listed = (await anna.get('/api/interactions?limit=200')).body.interactions.find((r: { id: number }) => r.id === id);
    assert.equal(listed.recording_url, null);
  });

  test('transcript and note come from the stand-in engine, which says so, and are kept with the call', async () => {
    const { id, uuid } = await interaction();
    const noAudio = await anna.post(`/api/interactions/${id}/transcribe`);
    assert.equal(noAudio.status, 400);
    assert.equal((await anna.post(`/api/interactions/${id}/note`)).status, 400);
    assert.equal((await upload(anna, uuid, wav({ samples: 32_000 }))).status, 200);

    const t = await anna.post(`/api/interactions/${id}/transcribe`);
    assert.equal(t.status, 200);
    assert.match(t.body.transcript, /Stand-in ohne Spracherkennung/);
    assert.match(t.body.transcript, /0:02 min/);
    const note = await anna.post(`/api/interactions/${id}/note`);
    assert.equal(note.status, 200);
    assert.match(note.body.summary, /Stand-in ohne KI/);
    assert.equal(note.body.transcript, t.body.transcript);
    assert.deepEqual(note.body.action_items, []);
    assert.equal(note.body.ai_meta.is_business, true);
    const listed = (await anna.get(`/api/interactions?q=${encodeURIComponent('stand-in ohne ki')}`)).body.interactions;
    assert.deepEqual(
      listed.map((r: { id: number; transcript: string; summary: string }) => [r.id, r.transcript, r.summary]),
      [[id, t.body.transcript, note.body.summary]],
    );
    assert.equal((await clara.post(`/api/interactions/${id}/note`)).status, 404);
  });

  test("another engine plugs in behind the same interface; its note's items reach the caller context", async () => {
    const engine: NoteEngine = {
      transcribe: async ({ seconds }) => `Wortlaut über ${seconds} s`,
      summarize: async (transcript) => ({
        summary: 'Heizung defekt, Techniker kommt',
        transcript,
        action_items: ['Ersatzteil bestellen', { title: 'Termin bestätigen', owner: 'kunde', due: '2026-12-20' }],
        ai_meta: { is_business: true, category: 'service', callback_required: true, outcome: 'Termin vereinbart', appointments: [] },
      }),
    };
    const other = await startService({ noteEngine: engine });
    try {
      const b = await new Browser(other.base).login('anna@demo.test');
      const { id } = (await b.post('/api/interactions', { direction: 'in', phone: '+49 30 901444', started_at: '2026-12-01T10:00:00Z', interaction_uuid: 'e1' })).body;
      const form = new FormData();
      form.append('interaction_uuid', 'e1');
      form.append('audio', new Blob([new Uint8Array(wav({ samples: 8000 }))]), 'e1.wav');
      assert.equal((await fetch(`${other.base}/api/recordings`, { method: 'POST', headers: { cookie: b.cookieHeader }, body: form })).status, 200);
      assert.equal((await b.post(`/api/interactions/${id}/note`)).body.transcript, 'Wortlaut über 0.5 s');
      const { stats, calls } = (await b.get('/api/resolve/by-phone?phone=030901444')).body.history;
      assert.equal(stats.open_items, 2);
      const { summary, outcome, category, callback_required, open_items, has_recording } = calls[0];
      assert.deepEqual(
        { summary, outcome, category, callback_required, open_items, has_recording },
        {
          summary: 'Heizung defekt, Techniker kommt',
          outcome: 'Termin vereinbart',
          category: 'service',
          callback_required: true,
          open_items: [
            { title: 'Ersatzteil bestellen', owner: 'wir', due: null },
            { title: 'Termin bestätigen', owner: 'kunde', due: '2026-12-20' },
          ],
          has_recording: true,
        },
      );
    } finally {
      await other.close();
    }
  });

  test('the hand-over reaches the configured job system; without one it is unavailable', async () => {
    const { id } = await interaction();
    const res = await anna.post(`/api/interactions/${id}/to-brenna`);
    assert.deepEqual(res.body, { available: true, status: 201 });
    assert.equal((handedOver.at(-1) as { interaction: { id: number } }).interaction.id, id);
    assert.equal((await clara.post(`/api/interactions/${id}/to-brenna`)).status, 404);

    const plain = await startService();
    try {
      const b = await new Browser(plain.base).login('anna@demo.test');
      const own = await b.post('/api/interactions', { direction: 'out', phone: '1', started_at: '2026-12-01T10:00:00Z', interaction_uuid: 'x' });
      assert.deepEqual((await b.post(`/api/interactions/${own.body.id}/to-brenna`)).body, { available: false, status: null });
    } finally {
      await plain.close();
    }
  });
});
