#!/usr/bin/env node
// The call recorder's cost. (1) CPU during a live call: Ben calls Anna
// through Kamailio (both headless Debian Chromium phones of the e2e harness,
// in a private network namespace), Anna answers; her browser's CPU time is
// read over a stretch of the call without recording and over a stretch while
// she records it, from Chromium's own per-process accounting (CDP
// SystemInfo.getProcessInfo, every process of her browser) and the page's
// main-thread task time (Performance.getMetrics TaskDuration). The recorder's
// share is the difference. (2) Encoding: the client's own per-block resampler
// and WAV writer (client/softphone/recorder/wav.ts, bundled with the client's
// esbuild) on 10 minutes of 48 kHz blocks of 4096 samples, in Node.
//
//   node bench/client/recorder.mjs [--seconds 30] [--runs 5] [--out bench/RESULTS.md]
//
// Needs the built client (cd client && npx vite build).
import { execFileSync } from 'node:child_process';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';
import { dial, press, waitRows } from '../../client/tests/e2e/lib/call-rows.mjs';
import { exitOnStopSignals, inPrivateNetwork, privateNetworkUnavailable, runInPrivateNetwork } from '../../client/tests/e2e/lib/netns.mjs';
import { waitRtpBothWays } from '../../client/tests/e2e/lib/phone.mjs';
import { startTelephony } from '../../client/tests/e2e/lib/telephony.mjs';
import { writeSection } from '../results.mjs';

const { values: opt } = parseArgs({
  options: { seconds: { type: 'string', default: '30' }, runs: { type: 'string', default: '5' }, out: { type: 'string' } },
});
const SECONDS = Number(opt.seconds);
const RUNS = Number(opt.runs);
const HEADING = '## Recorder';
const CPU_TARGET = 5; // % of one core
const ENCODE_TARGET_MS = 500;
const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');

if (!inPrivateNetwork()) {
  const unavailable = privateNetworkUnavailable();
  if (unavailable) {
    console.error(`recorder bench: ${unavailable}`);
    process.exit(2);
  }
  process.exit(await runInPrivateNetwork(import.meta.url));
}
exitOnStopSignals();

const delay = (ms) => new Promise((r) => setTimeout(r, ms));
const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const m = Math.floor(s.length / 2);
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
};

/** The client's wav.ts as a module, bundled by the client's esbuild. */
async function wavModule() {
  const esbuild = createRequire(path.join(ROOT, 'client/package.json'))('esbuild');
  const out = esbuild.buildSync({ entryPoints: [path.join(ROOT, 'client/softphone/recorder/wav.ts')], bundle: true, format: 'esm', write: false, platform: 'neutral' });
  return import(`data:text/javascript;base64,${Buffer.from(out.outputFiles[0].text).toString('base64')}`);
}

/**
 * A 10-minute call: the recorder turns each block into 16 kHz samples as it
 * comes (48 kHz blocks of 4096 samples, a 440 Hz tone), so the hang-up only
 * writes the file. Per run: the time of all pushes (spread over the call) and
 * the time of the file at hang-up; and `blocksToWav`, both at once.
 */
async function encodeTimes() {
  const { blocksToWav, PcmCollector } = await wavModule();
  const rate = 48000;
  const total = 10 * 60 * rate;
  const blocks = [];
  for (let at = 0; at < total; at += 4096) {
    const b = new Float32Array(Math.min(4096, total - at));
    for (let i = 0; i < b.length; i++) b[i] = 0.5 * Math.sin((2 * Math.PI * 440 * (at + i)) / rate);
    blocks.push(b);
  }
  const hangup = [];
  const pushes = [];
  const whole = [];
  let bytes = 0;
  for (let r = 0; r < RUNS + 1; r++) {
    const pcm = new PcmCollector(rate);
    let t0 = performance.now();
    for (const b of blocks) pcm.push(b);
    const pushed = performance.now() - t0;
    t0 = performance.now();
    const wav = pcm.toWav();
    const file = performance.now() - t0;
    bytes = wav.byteLength;
    t0 = performance.now();
    blocksToWav(blocks, rate);
    const both = performance.now() - t0;
    if (r === 0) continue; // the first run warms the engine up
    hangup.push(file);
    pushes.push(pushed);
    whole.push(both);
  }
  if (bytes !== 44 + 2 * 10 * 60 * 16000) throw new Error(`10 minutes encoded to ${bytes} bytes`);
  return { times: hangup, bytes, blocks: blocks.length, perBlockUs: (1000 * median(pushes)) / blocks.length, whole: median(whole) };
}

/** CPU seconds of every process of the phone's browser, and of its renderers. */
async function browserCpu(cdp) {
  const { processInfo } = await cdp.send('SystemInfo.getProcessInfo');
  const sum = (ps) => ps.reduce((s, p) => s + p.cpuTime, 0);
  return { all: sum(processInfo), renderer: sum(processInfo.filter((p) => p.type === 'renderer')) };
}

async function taskSeconds(page) {
  const { metrics } = await page.send('Performance.getMetrics');
  return metrics.find((m) => m.name === 'TaskDuration').value;
}

/** CPU over `seconds` of the call as % of one core: {all, renderer, mainThread}. */
async function cpuOver(seconds, cdp, pageCdp) {
  const t0 = performance.now();
  const [c0, m0] = [await browserCpu(cdp), await taskSeconds(pageCdp)];
  await delay(seconds * 1000);
  const [c1, m1] = [await browserCpu(cdp), await taskSeconds(pageCdp)];
  const wall = (performance.now() - t0) / 1000;
  const pct = (d) => (100 * d) / wall;
  return { all: pct(c1.all - c0.all), renderer: pct(c1.renderer - c0.renderer), mainThread: pct(m1 - m0) };
}

const encode = await encodeTimes();
const tel = await startTelephony({ phones: { anna: 'anna@demo.test', ben: 'ben@demo.test' } });
let cpu;
let wavBytes = null;
try {
  const { anna, ben } = tel.phones;
  await dial(ben, '101');
  await waitRows(anna, ['in ringing']);
  await press(anna, 'Annehmen');
  await waitRows(anna, ['in established']);
  await Promise.all([waitRtpBothWays(anna.page), waitRtpBothWays(ben.page)]);

  const cdp = await anna.browser.context.browser().newBrowserCDPSession();
  const pageCdp = await anna.browser.context.newCDPSession(anna.page);
  await pageCdp.send('Performance.enable');
  const plain = await cpuOver(SECONDS, cdp, pageCdp);

  await anna.page.getByRole('button', { name: 'Aufnahme', exact: true }).click();
  const consent = anna.page.getByRole('dialog', { name: 'Gespräch aufzeichnen' });
  await consent.getByRole('checkbox').check();
  await consent.getByRole('button', { name: 'Aufzeichnung starten' }).click();
  await anna.page.getByRole('button', { name: 'Stopp', exact: true }).waitFor();
  const recording = await cpuOver(SECONDS, cdp, pageCdp);
  cpu = { plain, recording };

  await press(ben, 'Auflegen');
  await Promise.all([waitRows(anna, []), waitRows(ben, [])]);
  // The stored recording's size tells the length that was recorded.
  await anna.page.getByRole('dialog', { name: 'KI-Gesprächsnotiz' }).getByRole('button', { name: /^Zusammenfassung/ }).waitFor({ timeout: 15000 });
  const res = await anna.page.request.get(`${tel.service.origin}/api/interactions?limit=5`);
  const withRecording = (await res.json()).interactions.find((r) => r.recording_url);
  if (withRecording) wavBytes = (await (await anna.page.request.get(`${tel.service.origin}${withRecording.recording_url}`)).body()).length;
} finally {
  await tel.stop();
}

const f1 = (x) => x.toFixed(1);
const f2 = (x) => x.toFixed(2);
const added = { all: cpu.recording.all - cpu.plain.all, renderer: cpu.recording.renderer - cpu.plain.renderer, mainThread: cpu.recording.mainThread - cpu.plain.mainThread };
const cpus = os.cpus();
let commit = 'unknown';
try {
  commit = execFileSync('git', ['-C', ROOT, 'rev-parse', '--short', 'HEAD'], { encoding: 'utf8' }).trim();
  if (execFileSync('git', ['-C', ROOT, 'status', '--porcelain', '--', 'client/softphone', 'client/modules/history'], { encoding: 'utf8' }).trim()) commit += ' with uncommitted changes in the recorder or history';
} catch {
  // Run from a copy of the tree without its history.
}
const encMedian = median(encode.times);
const section = `${HEADING}

**CPU during a call.** Ben calls Anna through Kamailio on loopback inside a private network namespace, both signed in in headless Debian Chromium with a fake microphone playing a tone, the stand-in service and the built client; Anna answers. Her browser's CPU is read over ${SECONDS} s of the call without recording, then over ${SECONDS} s while she records it ("Aufnahme", consent, "Aufzeichnung starten"), as % of one core: every process of her browser and its renderer processes from Chromium's own accounting (CDP \`SystemInfo.getProcessInfo\`), and the page's main-thread task time (\`Performance.getMetrics\` TaskDuration), where the recorder's block callback runs. The recorder's share is the difference; one call, so the figures carry the noise of a shared machine.

| | whole browser | renderers | page main thread |
|---|---|---|---|
| call, not recording | ${f1(cpu.plain.all)} % | ${f1(cpu.plain.renderer)} % | ${f2(cpu.plain.mainThread)} % |
| call, recording | ${f1(cpu.recording.all)} % | ${f1(cpu.recording.renderer)} % | ${f2(cpu.recording.mainThread)} % |
| added by the recorder | ${f1(added.all)} % | ${f1(added.renderer)} % | ${f2(added.mainThread)} % |

Target: recorder < ${CPU_TARGET} % of a core — ${added.all < CPU_TARGET ? 'met' : 'not met'} (whole browser: ${f1(added.all)} %).${wavBytes === null ? ' The wrap-up stored no recording.' : ` The stored recording: ${wavBytes} bytes (${f1((wavBytes - 44) / 32000)} s at 16 kHz).`}

**Encoding a 10-minute call.** The recorder resamples each block to 16 kHz by window means and stores it as 16-bit samples while the call runs (\`PcmCollector\` of client/softphone/recorder/wav.ts, bundled with the client's esbuild), so the hang-up only writes the WAV file. On ${encode.blocks} blocks of 4096 samples (10 min at 48 kHz, as when the browser runs the graph at the device's rate) in Node ${process.version} (V8, as in the page), median of ${RUNS} runs after one warm-up: the file at hang-up **${f1(encMedian)} ms** (min ${f1(Math.min(...encode.times))}, max ${f1(Math.max(...encode.times))}); each block during the call ${f1(encode.perBlockUs)} µs (one block every 85 ms); ${encode.bytes} bytes out. All of it at the end instead (\`blocksToWav\`, the same per-block path over the kept blocks): ${f1(encode.whole)} ms. Where the browser runs the recorder's graph at 16 kHz, there is nothing to resample at all.

Target: encoding at hang-up < ${ENCODE_TARGET_MS} ms — ${encMedian < ENCODE_TARGET_MS ? 'met' : 'not met'}.

Machine: ${cpus.length} × ${cpus[0]?.model ?? 'CPU'}, load average ${os.loadavg().map((l) => l.toFixed(1)).join(' / ')} at the end; commit ${commit}. Measured ${new Date().toISOString().slice(0, 16).replace('T', ' ')} UTC.

Command: \`cd client && npx vite build --logLevel warn && cd .. && node bench/client/recorder.mjs --seconds ${SECONDS} --runs ${RUNS} --out bench/RESULTS.md\` (as root: it re-runs itself under \`unshare -n\`)
`;
console.log(section);
if (opt.out) writeSection(opt.out, HEADING, section);
