// Camera relays into the real page: the host under Xvfb relays MJPEG streams
// of ~100 KB pictures at 30 fps from a loopback camera. Measured per run: the
// pictures that reached the page handler (all of them, in order, is the
// requirement), their rate, CPU of the host's whole process tree (host,
// renderer, GPU and utility processes) against the same host idle, and the
// latency from a part's last byte leaving the camera to the page's handler.
// With --show, each run is repeated with the page also showing every picture
// in an <img> (decode and paint in the renderer).
//
//   node bench/camera/frames.mjs --host build/dev/host/Orvo-Tavrin [--seconds 20] [--relays 1,4]
//        [--fps 30] [--show] [--gbench camera_bench.json] [--out bench/RESULTS.md --command "..."]
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { setTimeout as delay } from 'node:timers/promises';
import { parseArgs } from 'node:util';
import { startDisplay } from '../../tests/e2e/lib/display.mjs';
import { startServer } from '../../tests/e2e/lib/server.mjs';
import { Host } from '../../tests/e2e/lib/host.mjs';
import { livingPids, waitFor } from '../../tests/e2e/lib/proc.mjs';
import { startCameraServer, PAGE_PICTURE_NUMBER } from '../../tests/e2e/lib-camera/camera-server.mjs';

const { values: opt } = parseArgs({
  options: {
    host: { type: 'string' },
    seconds: { type: 'string', default: '20' },
    relays: { type: 'string', default: '1,4' },
    fps: { type: 'string', default: '30' },
    kb: { type: 'string', default: '100' },
    show: { type: 'boolean', default: false },
    gbench: { type: 'string' },
    out: { type: 'string' },
    command: { type: 'string' },
  },
});
if (!opt.host) {
  console.error('usage: frames.mjs --host PATH [--seconds N] [--relays 1,4] [--fps 30] [--show] [--gbench FILE] [--out FILE]');
  process.exit(2);
}
const SECONDS = Number(opt.seconds);
const FPS = Number(opt.fps);
const TARGET_BYTES = Number(opt.kb) * 1024;
const RELAYS = opt.relays.split(',').map(Number);
const CLK_TCK = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }).trim());

const quantile = (xs, q) => {
  if (xs.length === 0) return NaN;
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.floor(q * (s.length - 1) + 0.5))];
};

/** CPU seconds used so far by `root` and its descendants (and members of its process group), by process kind. */
function treeCpuSeconds(root) {
  const procs = livingPids();
  const tree = new Set([root]);
  for (let grew = true; grew;) {
    grew = false;
    for (const p of procs) {
      if (!tree.has(p.pid) && (tree.has(p.ppid) || p.pgrp === root)) { tree.add(p.pid); grew = true; }
    }
  }
  const byKind = { host: 0, renderer: 0, gpu: 0, other: 0 };
  for (const pid of tree) {
    try {
      const text = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
      const f = text.slice(text.lastIndexOf(')') + 2).split(' ');
      const cmd = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8');
      const kind = pid === root ? 'host'
        // Renderers are forked from the zygote and keep its command line.
        : cmd.includes('--type=renderer') || cmd.includes('--type=zygote') ? 'renderer'
          : cmd.includes('--type=gpu-process') ? 'gpu' : 'other';
      byKind[kind] += (Number(f[11]) + Number(f[12])) / CLK_TCK; // utime, stime
    } catch { /* ended meanwhile */ }
  }
  return byKind;
}

/** Cores the host tree uses over the next `seconds`: { total, host, renderer, gpu, other }. */
async function cpuOver(pid, seconds) {
  const c0 = treeCpuSeconds(pid);
  const t0 = performance.now();
  await delay(seconds * 1000);
  const c1 = treeCpuSeconds(pid);
  const wall = (performance.now() - t0) / 1000;
  const out = { total: 0 };
  for (const k of Object.keys(c1)) {
    out[k] = (c1[k] - (c0[k] ?? 0)) / wall;
    out.total += out[k];
  }
  return out;
}

// A real JPEG of about the target size, encoded by the page's own engine from noise.
const MAKE_JPEG = (target) => `(() => {
  for (let w = 160; ; w += 8) {
    const c = document.createElement('canvas');
    c.width = w; c.height = Math.round(w * 3 / 4);
    const g = c.getContext('2d');
    const img = g.createImageData(c.width, c.height);
    let x = 12345;
    for (let i = 0; i < img.data.length; i++) { x = (x * 1103515245 + 12345) & 0x7fffffff; img.data[i] = i % 4 === 3 ? 255 : (x >> 16) & 255; }
    g.putImageData(img, 0, 0);
    const url = c.toDataURL('image/jpeg', 0.8);
    if (url.length * 3 / 4 >= ${target}) return url.slice(url.indexOf(',') + 1);
  }
})()`;

const PAGE_RECORDER = `(async () => {
  const number = ${PAGE_PICTURE_NUMBER};
  window.__bench = { rec: {}, ends: {}, show: false };
  const imgs = {};
  await window.__TAVRIN__.listen('camera-frame', (e) => {
    const t = performance.timeOrigin + performance.now();
    const id = e.payload.stream_id;
    (window.__bench.rec[id] ||= []).push(number(e.payload.data_url), t);
    if (window.__bench.show) {
      let img = imgs[id];
      if (!img) { img = imgs[id] = document.createElement('img'); img.width = 320; document.body.appendChild(img); }
      img.src = e.payload.data_url;
    }
  });
  await window.__TAVRIN__.listen('camera-debug', (e) => {
    const s = e.payload.stage;
    if (s === 'stream_end_ok' || s === 'stream_end_err' || s === 'connect_err' || s === 'no_boundary') {
      window.__bench.ends[e.payload.stream_id] = s;
    }
  });
})()`;

function machineNote() {
  let commit = 'unknown';
  try { commit = execFileSync('git', ['rev-parse', '--short', 'HEAD'], { encoding: 'utf8' }).trim(); } catch { /* */ }
  return `${os.cpus().length} × ${os.cpus()[0]?.model ?? 'CPU'}, Linux ${os.release()}, Xvfb, --disable-gpu; commit ${commit}`;
}

const pct = (x) => `${(x * 100).toFixed(1)} %`;
const split = (c) => `${pct(c.total)} (host ${pct(c.host)}, renderer ${pct(c.renderer)}, GPU ${pct(c.gpu)}, other ${pct(c.other)})`;

const loadBefore = os.loadavg();
const display = await startDisplay({ wm: false });
const pages = await startServer();
let camera;
let host;
const runs = [];
let idleCores;
let pictureBytes;
try {
  host = await Host.launch({ display: display.display, serviceOrigin: pages.origin, name: 'camera-bench', bin: path.resolve(opt.host) });
  await host.connect();
  const jpeg = Buffer.from(await host.evaluate(MAKE_JPEG(TARGET_BYTES - 14)), 'base64');
  camera = await startCameraServer({ jpeg });
  pictureBytes = jpeg.length + 14;
  await host.evaluate(PAGE_RECORDER);
  await delay(2000);
  idleCores = await cpuOver(host.pid, Math.min(SECONDS, 10));
  console.error(`idle: ${(idleCores.total * 100).toFixed(1)} % of a core`);

  for (const [show, relays] of (opt.show ? [false, true] : [false]).flatMap((sh) => RELAYS.map((r) => [sh, r]))) {
    await host.evaluate(`window.__bench.show = ${show}`);
    const frames = Math.round(FPS * (SECONDS + 4)); // 2 s on either side of the CPU window
    const keys = Array.from({ length: relays }, (_, i) => `${show ? 'show' : 'rec'}${relays}-${i}`);
    const ids = [];
    for (const key of keys) {
      ids.push(await host.call('start_camera_stream', { url: camera.mjpegUrl({ frames, fps: FPS, key }) }));
    }
    await delay(2000);
    const cores = await cpuOver(host.pid, SECONDS);
    await waitFor(async () => {
      const ends = await host.evaluate('window.__bench.ends');
      return ids.every((id) => ends[id]);
    }, { timeoutMs: (SECONDS + 60) * 1000, intervalMs: 250, what: 'every relay to end' });
    const ends = await host.evaluate('window.__bench.ends');
    const latencies = [];
    const perRelay = [];
    for (const [i, id] of ids.entries()) {
      const flat = await host.evaluate(`window.__bench.rec[${JSON.stringify(id)}] || []`);
      let inOrder = true;
      const times = [];
      for (let j = 0; j < flat.length; j += 2) {
        const n = flat[j];
        if (n !== j / 2 + 1) inOrder = false;
        times.push(flat[j + 1]);
        const sent = camera.sentAt.get(`${keys[i]}:${n}`);
        if (sent !== undefined) latencies.push(flat[j + 1] - sent);
      }
      const got = flat.length / 2;
      const span = (times[times.length - 1] - times[0]) / 1000;
      perRelay.push({ got, inOrder, fps: (got - 1) / span, end: ends[id] });
    }
    const run = {
      show,
      relays,
      frames,
      cores,
      allDelivered: perRelay.every((r) => r.got === frames && r.inOrder && r.end === 'stream_end_ok'),
      delivered: perRelay.reduce((a, r) => a + r.got, 0),
      fps: perRelay.map((r) => r.fps),
      latency: { p50: quantile(latencies, 0.5), p95: quantile(latencies, 0.95), max: Math.max(...latencies) },
    };
    runs.push(run);
    console.error(`${relays} relay(s)${show ? ', shown' : ''}: ${run.delivered}/${frames * relays} pictures`
      + `${run.allDelivered ? ' (all, in order)' : ' (MISSING OR OUT OF ORDER)'}, `
      + `fps ${run.fps.map((f) => f.toFixed(1)).join('/')}, CPU ${split(cores)}, `
      + `latency median ${run.latency.p50.toFixed(1)} ms, p95 ${run.latency.p95.toFixed(1)} ms, max ${run.latency.max.toFixed(1)} ms`);
  }
} finally {
  await host?.stop();
  host?.removeFiles();
  await camera?.stop();
  await pages.stop();
  await display.stop();
}
const loadAfter = os.loadavg();

// Reader and base64 figures from Google Benchmark (camera_bench --benchmark_format=json).
let gbenchRows = '';
if (opt.gbench) {
  const data = JSON.parse(fs.readFileSync(opt.gbench, 'utf8'));
  const rows = data.benchmarks.filter((b) => b.aggregate_name === 'median' || !b.aggregate_name);
  const seen = new Set();
  for (const b of rows) {
    const name = b.run_name ?? b.name;
    if (seen.has(name)) continue;
    seen.add(name);
    const [fn, arg] = name.split('/');
    const what = { BM_Reader: 'reader', BM_ReaderAndBase64: 'reader + base64 (data: URL)', BM_Base64: 'base64' }[fn] ?? fn;
    const size = Number(arg) >= 1 << 20 ? `${Number(arg) >> 20} MiB` : `${Number(arg) >> 10} KiB`;
    gbenchRows += `| ${what} | ${size} pictures | ${(b.bytes_per_second / 1e9).toFixed(2)} GB/s |\n`;
  }
}

let md = '## Camera\n\n';
if (gbenchRows) {
  md += 'Reader and base64 throughput (Google Benchmark, median of 5 repetitions, bytes per second of CPU time; reader input in 16 KiB reads as from the network; target reader + base64 ≥ 1 GB/s):\n\n'
    + '| path | input | throughput |\n|---|---|---|\n' + gbenchRows + '\n';
}
md += `Relays into the real page: ${RELAYS.join(' and ')} relay(s) of ${(pictureBytes / 1024).toFixed(0)} KB JPEGs at ${FPS} fps `
  + `from a loopback camera, ${SECONDS} s CPU window per run; the page handler records each picture's number and arrival time${opt.show ? ' and, in the runs marked "shown", also sets it as the source of an <img> (decode and paint included)' : ''}. `
  + 'CPU is the whole host process tree in % of one core, split into the host process (which also composites the page into the window: software OpenGL under Xvfb), the renderer (with the zygote it is forked from), the GPU process and the rest (utility and network processes); '
  + 'latency runs from the callback of the camera\'s write of a part\'s last byte to the page handler\'s entry. '
  + `Target: 4 × ${FPS} fps with every picture delivered and the tree under 50 % of a core.\n\n`
  + '| relays | page | pictures delivered | all, in order | fps per relay | CPU (host tree) | latency median | p95 | max |\n|---|---|---|---|---|---|---|---|---|\n'
  + `| 0 | idle | — | — | — | ${split(idleCores)} | — | — | — |\n`;
for (const r of runs) {
  md += `| ${r.relays} | ${r.show ? 'shown' : 'recorded'} | ${r.delivered} of ${r.frames * r.relays} | ${r.allDelivered ? 'yes' : 'NO'} | `
    + `${r.fps.map((f) => f.toFixed(1)).join(', ')} | ${split(r.cores)} | ${r.latency.p50.toFixed(1)} ms | `
    + `${r.latency.p95.toFixed(1)} ms | ${r.latency.max.toFixed(1)} ms |\n`;
}
if (opt.show) {
  md += '\n' + 'The relaying itself is what the "recorded" rows measure. The "shown" rows add the page\'s own decoding and painting, which here is software compositing under Xvfb (most of it in the host process, where the window is composited) on a loaded 2-core machine; where painting cannot keep up, the relays hold the cameras back through TCP instead of queueing pictures, so every picture still arrives, in order, but later (the latency of the 4-relay shown run).\n';
}
md += `\nMachine: ${machineNote()}. Load average ${loadBefore[0].toFixed(2)} before, ${loadAfter[0].toFixed(2)} after `
  + '(the machine is shared with other engineers\' builds and tests; CPU and latency move with that). '
  + `Measured ${new Date().toISOString().slice(0, 16).replace('T', ' ')} UTC.\n`;
if (opt.command) md += `\nCommand: \`${opt.command}\`\n`;

process.stdout.write(md);
if (opt.out) {
  // The results file holds other benchmarks' sections too: replace only ours.
  const text = fs.existsSync(opt.out) ? fs.readFileSync(opt.out, 'utf8') : '# Benchmark results\n';
  const start = text.indexOf('## Camera\n');
  let updated;
  if (start < 0) {
    updated = `${text.replace(/\n*$/, '\n\n')}${md}`;
  } else {
    const next = text.indexOf('\n## ', start + 1);
    updated = text.slice(0, start) + md + (next < 0 ? '' : text.slice(next));
  }
  fs.writeFileSync(opt.out, updated);
}
