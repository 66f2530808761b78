// One signed-in user's phone: Debian's Chromium with a fake microphone
// playing a steady tone, the client from the stand-in service, and page-side
// probes installed before the client's own scripts run:
//   __pcs      every RTCPeerConnection the page made (`made`, `gathered`: when, and when ICE gathering completed)
//   __mic      microphone requests {asked, open}
//   __sipLog   every SIP message on the registrar's socket {t, dir, first, text}
//   __sipSockets  every socket opened to the registrar {t, closed}
//   __dtmf     the tones the page's DTMF senders reported as played
//   __osc      moments of oscillator starts (the tones the page synthesises itself)
//   __marks    first moments the main screen and the registered SIP mark appeared
/* global window, document, RTCDTMFSender, OscillatorNode, MutationObserver -- the probes and evaluations run in the page */
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { listenForTones } from '../../../tools/door-station/dtmf.mjs';
import { launchBrowser } from './browser.mjs';
import { waitFor } from '../../../../tests/e2e/lib/proc.mjs';
import { DEMO_PASSWORD, signInThroughApi } from './service.mjs';

/** 16-bit mono PCM WAV of a sine wave; Chromium's fake microphone plays it in a loop. */
export function sineWav(file, { hz = 440, seconds = 2, rate = 48000, amplitude = 0.3 } = {}) {
  const n = seconds * rate;
  const data = Buffer.alloc(n * 2);
  for (let i = 0; i < n; i++) data.writeInt16LE(Math.round(Math.sin((2 * Math.PI * hz * i) / rate) * amplitude * 32767), i * 2);
  const head = Buffer.alloc(44);
  head.write('RIFF', 0);
  head.writeUInt32LE(36 + data.length, 4);
  head.write('WAVEfmt ', 8);
  head.writeUInt32LE(16, 16);
  head.writeUInt16LE(1, 20);
  head.writeUInt16LE(1, 22);
  head.writeUInt32LE(rate, 24);
  head.writeUInt32LE(rate * 2, 28);
  head.writeUInt16LE(2, 32);
  head.writeUInt16LE(16, 34);
  head.write('data', 36);
  head.writeUInt32LE(data.length, 40);
  fs.writeFileSync(file, Buffer.concat([head, data]));
  return file;
}

function probes(sipPort) {
  const pcs = [];
  window.__pcs = pcs;
  const NativePc = window.RTCPeerConnection;
  window.RTCPeerConnection = class extends NativePc {
    constructor(...args) {
      super(...args);
      this.made = Date.now();
      this.addEventListener('icegatheringstatechange', () => {
        if (this.iceGatheringState === 'complete') this.gathered ??= Date.now();
      });
      pcs.push(this);
    }
  };
  window.__mic = [];
  const gum = navigator.mediaDevices.getUserMedia.bind(navigator.mediaDevices);
  navigator.mediaDevices.getUserMedia = async (...args) => {
    const asked = Date.now();
    const stream = await gum(...args);
    window.__mic.push({ asked, open: Date.now() });
    return stream;
  };

  const sipLog = [];
  window.__sipLog = sipLog;
  const NativeWs = window.WebSocket;
  const note = (dir, data) => {
    if (typeof data !== 'string') return;
    sipLog.push({ t: Date.now(), dir, first: data.slice(0, data.indexOf('\r\n')), text: data });
  };
  window.__sipSockets = [];
  window.WebSocket = class extends NativeWs {
    constructor(...args) {
      super(...args);
      if (new URL(this.url).port !== String(sipPort)) return;
      const socket = { t: Date.now(), closed: null };
      window.__sipSockets.push(socket);
      this.addEventListener('close', () => (socket.closed = Date.now()));
      this.addEventListener('message', (e) => note('in', e.data));
    }
    send(data) {
      if (new URL(this.url).port === String(sipPort)) note('out', data);
      return super.send(data);
    }
  };

  window.__dtmf = [];
  const insert = RTCDTMFSender.prototype.insertDTMF;
  const heard = new WeakSet();
  RTCDTMFSender.prototype.insertDTMF = function (...args) {
    if (!heard.has(this)) {
      heard.add(this);
      this.addEventListener('tonechange', (e) => window.__dtmf.push({ t: Date.now(), tone: e.tone }));
    }
    return insert.apply(this, args);
  };

  window.__osc = [];
  const start = OscillatorNode.prototype.start;
  OscillatorNode.prototype.start = function (...args) {
    window.__osc.push(Date.now());
    return start.apply(this, args);
  };

  window.__marks = {};
  const mark = () => {
    const m = window.__marks;
    if (!m.main && document.querySelector('.main-screen')) m.main = performance.now();
    if (m.main && !m.registered && document.querySelector('[data-sip="ok"]')) m.registered = performance.now();
  };
  new MutationObserver(mark).observe(document, { subtree: true, childList: true, attributes: true, attributeFilter: ['data-sip'] });
}

/**
 * Launches a browser for one user, signed in on `origin`. `sipPort` is the
 * registrar's WebSocket port (its socket is the one probed); `wav` the
 * fake microphone's sound.
 */
export async function openPhone({ origin, email, sipPort, wav, password = DEMO_PASSWORD }) {
  const args = [
    '--use-fake-ui-for-media-stream',
    '--use-fake-device-for-media-stream',
    '--allow-loopback-in-peer-connection',
    '--autoplay-policy=no-user-gesture-required',
  ];
  if (wav) args.push(`--use-file-for-fake-audio-capture=${wav}`);
  const browser = await launchBrowser({ args });
  const page = browser.context.pages()[0] ?? (await browser.context.newPage());
  const log = [];
  page.on('console', (m) => log.push(`${m.type()}: ${m.text()}`));
  page.on('pageerror', (e) => log.push(`pageerror: ${e.message}`));
  await browser.context.addInitScript(probes, sipPort);
  // Signed in through the service's API from a page of the service, then loaded afresh with the session.
  await page.goto(`${origin}/`);
  await signInThroughApi((expr) => page.evaluate(expr), email, password);
  await page.reload();
  await page.waitForSelector('.main-screen .topbar', { timeout: 20000 });
  return { email, browser, page, log, close: () => browser.close() };
}

/** Waits for the registered SIP mark; on time-out the error names the engine's state and the last SIP messages. */
export async function waitRegistered(page, timeoutMs = 15000) {
  try {
    await page.waitForSelector('.topbar-sip[data-sip="ok"]', { timeout: timeoutMs });
  } catch (e) {
    const seen = await page.evaluate(() => ({ sip: window.__sip, last: window.__sipLog.slice(-4).map((m) => `${m.dir} ${m.first}`) }));
    throw new Error(`not registered within ${timeoutMs} ms: ${JSON.stringify(seen)}`, { cause: e });
  }
}

/** Packet counters of the page's live peer connections: [{rx, tx, energy, senderEnabled}]. */
export function rtpCounters(page) {
  return page.evaluate(async () => {
    const live = window.__pcs.filter((pc) => pc.signalingState !== 'closed' && pc.connectionState !== 'closed');
    return Promise.all(
      live.map(async (pc) => {
        const r = { rx: 0, tx: 0, energy: 0, state: pc.connectionState };
        (await pc.getStats()).forEach((s) => {
          if (s.kind !== 'audio') return;
          if (s.type === 'inbound-rtp') {
            r.rx = s.packetsReceived ?? 0;
            r.energy = s.totalAudioEnergy ?? 0;
          }
          if (s.type === 'outbound-rtp') r.tx = s.packetsSent ?? 0;
        });
        r.senderEnabled = pc.getSenders().filter((s) => s.track?.kind === 'audio').map((s) => s.track.enabled);
        return r;
      }),
    );
  });
}

/**
 * RTP over `ms` on the page's one live peer connection: packets received and
 * sent, and the audio energy received, in that time.
 */
export async function rtpOver(page, ms = 1000) {
  const one = async () => {
    const all = await rtpCounters(page);
    if (all.length !== 1) throw new Error(`${all.length} live peer connections, expected one`);
    return all[0];
  };
  const a = await one();
  await new Promise((r) => setTimeout(r, ms));
  const b = await one();
  return { rx: b.rx - a.rx, tx: b.tx - a.tx, energy: b.energy - a.energy, senderEnabled: b.senderEnabled };
}

/** Waits until RTP flows both ways on the page's live peer connection (at least `min` packets each way in 500 ms). */
export async function waitRtpBothWays(page, { min = 10, timeoutMs = 10000 } = {}) {
  let last;
  await waitFor(async () => {
    last = await rtpOver(page, 500);
    return last.rx >= min && last.tx >= min;
  }, { timeoutMs, intervalMs: 0, what: () => `RTP both ways (last 500 ms: ${JSON.stringify(last)})` });
  return last;
}

export function tmpWav() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tavrin-calls-'));
  return { dir, wav: sineWav(path.join(dir, 'tone.wav')) };
}

/**
 * Starts listening for DTMF in what the page receives on its live call (see
 * listenForTones). Resolves with `keys()`, the keys heard so far in order,
 * and `stop()`, which also returns them.
 */
export async function listenForDtmf(page) {
  await page.evaluate(`(() => {
    const pc = window.__pcs.filter((c) => c.signalingState !== 'closed').at(-1);
    const track = pc.getReceivers().find((r) => r.track?.kind === 'audio').track;
    window.__dtmfListener = (${listenForTones})(track);
  })()`);
  return {
    /** The keys heard so far. */
    keys: () => page.evaluate(() => window.__dtmfListener.keys()),
    /** Stops listening; the keys heard. */
    stop: () => page.evaluate(() => window.__dtmfListener.stop()),
  };
}
