#!/usr/bin/env node
// Door camera frames in the real host: a door station rings Anna while its
// camera sends 30 distinct ~100 KB JPEGs a second, and her call card shows
// the picture through the host's relay. Measured: pictures painted per
// second and the CPU of the host's process tree, with the page painting the
// way it ships (each frame decoded to a bitmap and drawn on a canvas, a frame
// that arrives while one decodes dropped) and the plain way (each frame's
// data: URL set as an image's address). Then the "Kameras" view with its four
// tiles for a minute: the host tree's memory and the page's JS heap.
//
//   node bench/client/door-camera.mjs [--seconds 20] [--rounds 1] [--modes plain,canvas]
//        [--fps 30] [--kb 100] [--tiles-seconds 60 (0: none)] [--out bench/RESULTS.md]
//
// Root (it re-runs itself under `unshare -n`), the built client (cd client &&
// npx vite build) and the host (HOST_BIN, else build/dev/host/Orvo-Tavrin).
// Kamailio and the stand-in service as in the e2e tests; the station is an
// outside line (the service tests' SIP client) listed in the page's local
// door-station list "tavrin:doorcams" with this script's own camera.
//
// "Plain" needs no switch in the client: the door picture already paints into
// an image element where the engine cannot make bitmaps, so the bench hides
// createImageBitmap from the page before its scripts run. Painted pictures
// are counted in the page: a canvas draw or an image load of the door
// picture marks it changed, and the next animation frame (the one that shows
// it) counts once, however many changes came before it.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { setTimeout as delay } from 'node:timers/promises';
import { parseArgs } from 'node:util';
import { hostPress, ROW } from '../../client/tests/e2e/lib/call-rows.mjs';
import { launchClientHost, signInHost } from '../../client/tests/e2e/lib/client-host.mjs';
import { exitOnStopSignals, inPrivateNetwork, privateNetworkUnavailable, runInPrivateNetwork } from '../../client/tests/e2e/lib/netns.mjs';
import { SERVICE_DIR } from '../../client/tests/e2e/lib/service.mjs';
import { COMPANY_SIP_DOMAIN, serviceModule, startTelephony } from '../../client/tests/e2e/lib/telephony.mjs';
import { livingPids, waitFor } from '../../tests/e2e/lib/proc.mjs';
import { listen } from '../../tests/e2e/lib/server.mjs';
import { Session } from '../../tests/e2e/lib/session.mjs';
import { commitOf, writeSection } from '../results.mjs';

const { values: opt } = parseArgs({
  options: {
    seconds: { type: 'string', default: '20' },
    rounds: { type: 'string', default: '1' },
    modes: { type: 'string', default: 'plain,canvas' },
    fps: { type: 'string', default: '30' },
    kb: { type: 'string', default: '100' },
    'tiles-seconds': { type: 'string', default: '60' },
    'host-env': { type: 'string', multiple: true, default: [] },
    profile: { type: 'boolean', default: false },
    out: { type: 'string' },
  },
});
/** KEY=VALUE pairs for the host's environment: a setting of the host to compare (e.g. Qt's rendering). */
const HOST_ENV = Object.fromEntries(opt['host-env'].map((kv) => [kv.slice(0, kv.indexOf('=')), kv.slice(kv.indexOf('=') + 1)]));
const SECONDS = Number(opt.seconds);
const ROUNDS = Number(opt.rounds);
const MODES = opt.modes.split(',');
const FPS = Number(opt.fps);
const TARGET_BYTES = Number(opt.kb) * 1000;
const TILES_SECONDS = Number(opt['tiles-seconds']);
const HEADING = '## Door camera in the call card';
const TARGET_FPS = 28;
const TARGET_CPU = 0.25;
/** Pictures after the first painted one before the window opens: decoders and caches settle. */
const WARM_UP_MS = 3000;
const SAMPLE_MS = 2000;
const TILE_SAMPLE_MS = 5000;
// From the range kept free for fiction; no contact or station of the demo data.
const STATION = '03023125188';
const STATION_NAME = 'Bench-Tür';
const CALL_FLAGS = ['--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream', '--allow-loopback-in-peer-connection'];
const CLK_TCK = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }).trim());

if (!inPrivateNetwork()) {
  const unavailable = privateNetworkUnavailable();
  if (unavailable) {
    console.error(`door camera bench: ${unavailable}`);
    process.exit(2);
  }
  process.exit(await runInPrivateNetwork(import.meta.url));
}
exitOnStopSignals();

// ---- the camera ---------------------------------------------------------------

/**
 * `count` distinct JPEGs of about `bytes` each: the stand-in's door picture
 * (its clock, frame number and running marker differ per frame), doubled to
 * 1280 × 720 as a door camera sends it and encoded at the quality that comes
 * closest to the size.
 */
async function cameraPictures(count, bytes) {
  const { renderPicture } = await serviceModule('src/cameras.ts');
  const jpeg = createRequire(path.join(SERVICE_DIR, 'package.json'))('jpeg-js');
  const W = 1280;
  const H = 720;
  const doubled = (n) => {
    const small = jpeg.decode(renderPicture('door', Date.UTC(2026, 0, 1, 8) + n * 1000 / FPS, n), { useTArray: true, formatAsRGBA: true });
    const from = new Uint32Array(small.data.buffer, small.data.byteOffset, small.width * small.height);
    const big = new Uint32Array(W * H);
    for (let y = 0; y < H; y++) {
      for (let x = 0; x < W; x++) big[y * W + x] = from[(y >> 1) * small.width + (x >> 1)];
    }
    return Buffer.from(big.buffer);
  };
  const encode = (pixels, q) => jpeg.encode({ data: pixels, width: W, height: H }, q).data;
  const first = doubled(1);
  let lo = 30;
  let hi = 98;
  while (hi - lo > 1) {
    const mid = (lo + hi) >> 1;
    if (encode(first, mid).length <= bytes) lo = mid;
    else hi = mid;
  }
  const quality = Math.abs(encode(first, hi).length - bytes) < Math.abs(encode(first, lo).length - bytes) ? hi : lo;
  const pictures = [];
  for (let n = 1; n <= count; n++) pictures.push(encode(n === 1 ? first : doubled(n), quality));
  return { pictures, quality, width: W, height: H };
}

/** An MJPEG camera on 127.0.0.1 looping `pictures` at `fps`; a reader that falls behind holds it back (TCP), as a real camera is held. */
async function startCamera(pictures, fps) {
  const streams = [];
  const server = await listen((req, res) => {
    if (!req.url.startsWith('/door.mjpg')) {
      res.writeHead(404).end();
      return;
    }
    const stream = { sent: 0, closed: false };
    streams.push(stream);
    res.writeHead(200, { 'Content-Type': 'multipart/x-mixed-replace; boundary=benchframe', 'Cache-Control': 'no-store' });
    res.on('close', () => (stream.closed = true));
    const start = performance.now();
    const next = () => {
      if (stream.closed) return;
      const body = pictures[stream.sent % pictures.length];
      res.write(`--benchframe\r\nContent-Type: image/jpeg\r\nContent-Length: ${body.length}\r\n\r\n`);
      const drained = res.write(Buffer.concat([body, Buffer.from('\r\n')]));
      stream.sent++;
      const schedule = () => setTimeout(next, Math.max(0, start + (stream.sent * 1000) / fps - performance.now()));
      if (drained) schedule();
      else res.once('drain', schedule);
    };
    next();
  });
  return {
    url: `${server.origin}/door.mjpg`,
    /** Pictures sent on every connection so far. */
    sent: () => streams.reduce((n, s) => n + s.sent, 0),
    stop: server.stop,
  };
}

// ---- the host's process tree ----------------------------------------------------

/** The host and every process below it or in its group (the web engine's zygote, renderers, GPU and utility processes). */
function treeOf(root) {
  const procs = livingPids();
  const tree = new Set([root]);
  for (let grew = true; grew;) {
    grew = false;
    for (const p of procs) {
      if (!tree.has(p.pid) && (tree.has(p.ppid) || p.pgrp === root)) {
        tree.add(p.pid);
        grew = true;
      }
    }
  }
  return [...tree];
}

function kindOf(root, pid) {
  if (pid === root) return 'host';
  const cmd = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8');
  // Renderers are forked from the zygote and keep its command line.
  if (cmd.includes('--type=renderer') || cmd.includes('--type=zygote')) return 'renderer';
  if (cmd.includes('--type=gpu-process')) return 'gpu';
  return 'other';
}

/** utime + stime in seconds and the name of a /proc stat file. */
function cpuOf(statFile) {
  const stat = fs.readFileSync(statFile, 'utf8');
  const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return { name: stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')')), seconds: (Number(f[11]) + Number(f[12])) / CLK_TCK };
}

/**
 * CPU seconds so far by kind of process and by "kind: thread name" (where
 * in the host and the renderer the time goes), and the tree's proportional
 * set size in bytes.
 */
function treeUsage(root) {
  const cpu = { host: 0, renderer: 0, gpu: 0, other: 0 };
  const threads = {};
  let pss = 0;
  for (const pid of treeOf(root)) {
    try {
      const kind = kindOf(root, pid);
      cpu[kind] += cpuOf(`/proc/${pid}/stat`).seconds;
      for (const tid of fs.readdirSync(`/proc/${pid}/task`)) {
        const t = cpuOf(`/proc/${pid}/task/${tid}/stat`);
        const key = `${kind}: ${t.name}`;
        threads[key] = (threads[key] ?? 0) + t.seconds;
      }
      pss += Number(/^Pss:\s+(\d+) kB/m.exec(fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'))?.[1] ?? 0) * 1024;
    } catch {
      /* ended meanwhile */
    }
  }
  return { cpu, threads, pss, at: performance.now() };
}

/** The threads that used most of the window between two readings, as "name x %". */
function busiestThreads(a, b, n = 6) {
  const wall = (b.at - a.at) / 1000;
  return Object.entries(b.threads)
    .map(([k, v]) => [k, (v - (a.threads[k] ?? 0)) / wall])
    .sort((x, y) => y[1] - x[1])
    .slice(0, n)
    .filter(([, v]) => v >= 0.005);
}

/** Cores used between two treeUsage() readings, in total and by kind. */
function coresBetween(a, b) {
  const wall = (b.at - a.at) / 1000;
  const out = { total: 0 };
  for (const k of Object.keys(b.cpu)) {
    out[k] = (b.cpu[k] - a.cpu[k]) / wall;
    out.total += out[k];
  }
  return out;
}

/** Least-squares slope of `ys` over `ts` (ms), per minute. */
function slopePerMinute(ts, ys) {
  const n = ts.length;
  const mt = ts.reduce((a, b) => a + b, 0) / n;
  const my = ys.reduce((a, b) => a + b, 0) / n;
  let num = 0;
  let den = 0;
  for (let i = 0; i < n; i++) {
    num += (ts[i] - mt) * (ys[i] - my);
    den += (ts[i] - mt) ** 2;
  }
  return den === 0 ? 0 : (num / den) * 60000;
}

// ---- the page -----------------------------------------------------------------

/** Before the page's scripts: painted door pictures, per picture element. */
function paintProbe() {
  const probe = (window.__doorPaint = { pictures: [], received: 0 });
  const mark = (el) => {
    let p = probe.pictures.find((q) => q.el === el);
    if (!p) {
      p = { el, tag: el.tagName.toLowerCase(), changes: 0, painted: 0, pending: false };
      probe.pictures.push(p);
    }
    p.changes++;
    if (p.pending) return;
    p.pending = true;
    requestAnimationFrame(() => {
      p.pending = false;
      p.painted++;
    });
  };
  const draw = CanvasRenderingContext2D.prototype.drawImage;
  CanvasRenderingContext2D.prototype.drawImage = function (...args) {
    const r = draw.apply(this, args);
    if (this.canvas?.classList?.contains('doorcam-picture')) mark(this.canvas);
    return r;
  };
  document.addEventListener('load', (e) => {
    if (e.target instanceof HTMLImageElement && e.target.classList.contains('doorcam-picture')) mark(e.target);
  }, true);
}

/** Before the page's scripts: the engine "cannot make bitmaps", so the picture takes each data: URL as an image address. */
const PLAIN = 'delete window.createImageBitmap;';

const PAINT_STATE = `(() => {
  const p = window.__doorPaint;
  return {
    received: p.received,
    pictures: p.pictures.map((q) => ({
      tag: q.tag, changes: q.changes, painted: q.painted, inDocument: q.el.isConnected,
      // The size the picture was decoded at, and the size it is shown at (CSS pixels × device pixel ratio).
      decoded: q.tag === 'canvas' ? [q.el.width, q.el.height] : [q.el.naturalWidth, q.el.naturalHeight],
      shownAt: [Math.round(q.el.clientWidth * devicePixelRatio), Math.round(q.el.clientHeight * devicePixelRatio)],
    })),
    shown: [...document.querySelectorAll('.doorcam')].filter((d) => !d.hidden).length,
  };
})()`;

async function reloadHost(host) {
  await host.evaluate('window.__beforeReload = true; setTimeout(() => location.reload(), 0)');
  // Only the new document lacks the mark.
  await waitFor(() => host.evaluate('!window.__beforeReload && !!document.querySelector(".main-screen .topbar")'), { timeoutMs: 30000, what: 'the host page after a reload' });
  await waitFor(() => host.evaluate('window.__sip?.registered === true'), { timeoutMs: 30000, what: 'the host page registered' });
  await host.evaluate(`window.__TAVRIN__.listen('camera-frame', () => { window.__doorPaint.received++; }).then(() => true)`);
}

const rowCount = (host) => host.evaluate(`document.querySelectorAll(${JSON.stringify(ROW)}).length`);

/** Self time of the page's main thread by function over `ms` (CDP sampling profiler), the largest first, in ms. */
async function profilePage(host, ms) {
  await host.cdp.send('Profiler.enable');
  await host.cdp.send('Profiler.start');
  await delay(ms);
  const { profile } = await host.cdp.send('Profiler.stop');
  const dt = (profile.endTime - profile.startTime) / 1000 / profile.samples.length;
  const self = {};
  for (const n of profile.nodes) {
    const key = `${n.callFrame.functionName || '(anonymous)'} ${n.callFrame.url.split('/').pop()}:${n.callFrame.lineNumber}`;
    self[key] = (self[key] ?? 0) + (n.hitCount ?? 0) * dt;
  }
  return Object.entries(self).sort((a, b) => b[1] - a[1]).slice(0, 14).map(([k, v]) => `${k} ${v.toFixed(0)}`);
}

/** The "Kameras" view's tiles for TILES_SECONDS: the tree's PSS and the page's JS heap every few seconds. */
async function watchTiles(host) {
  await waitFor(() => host.evaluate(`(() => { const b = document.querySelector('[data-nav-id="cams"]'); b?.click(); return !!b; })()`), { timeoutMs: 15000, what: 'the navigation entry "Kameras"' });
  await waitFor(() => host.evaluate(`document.querySelectorAll('.cams-tile .cam-picture:not([data-status="load"])').length >= 4`), { timeoutMs: 30000, what: 'four camera tiles loaded or failed' });
  const statuses = await host.evaluate(`[...document.querySelectorAll('.cams-tile .cam-picture')].map((e) => e.dataset.status)`);
  await host.cdp.send('HeapProfiler.collectGarbage');
  const samples = [];
  const t0 = performance.now();
  for (;;) {
    const u = treeUsage(host.pid);
    const heap = await host.cdp.send('Runtime.getHeapUsage');
    samples.push({ t: u.at - t0, pss: u.pss, heap: heap.usedSize });
    if (u.at - t0 >= TILES_SECONDS * 1000) break;
    await delay(Math.min(TILE_SAMPLE_MS, TILES_SECONDS * 1000 - (performance.now() - t0)));
  }
  await host.cdp.send('HeapProfiler.collectGarbage');
  return { statuses, samples, heapAfterGc: (await host.cdp.send('Runtime.getHeapUsage')).usedSize };
}

// ---- the run ------------------------------------------------------------------

const loadBefore = os.loadavg();
console.error('door camera bench: rendering the camera pictures');
const { pictures, quality, width, height } = await cameraPictures(FPS, TARGET_BYTES);
const pictureBytes = pictures.reduce((a, p) => a + p.length, 0) / pictures.length;
const camera = await startCamera(pictures, FPS);
const tel = await startTelephony({});
const session = new Session();
let line;
let ringing = null;
let plainScript = null;
const runs = [];
let idle;
let tiles;
try {
  await session.start({ server: false });
  const host = await launchClientHost(session, {
    name: 'anna',
    serviceOrigin: tel.service.origin,
    chromiumFlags: CALL_FLAGS,
    prepare: (profile) => Object.assign(profile.env, HOST_ENV),
  });
  await signInHost(host, 'anna@demo.test');
  // Scripts for new documents run only with the page domain on.
  await host.cdp.send('Page.enable');
  await host.cdp.send('Page.addScriptToEvaluateOnNewDocument', { source: `(${paintProbe})()` });
  await host.evaluate(`localStorage.setItem('tavrin:doorcams', ${JSON.stringify(JSON.stringify([{ match: STATION, url: camera.url, name: STATION_NAME, stream_type: 'mjpeg' }]))}); true`);

  const { SubscriberTable } = await serviceModule('src/sip-accounts.ts');
  const table = new SubscriberTable(tel.sipDb);
  try {
    table.put(STATION, COMPANY_SIP_DOMAIN, 'station-pw', '');
  } finally {
    table.close();
  }
  const { SipWsClient } = await serviceModule('test/sip-ws.ts');
  line = await SipWsClient.connect(tel.kamailio.wsUrl, STATION, 'station-pw', COMPANY_SIP_DOMAIN);
  // The client waits 3 s for a final answer; here the call rings through a whole window.
  line.final = (cseq) => line.next((m) => m.status !== null && m.status >= 200 && m.headers.get('cseq')?.[0]?.startsWith(`${cseq} `), 110000);

  await reloadHost(host);
  await delay(2000);
  const i0 = treeUsage(host.pid);
  await delay(10000);
  idle = coresBetween(i0, treeUsage(host.pid));
  console.error(`idle main screen: ${(idle.total * 100).toFixed(1)} % of a core`);

  const modes = Array.from({ length: ROUNDS }, () => MODES).flat();
  for (const mode of modes) {
    if (mode === 'plain' && !plainScript) plainScript = (await host.cdp.send('Page.addScriptToEvaluateOnNewDocument', { source: PLAIN })).identifier;
    if (mode === 'canvas' && plainScript) {
      await host.cdp.send('Page.removeScriptToEvaluateOnNewDocument', { identifier: plainScript });
      plainScript = null;
    }
    await reloadHost(host);
    const canDecode = await host.evaluate('typeof createImageBitmap === "function"');
    if (canDecode !== (mode === 'canvas')) throw new Error(`${mode}: createImageBitmap is ${canDecode ? '' : 'not '}there`);

    ringing = line.invite('101');
    ringing.catch(() => undefined);
    await waitFor(async () => (await rowCount(host)) === 1, { timeoutMs: 15000, what: 'the station ringing in the host page' });
    const first = await waitFor(async () => {
      const s = await host.evaluate(PAINT_STATE);
      return s.pictures.some((p) => p.painted > 0) && s;
    }, { timeoutMs: 20000, what: `${mode}: the first door picture painted` });
    const tag = mode === 'canvas' ? 'canvas' : 'img';
    if (first.pictures.some((p) => p.tag !== tag)) throw new Error(`${mode}: painted into ${JSON.stringify(first.pictures)}`);
    await delay(WARM_UP_MS);

    const s0 = await host.evaluate(PAINT_STATE);
    const c0 = camera.sent();
    const u0 = treeUsage(host.pid);
    const pss = [u0.pss];
    while (performance.now() - u0.at < SECONDS * 1000 - SAMPLE_MS / 2) {
      await delay(Math.min(SAMPLE_MS, SECONDS * 1000 - (performance.now() - u0.at)));
      pss.push(treeUsage(host.pid).pss);
    }
    const u1 = treeUsage(host.pid);
    pss.push(u1.pss);
    const c1 = camera.sent();
    const s1 = await host.evaluate(PAINT_STATE);
    const wall = (u1.at - u0.at) / 1000;
    const painted = s1.pictures.map((p, i) => (p.painted - (s0.pictures[i]?.painted ?? 0)) / wall);
    const run = {
      mode,
      shown: s1.shown,
      pictures: s1.pictures.length,
      decoded: s1.pictures.map((p) => p.decoded.join(' × ')),
      shownAt: s1.pictures.map((p) => p.shownAt.join(' × ')),
      painted,
      received: (s1.received - s0.received) / wall,
      sent: (c1 - c0) / wall,
      cores: coresBetween(u0, u1),
      threads: busiestThreads(u0, u1),
      pss: { start: pss[0], end: pss.at(-1), max: Math.max(...pss) },
    };
    runs.push(run);
    console.error(`${mode}: decoded at ${run.decoded.join('/')}, shown in ${run.shownAt.join('/')}; painted ${painted.map((f) => f.toFixed(1)).join('/')} fps, received ${run.received.toFixed(1)}, camera sent ${run.sent.toFixed(1)}, `
      + `CPU ${(run.cores.total * 100).toFixed(1)} % (host ${(run.cores.host * 100).toFixed(1)}, renderer ${(run.cores.renderer * 100).toFixed(1)}, gpu ${(run.cores.gpu * 100).toFixed(1)}, other ${(run.cores.other * 100).toFixed(1)}); threads ${JSON.stringify(run.threads.map(([k, v]) => [k, Math.round(v * 1000) / 10]))}`);

    if (opt.profile) console.error(`${mode}: page main thread, 5 s: ${JSON.stringify(await profilePage(host, 5000))}`);
    await hostPress(host, 'Ablehnen');
    const { answer } = await ringing;
    ringing = null;
    if (!(answer.status >= 400)) throw new Error(`the refused call ended with ${answer.firstLine}`);
    await waitFor(async () => (await rowCount(host)) === 0, { what: 'no calls in the host page' });
  }

  // The "Kameras" view as the company has it, for a minute.
  if (TILES_SECONDS > 0) tiles = await watchTiles(host);
} finally {
  line?.close();
  await ringing?.catch(() => undefined);
  await session.stop();
  await tel.stop();
  await camera.stop();
}
const loadAfter = os.loadavg();

// ---- the section --------------------------------------------------------------

const pct = (x) => `${(x * 100).toFixed(1)} %`;
const mb = (x) => `${(x / 1e6).toFixed(1)} MB`;
const split = (c) => `${pct(c.total)} (host ${pct(c.host)}, renderer ${pct(c.renderer)}, GPU ${pct(c.gpu)}, other ${pct(c.other)})`;
const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const MODE_TEXT = { plain: 'plain: data: URL as image address', canvas: 'as shipped: bitmap on a canvas' };
let rows = '';
for (const r of runs) {
  rows += `| ${MODE_TEXT[r.mode]} | ${r.decoded.map((d, i) => `${d} (${r.shownAt[i]})`).join(', ')} | ${r.painted.map((f) => f.toFixed(1)).join(', ')}${r.shown > 1 ? ` (${r.shown} pictures)` : ''} | ${r.received.toFixed(1)} | ${r.sent.toFixed(1)} `
    + `| ${split(r.cores)} | ${mb(r.pss.start)} → ${mb(r.pss.end)} (max ${mb(r.pss.max)}) |\n`;
}
const threadLines = runs.map((r) => `- ${MODE_TEXT[r.mode]}: ${r.threads.map(([k, v]) => `${k} ${pct(v)}`).join(', ')}`).join('\n');
const verdict = (mode) => {
  const rs = runs.filter((r) => r.mode === mode);
  const fps = median(rs.map((r) => Math.min(...r.painted)));
  const cpu = median(rs.map((r) => r.cores.total));
  return `${mode === 'canvas' ? 'as shipped' : 'plain'}: ${fps.toFixed(1)} painted fps (${fps >= TARGET_FPS ? 'met' : 'missed'}), host tree ${pct(cpu)} (${cpu < TARGET_CPU ? 'met' : 'missed'})`;
};
function tilesSection() {
  const ts = tiles.samples.map((s) => s.t);
  const row = (what, ys) => `| ${what} | ${mb(ys[0])} | ${mb(ys.at(-1))} | ${mb(Math.max(...ys))} | ${(slopePerMinute(ts, ys) / 1e6).toFixed(2)} MB/min |`;
  const statuses = Object.entries(tiles.statuses.reduce((a, s) => ({ ...a, [s]: (a[s] ?? 0) + 1 }), {})).map(([s, n]) => `${n} "${s}"`).join(', ');
  return `
"Kameras" view, ${TILES_SECONDS} s after its tiles had loaded (${statuses}; the tiles load single pictures from the service, staggered, every 12 s, as the view does), sampled every ${TILE_SAMPLE_MS / 1000} s after one forced garbage collection:

| memory | start | end | max | slope |
|---|---|---|---|---|
${row('PSS of the host tree', tiles.samples.map((s) => s.pss))}
${row('page JS heap (used)', tiles.samples.map((s) => s.heap))}

JS heap after a forced garbage collection at the end: ${mb(tiles.heapAfterGc)}.
`;
}
const tilesText = tiles ? tilesSection() : '';
const cpu = os.cpus();
const section = `${HEADING}

A door station (an outside line driven by the service tests' SIP client, listed in the page's local door-station list) rings Anna in the real host under Xvfb (\`--disable-gpu\`), signed in to the stand-in service with Kamailio on loopback in a private network namespace; her incoming call card shows the small door picture, relayed by the host from this script's MJPEG camera on 127.0.0.1: ${FPS} distinct ${width} × ${height} JPEGs a second (the stand-in's door picture with its clock, frame number and marker, doubled, quality ${quality}, ${(pictureBytes / 1000).toFixed(0)} KB on average). Each window is ${SECONDS} s, opened ${WARM_UP_MS / 1000} s after the first painted picture; ${ROUNDS} round(s), the two ways alternating, one page reload before each.

- painted fps: animation frames that showed a new door picture (a canvas draw or an image load of the picture marks it changed; the next \`requestAnimationFrame\` counts once), per second;
- received: \`camera-frame\` events that reached the page; camera: pictures the camera wrote (a relay that falls behind holds it back through TCP);
- picture in the page: the canvas's size (what each frame is decoded and drawn at) or the image's own size; shown in: the element's box in device pixels;
- CPU: utime + stime of the host process and every process below it (renderer with its zygote, GPU and utility processes), in % of one core; memory: the tree's PSS at the start and end of the window.

"Plain" is the same build with \`createImageBitmap\` hidden from the page before its scripts run, which is where the door picture falls back to setting each frame's \`data:\` URL as the address of an image element.

| page paints | picture in the page (shown in) | painted fps | received fps | camera fps | CPU (host tree) | PSS of the tree |
|---|---|---|---|---|---|---|
${rows}| idle main screen, no call | — | — | — | — | ${split(idle)} | — |

Where the time goes (the busiest threads of the tree in each window, by process kind and thread name):

${threadLines}

Targets: ≥ ${TARGET_FPS} painted fps and the host tree below ${pct(TARGET_CPU)} of a core — ${MODES.map(verdict).join('; ')}.
${tilesText}
Machine: ${cpu.length} × ${cpu[0]?.model ?? 'CPU'}, shared with other work, load average ${loadBefore[0].toFixed(2)} before, ${loadAfter[0].toFixed(2)} after; Node ${process.version}; commit ${commitOf(['client', 'service', 'host', 'camera'])}. Measured ${new Date().toISOString().slice(0, 16).replace('T', ' ')} UTC.

Command: \`cd client && npx vite build --logLevel warn && cd .. && node bench/client/door-camera.mjs --seconds ${SECONDS} --rounds ${ROUNDS}${opt.modes === 'plain,canvas' ? '' : ` --modes ${opt.modes}`}${TILES_SECONDS === 60 ? '' : ` --tiles-seconds ${TILES_SECONDS}`} --out bench/RESULTS.md\` (as root: it re-runs itself under \`unshare -n\`)
`;
console.log(section);
console.log(JSON.stringify({ runs, idle, tiles }));
if (opt.out) writeSection(opt.out, HEADING, section);
