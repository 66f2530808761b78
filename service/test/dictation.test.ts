import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { DICTATION_MAX_BYTES, LANGUAGE_UNKNOWN, MODEL_UNKNOWN, RECORDING_MISSING, RECORDING_TOO_LARGE, RECORDING_WRONG_TYPE, TEXT_MISSING } from '../src/dictation.ts';
import { toneWav } from '../src/voicemail-speech.ts';
import { Browser, startService, type Running } from './helpers.ts';

let svc: Running;
let anna: Browser;
before(async () => {
  svc = await startService();
  anna = await new Browser(svc.base).login('anna@demo.test');
});
after(() => svc.close());

async function transcribe(b: Browser | null, audio: Buffer | null, fields: Record<string, string> = {}) {
  const form = new FormData();
  for (const [k, v] of Object.entries(fields)) form.append(k, v);
  // The client names every recording "diktat.webm": the type must come from the bytes.
  if (audio) form.append('audio', new Blob([new Uint8Array(audio)], { type: 'audio/webm' }), 'diktat.webm');
  const res = await fetch(svc.base + '/api/dictate/transcribe', { method: 'POST', body: form, headers: b ? { cookie: b.cookieHeader } : {} });
  return { status: res.status, body: (await res.json()) as { text?: string; error?: string } };
}

const head = (bytes: number[] | string, size = 2048) => {
  const b = Buffer.alloc(size, 7);
  (typeof bytes === 'string' ? Buffer.from(bytes, 'latin1') : Buffer.from(bytes)).copy(b);
  return b;
};

describe('transcribe', () => {
  test('recordings are taken by the container in their bytes, whatever their name says', async () => {
    const cases: [string, Buffer, string][] = [
      ['webm', head([0x1a, 0x45, 0xdf, 0xa3]), 'WEBM'],
      ['ogg', head('OggS'), 'OGG'],
      ['mp4', head('\0\0\0\x20ftypM4A '), 'MP4'],
      ['wav', toneWav(1), 'WAV'],
    ];
    for (const [name, bytes, kind] of cases) {
      const res = await transcribe(anna, bytes, { lang: 'en-US' });
      assert.equal(res.status, 200, name);
      assert.match(res.body.text!, /^\[Stand-in ohne Spracherkennung\]/, name);
      assert.ok(res.body.text!.includes(`(${kind}, `) && res.body.text!.includes('Sprache en-US'), `${name}: ${res.body.text}`);
    }
  });

  test('an empty language field means German', async () => {
    const res = await transcribe(anna, head('OggS'), { lang: '' });
    assert.equal(res.status, 200);
    assert.ok(res.body.text!.includes('Sprache de-DE'), res.body.text);
  });

  test('refusals', async () => {
    const cases: [string, Buffer | null, Record<string, string>, number, string][] = [
      ['no file', null, { lang: 'de-DE' }, 400, RECORDING_MISSING],
      ['empty file', Buffer.alloc(0), {}, 400, RECORDING_MISSING],
      ['a web page named diktat.webm', Buffer.from('<html><script>alert(1)</script></html>'), {}, 415, RECORDING_WRONG_TYPE],
      ['a language that is no tag', head('OggS'), { lang: 'de"DE<' }, 400, LANGUAGE_UNKNOWN],
      ['a file over the limit', head([0x1a, 0x45, 0xdf, 0xa3], DICTATION_MAX_BYTES + 1), {}, 413, RECORDING_TOO_LARGE],
    ];
    for (const [name, audio, fields, status, error] of cases) {
      const res = await transcribe(anna, audio, fields);
      assert.deepEqual([res.status, res.body.error], [status, error], name);
    }
  });

  test('without a session nothing is transcribed', async () => {
    const res = await transcribe(null, head('OggS'));
    assert.equal(res.status, 401);
    assert.equal(res.body.text, undefined);
  });
});

describe('polish', () => {
  test('the stand-in tidies by rules only and marks its answer once, however often it runs', async () => {
    const first = await anna.post('/api/dictate/polish', { text: '  hallo   welt. zweiter satz ', model: 'haiku' });
    assert.equal(first.status, 200, first.text);
    assert.deepEqual(first.body, { text: '[Stand-in ohne KI] Hallo welt. Zweiter satz.' });
    const again = await anna.post('/api/dictate/polish', { text: first.body.text, model: 'sonnet' });
    assert.deepEqual(again.body, first.body);
  });

  test('refusals', async () => {
    const cases: [string, unknown, number, string | RegExp][] = [
      ['model none (dictation alone costs nothing)', { text: 'hallo', model: 'none' }, 400, MODEL_UNKNOWN],
      ['blank text', { text: '  \n ', model: 'haiku' }, 400, TEXT_MISSING],
      ['no text', { model: 'haiku' }, 400, /text/],
      ['text too long', { text: 'a'.repeat(20_001), model: 'haiku' }, 413, /zu lang/],
    ];
    for (const [name, body, status, error] of cases) {
      const res = await anna.post('/api/dictate/polish', body);
      assert.equal(res.status, status, name);
      if (typeof error === 'string') assert.equal(res.body.error, error, name);
      else assert.match(res.body.error, error, name);
    }
    const anonymous = await new Browser(svc.base).post('/api/dictate/polish', { text: 'hallo', model: 'haiku' });
    assert.equal(anonymous.status, 401);
  });
});
