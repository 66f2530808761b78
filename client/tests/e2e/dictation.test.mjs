// Dictation end to end, in Debian's Chromium. The library: a bare page of the
// stand-in's origin that loads nothing but "/vendor/orv-dictate.js" (the
// library must work without the rest of the client). Browser recognition is
// replaced by a recognition the test drives, since this Chromium has no
// speech service to talk to; the server engine records Chromium's fake
// microphone and sends it to the stand-in's transcription endpoint. The
// client's "Diktat" page: a recording transcribed by the stand-in, improved
// and taken back.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { freePort, waitFor } from '../../../tests/e2e/lib/proc.mjs';
import { launchBrowser } from './lib/browser.mjs';
import { sineWav } from './lib/phone.mjs';
import { signInThroughApi, startService } from './lib/service.mjs';

const BARE = '/dictation-bare.html';
const BARE_PAGE = `<!doctype html><html lang="de"><head><meta charset="utf-8"><title>Diktat</title>
<script src="/vendor/orv-dictate.js"></script></head>
<body><form id="f"><input id="betreff" value="Betreff:"><textarea id="text" rows="4" cols="40"></textarea></form></body></html>`;

/** Stands in for the browser's speech recognition; `window.__rec` is the last one started. */
function fakeRecognition() {
  class Recognition {
    constructor() {
      window.__rec = this;
    }
    start() {
      setTimeout(() => this.onstart?.(), 0);
    }
    stop() {
      // Browsers send a last empty final before the end.
      this.onresult?.({ results: [Object.assign([{ transcript: '' }], { isFinal: true })] });
      setTimeout(() => this.onend?.(), 0);
    }
    say(...parts) {
      this.onresult?.({ results: parts.map(([t, f]) => Object.assign([{ transcript: t }], { isFinal: f })) });
    }
  }
  window.webkitSpeechRecognition = Recognition;
  window.SpeechRecognition = Recognition;
}

/** This page's browser has no recognition at all: only the server engine can run. */
function noRecognition() {
  delete window.webkitSpeechRecognition;
  delete window.SpeechRecognition;
  window.webkitSpeechRecognition = undefined;
  window.ORV_STT_URL = '/api/dictate/transcribe';
  window.ORV_STT_FIELDS = () => ({ quelle: 'e2e' });
  // When the recorder started: a recording stopped at once is empty, and that is reported as "nothing heard".
  const start = MediaRecorder.prototype.start;
  MediaRecorder.prototype.start = function (...args) {
    window.__recordingSince = performance.now();
    return start.apply(this, args);
  };
}

/** Half a second of the fake microphone in the recorder. */
const recordHalfASecond = (page) =>
  waitFor(() => page.evaluate(() => window.__recordingSince !== undefined && performance.now() - window.__recordingSince > 500), { what: 'half a second of recording' });

describe('dictation in Chromium against the stand-in', () => {
  let dir;
  let service;
  let browser;

  const openBare = async (init) => {
    const page = await browser.context.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    page.on('dialog', (d) => {
      errors.push(`alert: ${d.message()}`);
      void d.dismiss();
    });
    await page.addInitScript(init);
    await page.route(`${service.origin}${BARE}`, (route) => route.fulfill({ contentType: 'text/html; charset=utf-8', body: BARE_PAGE }));
    await page.goto(`${service.origin}${BARE}`);
    await page.waitForFunction(() => typeof window.ORVDictate === 'object');
    return { page, errors };
  };

  before(async () => {
    dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tavrin-dictation-'));
    service = await startService({ sipWsUrl: `ws://127.0.0.1:${await freePort()}/ws` });
    browser = await launchBrowser({
      args: ['--use-fake-ui-for-media-stream', '--use-fake-device-for-media-stream', `--use-file-for-fake-audio-capture=${sineWav(path.join(dir, 'mic.wav'), { seconds: 3 })}`],
    });
  });

  after(async () => {
    await browser?.close();
    await service?.stop();
    if (dir) fs.rmSync(dir, { recursive: true, force: true });
  });

  test('attached to an input and a textarea: the button, its listening look, text merged into what was there, events for view frameworks', async () => {
    const { page, errors } = await openBare(fakeRecognition);
    const setup = await page.evaluate(() => {
      window.__events = [];
      document.getElementById('f').addEventListener('input', (e) => window.__events.push(`input:${e.target.id}`));
      document.getElementById('f').addEventListener('change', (e) => window.__events.push(`change:${e.target.id}`));
      const buttons = window.ORVDictate.attachAll('#betreff, #text');
      return {
        buttons: buttons.length,
        again: window.ORVDictate.attach(document.getElementById('text')) === undefined,
        missing: window.ORVDictate.attach(document.getElementById('nope')) === undefined,
        sheets: document.querySelectorAll('style#orv-dic-css').length,
        wrapped: [...document.querySelectorAll('.orv-dic-wrap')].map((w) => w.firstElementChild.id),
        padding: getComputedStyle(document.getElementById('text')).paddingRight,
      };
    });
    assert.deepEqual(setup, { buttons: 2, again: true, missing: true, sheets: 1, wrapped: ['betreff', 'text'], padding: '40px' });

    const input = page.locator('#betreff');
    const inputButton = page.locator('.orv-dic-wrap:has(#betreff) .orv-dic-btn');
    const areaButton = page.locator('.orv-dic-wrap:has(#text) .orv-dic-btn');
    assert.equal(await inputButton.getAttribute('title'), 'Diktieren — statt tippen einfach sprechen');
    await inputButton.click();
    await page.waitForSelector('.orv-dic-wrap:has(#betreff) .orv-dic-btn.listening[aria-pressed="true"]');
    assert.equal(await page.locator('.orv-dic-wrap:has(#betreff) .orv-dic-hint').innerText(), 'hört zu …');
    const box = await inputButton.boundingBox();
    assert.deepEqual([Math.round(box.width), Math.round(box.height)], [30, 30]);
    assert.equal(await inputButton.evaluate((b) => getComputedStyle(b).animationName), 'orvDicPulse');

    await page.evaluate(() => window.__rec.say(['Betonier', false]));
    await page.evaluate(() => window.__rec.say(['Beton', false]));
    assert.equal(await input.inputValue(), 'Betreff: Beton');

    // The other field's button stops this session and starts its own.
    await areaButton.click();
    await page.waitForSelector('.orv-dic-wrap:has(#text) .orv-dic-btn.listening');
    await page.waitForSelector('.orv-dic-wrap:has(#betreff) .orv-dic-btn:not(.listening)');
    assert.equal(await input.inputValue(), 'Betreff: Beton', 'the empty final on stop kept the text');
    await page.evaluate(() => window.__rec.say(['erste Zeile', true]));
    await page.evaluate(() => window.__rec.say(['neu', false])); // the engine restarted
    assert.equal(await page.locator('#text').inputValue(), 'erste Zeile neu');
    await areaButton.click();
    await page.waitForSelector('.orv-dic-wrap:has(#text) .orv-dic-btn:not(.listening)');
    assert.equal(await page.locator('.orv-dic-hint').count(), 0);

    const events = await page.evaluate(() => window.__events);
    assert.deepEqual([...new Set(events)].sort(), ['change:betreff', 'change:text', 'input:betreff', 'input:text']);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('a second inclusion of the script keeps the first instance and its running session', async () => {
    const { page, errors } = await openBare(fakeRecognition);
    await page.evaluate(() => {
      window.__first = window.ORVDictate;
      window.__value = '';
      window.__started = window.ORVDictate.session({ getValue: () => window.__value, setValue: (t) => (window.__value = t) });
    });
    await page.waitForFunction(() => window.__rec);
    await page.evaluate(
      () =>
        new Promise((resolve, reject) => {
          const s = document.createElement('script');
          s.src = '/vendor/orv-dictate.js?again';
          s.onload = resolve;
          s.onerror = () => reject(new Error('second inclusion did not load'));
          document.head.appendChild(s);
        }),
    );
    const after = await page.evaluate(() => {
      window.__rec.say(['noch da', false]);
      return { same: window.ORVDictate === window.__first, started: window.__started, listening: window.ORVDictate.isListening(), value: window.__value, scripts: document.scripts.length };
    });
    assert.deepEqual(after, { same: true, started: true, listening: true, value: 'noch da', scripts: 2 });
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('the server engine records the fake microphone and writes the stand-in\'s transcript', async () => {
    const { page, errors } = await openBare(noRecognition);
    await signInThroughApi((expr) => page.evaluate(expr), 'anna@demo.test');
    await page.evaluate(() => window.ORVDictate.attach(document.getElementById('text')));
    const button = page.locator('.orv-dic-btn');
    await button.click();
    await page.waitForSelector('.orv-dic-btn.listening');
    await recordHalfASecond(page);
    await button.click();
    const text = await waitFor(async () => (await page.locator('#text').inputValue()) || null, { timeoutMs: 10000, what: 'the transcript in the field' });
    assert.match(text, /^\[Stand-in ohne Spracherkennung\] Aufnahme erhalten \((WEBM|OGG|MP4), \d+ (KB|Bytes), Sprache de-DE\)/);
    await page.waitForSelector('.orv-dic-btn:not(.listening)');
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('the server engine without a session reports the server\'s refusal as its message', async () => {
    await browser.context.clearCookies();
    const { page, errors } = await openBare(noRecognition);
    const message = await page.evaluate(
      () =>
        new Promise((resolve) => {
          const seen = [];
          window.ORVDictate.session({
            getValue: () => '',
            setValue: () => undefined,
            onStart: () => setTimeout(() => window.ORVDictate.stop(), 500),
            onError: (m) => seen.push(m),
            onEnd: () => resolve(seen),
          });
        }),
    );
    assert.deepEqual(message, ['Spracherkennung-Server nicht erreichbar. Bitte erneut versuchen oder tippen.']);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('the "Diktat" page: recorded, transcribed by the service, improved and taken back', async () => {
    await browser.context.clearCookies();
    const page = await browser.context.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    await page.addInitScript(() => {
      const start = MediaRecorder.prototype.start;
      MediaRecorder.prototype.start = function (...args) {
        window.__recordingSince = performance.now();
        return start.apply(this, args);
      };
    });
    await page.goto(`${service.origin}/`);
    await signInThroughApi((expr) => page.evaluate(expr), 'anna@demo.test');
    await page.reload();
    await page.locator('.rail-entry[data-nav-id="v2c"]').click();
    const area = page.getByRole('textbox', { name: 'Diktierter Text' });
    await area.waitFor();
    assert.equal(await page.locator('.v2c-status').innerText(), 'Leertaste zum Starten · Strg+Enter kopiert');

    await page.getByRole('combobox', { name: 'Erkennung:' }).selectOption('server');
    await page.getByRole('button', { name: 'Aufnahme starten (Leertaste)' }).click();
    await page.getByRole('button', { name: 'Stopp (Leertaste)' }).waitFor();
    assert.equal(await area.getAttribute('placeholder'), 'Nimmt auf — der Text kommt, wenn du stoppst …');
    await recordHalfASecond(page);
    await page.getByRole('button', { name: 'Stopp (Leertaste)' }).click();
    const heard = await waitFor(async () => (await area.inputValue()) || null, { timeoutMs: 10000, what: 'the transcript on the page' });
    assert.match(heard, /^\[Stand-in ohne Spracherkennung\] Aufnahme erhalten \((WEBM|OGG|MP4), /);
    assert.equal(await page.evaluate(() => localStorage.getItem('tavrin:v2c:engine')), 'server');

    await page.getByRole('combobox', { name: 'Verbessern mit:' }).selectOption('haiku');
    await page.getByRole('button', { name: '✳ Verbessern' }).click();
    await page.getByRole('button', { name: 'Rohtext zurückholen' }).waitFor();
    assert.match(await area.inputValue(), /^\[Stand-in ohne KI\] \[Stand-in ohne Spracherkennung\]/);
    assert.match(await page.locator('.v2c-status').innerText(), /^verbessert · \d+ Wörter · bereit$/);
    await page.getByRole('button', { name: 'Rohtext zurückholen' }).click();
    assert.equal(await area.inputValue(), heard);
    assert.deepEqual(errors, []);
    await page.close();
  });
});
