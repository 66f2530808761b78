// Host against the bare web view, side by side in one run and in alternating
// order: time from exec to the page's first script, memory of the whole
// process tree once the page has settled, and (host only) the bridge round
// trip as the page sees it.
//
//   node bench/bench.mjs --host build/dev/host/Orvo-Tavrin --bare build/dev/bench/bare-view [--runs 7] [--out bench/RESULTS.md]
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { performance } from 'node:perf_hooks';
import { execFileSync } from 'node:child_process';
import { setTimeout as delay } from 'node:timers/promises';
import { parseArgs } from 'node:util';
import { startDisplay } from '../tests/e2e/lib/display.mjs';
import { startServer } from '../tests/e2e/lib/server.mjs';
import { hostEnvironment } from '../tests/e2e/lib/host.mjs';
import { spawnGroup, stopGroup, livingPids, waitFor } from '../tests/e2e/lib/proc.mjs';
import { connectPage } from '../tests/e2e/lib/cdp.mjs';

const { values: opt } = parseArgs({
  options: {
    host: { type: 'string' },
    bare: { type: 'string' },
    runs: { type: 'string', default: '7' },
    settle: { type: 'string', default: '5000' }, // ms after the first script before memory is read
    out: { type: 'string' },
    command: { type: 'string' }, // how this run was started, for the results file
  },
});
if (!opt.host || !opt.bare) {
  console.error('usage: bench.mjs --host PATH --bare PATH [--runs N] [--settle MS] [--out FILE]');
  process.exit(2);
}
const RUNS = Number(opt.runs);
const SETTLE_MS = Number(opt.settle);
const HOST_BIN = path.resolve(opt.host);
const BARE_BIN = path.resolve(opt.bare);
for (const bin of [HOST_BIN, BARE_BIN]) {
  if (!fs.existsSync(bin)) { console.error(`missing ${bin}: build first`); process.exit(2); }
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
};

/** Sum of Pss (kB) over `root` and every descendant (and stray members of its group). */
function treePssKb(root) {
  const procs = livingPids();
  const tree = new Set([root]);
  let grew = true;
  while (grew) {
    grew = false;
    for (const p of procs) {
      if (!tree.has(p.pid) && (tree.has(p.ppid) || p.pgrp === root)) { tree.add(p.pid); grew = true; }
    }
  }
  let kb = 0;
  for (const pid of tree) {
    try {
      const m = /^Pss:\s+(\d+) kB/m.exec(fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'));
      if (m) kb += Number(m[1]);
    } catch { /* ended meanwhile */ }
  }
  return { kb, processes: tree.size };
}

const BRIDGE_PROBE = `(async () => {
  const inv = () => window.__TAVRIN__.invoke('plugin:app|version');
  for (let i = 0; i < 50; i++) await inv();
  const each = [];
  const t0 = performance.now();
  for (let i = 0; i < 1000; i++) {
    const s = performance.now();
    const v = await inv();
    each.push(performance.now() - s);
    if (v !== '0.1.5') throw new Error('unexpected answer ' + JSON.stringify(v));
  }
  const total = performance.now() - t0;
  each.sort((a, b) => a - b);
  const p0 = performance.now();
  const all = await Promise.all(Array.from({ length: 500 }, inv));
  const parallel = performance.now() - p0;
  if (!all.every((v) => v === '0.1.5')) throw new Error('a parallel call answered wrongly');
  return { median: (each[499] + each[500]) / 2, p90: each[900], mean: total / 1000, parallel };
})()`;

async function measure(kind, display, server) {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), `tavrin-bench-${kind}-`));
  const profile = await hostEnvironment({ display, serviceOrigin: server.origin, root });
  const url = `${server.origin}/?v=0.1.5`;
  const [bin, args] = kind === 'host' ? [HOST_BIN, []] : [BARE_BIN, [url]];
  const seenBefore = server.beacons.length;
  let stderr = '';
  const t0 = performance.now();
  const child = spawnGroup(bin, args, { env: profile.env, cwd: root, stdio: ['ignore', 'ignore', 'pipe'] });
  child.stderr.on('data', (d) => { stderr += d; });
  try {
    const beacon = await waitFor(() => server.beacons.slice(seenBefore).find((b) => b.name === 'first-script'), {
      timeoutMs: 60000, intervalMs: 5, what: `${kind}: the first script's beacon`,
    }).catch((e) => { throw new Error(`${e.message}\n${stderr.slice(-2000)}`); });
    const firstScriptMs = beacon.at - t0;
    await delay(SETTLE_MS);
    const pss = treePssKb(child.pid);
    const result = { kind, firstScriptMs, pssMb: pss.kb / 1024, processes: pss.processes };
    if (kind === 'host') {
      const cdp = await connectPage(profile.devtoolsPort, server.origin, { timeoutMs: 10000, name: kind });
      try {
        result.bridge = await cdp.evaluate(BRIDGE_PROBE, { timeoutMs: 60000 });
      } finally {
        cdp.close();
      }
    }
    return result;
  } finally {
    await stopGroup(child);
    fs.rmSync(root, { recursive: true, force: true });
  }
}

function machineNote() {
  const cpu = os.cpus()[0]?.model ?? 'unknown CPU';
  let qt = 'unknown';
  try {
    qt = execFileSync('dpkg-query', ['-W', '-f=${Version}', 'libqt6webenginecore6'], { encoding: 'utf8' });
  } catch { /* not Debian */ }
  let commit = 'unknown';
  try {
    commit = execFileSync('git', ['rev-parse', '--short', 'HEAD'], { encoding: 'utf8' }).trim();
  } catch { /* not a checkout */ }
  return `${os.cpus().length} × ${cpu}, ${(os.totalmem() / 2 ** 30).toFixed(0)} GiB RAM, Linux ${os.release()}, `
    + `Qt WebEngine ${qt} (Chromium 102), Xvfb + openbox, software rendering (--disable-gpu); commit ${commit}`;
}

const loadBefore = os.loadavg()[0];
const display = await startDisplay();
const server = await startServer();
const runs = { host: [], bare: [] };
try {
  // One discarded start of each warms the page cache for both alike.
  for (const kind of ['host', 'bare']) await measure(kind, display.display, server);
  for (let i = 0; i < RUNS; i++) {
    const order = i % 2 === 0 ? ['host', 'bare'] : ['bare', 'host'];
    for (const kind of order) {
      const r = await measure(kind, display.display, server);
      runs[kind].push(r);
      const extra = r.bridge
        ? `, bridge median ${r.bridge.median.toFixed(3)} ms, 500 parallel ${r.bridge.parallel.toFixed(1)} ms`
        : '';
      console.error(`run ${i + 1}/${RUNS} ${kind.padEnd(4)}: first script ${r.firstScriptMs.toFixed(0)} ms, `
        + `PSS ${r.pssMb.toFixed(1)} MB over ${r.processes} processes${extra}`);
    }
  }
} finally {
  await server.stop();
  await display.stop();
}

const loadAfter = os.loadavg()[0];
const m = (kind, f) => median(runs[kind].map(f));
const fs_ = { host: m('host', (r) => r.firstScriptMs), bare: m('bare', (r) => r.firstScriptMs) };
const mem = { host: m('host', (r) => r.pssMb), bare: m('bare', (r) => r.pssMb) };
// Each run's host and bare starts sit next to each other in time, so their
// ratio cancels most of the machine's drifting load; its median is the verdict.
const paired = (f) => median(runs.host.map((r, i) => f(r) / f(runs.bare[i])));
const fsPaired = paired((r) => r.firstScriptMs);
const memPaired = paired((r) => r.pssMb);
const rt = m('host', (r) => r.bridge.median);
const rtMean = m('host', (r) => r.bridge.mean);
const par = m('host', (r) => r.bridge.parallel);
const verdict = (ok) => (ok ? 'met' : '**missed**');
const rows = [
  ['exec → first page script', `${fs_.host.toFixed(0)} ms`, `${fs_.bare.toFixed(0)} ms`, (fs_.host / fs_.bare).toFixed(2), fsPaired.toFixed(2), '≤ 1.15 ×', verdict(fsPaired <= 1.15)],
  [`PSS of the process tree, ${SETTLE_MS / 1000} s after the first script`, `${mem.host.toFixed(1)} MB`, `${mem.bare.toFixed(1)} MB`, (mem.host / mem.bare).toFixed(2), memPaired.toFixed(2), '≤ 1.10 ×', verdict(memPaired <= 1.10)],
  ['bridge round trip, 1000 sequential: median', `${rt.toFixed(3)} ms`, '–', '–', '–', '< 1 ms', verdict(rt < 1)],
  ['bridge round trip, 1000 sequential: mean', `${rtMean.toFixed(3)} ms`, '–', '–', '–', '', ''],
  ['bridge, 500 calls in parallel: total', `${par.toFixed(1)} ms`, '–', '–', '–', '< 100 ms', verdict(par < 100)],
];
const perRun = (kind) => runs[kind].map((r) => `${r.firstScriptMs.toFixed(0)} ms / ${r.pssMb.toFixed(0)} MB`).join(', ');
const SECTION = '## Host against the bare web view';
const md = `${SECTION}

Host (\`Orvo-Tavrin\`) against the bare web view (\`bare-view\`: the same engine set-up with none of the host's work), ${RUNS} runs each in one session, alternating which starts first, after one discarded warm-up start of each. Medians over the runs; the verdicts on start-up and memory use the median of the per-run ratios, which cancels most of the machine's drifting load.

| figure | host | bare view | ratio of medians | median of paired ratios | target | |
|---|---|---|---|---|---|---|
${rows.map((r) => `| ${r.join(' | ')} |`).join('\n')}

Per run (first script / PSS): host ${perRun('host')}; bare ${perRun('bare')}.
Bridge per run (median ms / 500 parallel ms): ${runs.host.map((r) => `${r.bridge.median.toFixed(3)} / ${r.bridge.parallel.toFixed(1)}`).join(', ')}.

How it is measured: the spawn time is taken in the Node process right before \`exec\`; the page's first script sends a beacon to the local test server, which timestamps it on arrival in the same clock. PSS is the sum of \`Pss\` in \`/proc/<pid>/smaps_rollup\` over the process and all its descendants. The bridge figures come from \`performance.now()\` in the page around \`__TAVRIN__.invoke('plugin:app|version')\`, run through DevTools \`Runtime.evaluate\` after the memory reading (50 calls of warm-up first; the page clock is coarsened to 0.1 ms, so the median moves in steps of 0.1 ms). Both programs get the same environment: a fresh profile in a temporary folder, \`QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu\`, the DevTools port, no sandbox.

Machine: ${machineNote()}. Load average (1 min) ${loadBefore.toFixed(2)} before and ${loadAfter.toFixed(2)} after the run. Measured ${new Date().toISOString().slice(0, 16).replace('T', ' ')} UTC.

Command: \`${opt.command ?? `node bench/bench.mjs --host ${opt.host} --bare ${opt.bare} --runs ${RUNS}`}\`
`;
process.stdout.write(md);
if (opt.out) {
  // The results file holds other benchmarks' sections too: replace only ours.
  const text = fs.existsSync(opt.out) ? fs.readFileSync(opt.out, 'utf8') : '# Benchmark results\n';
  const start = text.indexOf(`${SECTION}\n`);
  let updated;
  if (start === -1) {
    updated = `${text.trimEnd()}\n\n${md}`;
  } else {
    const next = text.indexOf('\n## ', start + SECTION.length);
    updated = text.slice(0, start) + md + (next === -1 ? '' : `\n${text.slice(next + 1)}`);
  }
  fs.writeFileSync(opt.out, updated);
}
