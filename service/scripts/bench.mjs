#!/usr/bin/env node
// Service figures on loopback: start time (spawn until the "listening" line)
// and /api/me latency under a short wrk load with a signed-in cookie.
//
//   node service/scripts/bench.mjs [--runs 7] [--duration 5] [--connections 8] [--out bench/RESULTS.md]
//
// With --out, only the "## Service" section of that file is replaced.
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const { values: opt } = parseArgs({
  options: {
    runs: { type: 'string', default: '7' },
    duration: { type: 'string', default: '5' },
    connections: { type: 'string', default: '8' },
    out: { type: 'string' },
  },
});
const runs = Number(opt.runs);

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const m = Math.floor(s.length / 2);
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
};

/** Spawns the service, resolves with ms until it prints its address, and the address. */
function startOnce(cmd, args) {
  const t0 = performance.now();
  const child = spawn(cmd, args, { cwd: root, detached: true, stdio: ['ignore', 'pipe', 'ignore'] });
  let out = '';
  return new Promise((resolve, reject) => {
    child.stdout.on('data', (d) => {
      out += d;
      const m = /tavrin-service: listening on (http:\S+)/.exec(out);
      if (m) {
        child.stdout.removeAllListeners('data');
        child.stdout.resume();
        resolve({ ms: performance.now() - t0, base: m[1], child });
      }
    });
    child.on('exit', (code) => reject(new Error(`service exited ${code}: ${out}`)));
  });
}

async function stop(child) {
  const exited = new Promise((r) => child.once('exit', r));
  process.kill(-child.pid, 'SIGTERM');
  await exited;
}

const loadBefore = os.loadavg()[0];
execFileSync(process.execPath, [path.join(root, 'scripts', 'build.mjs')]);
const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'tavrin-bench-'));
const main = path.join(root, 'dist', 'main.js');
const common = ['--port', '0', '--client-dir', '/nonexistent'];

const starts = { fresh: [], existing: [], npm: [] };
const existingDb = path.join(tmp, 'existing.sqlite');
for (let i = 0; i < runs; i++) {
  let r = await startOnce(process.execPath, [main, ...common, '--db', ':memory:']);
  starts.fresh.push(r.ms);
  await stop(r.child);
  r = await startOnce(process.execPath, [main, ...common, '--db', existingDb]);
  if (i > 0) starts.existing.push(r.ms); // run 0 created and seeded the file
  await stop(r.child);
  r = await startOnce('npm', ['start', '--silent', '--', ...common, '--db', existingDb]);
  starts.npm.push(r.ms);
  await stop(r.child);
}

// Load: one signed-in user asking for the session record.
const svc = await startOnce(process.execPath, [main, ...common, '--db', existingDb]);
const login = await fetch(`${svc.base}/api/auth/login`, {
  method: 'POST',
  headers: { 'content-type': 'application/json' },
  body: JSON.stringify({ email: 'anna@demo.test', password: 'demo' }),
});
if (login.status !== 200) throw new Error(`login failed: ${login.status}`);
const cookie = login.headers.getSetCookie()[0].split(';')[0];
const wrkArgs = ['-t1', `-c${opt.connections}`, `-d${opt.duration}s`, '--latency', '-H', `Cookie: ${cookie}`, `${svc.base}/api/me`];
const wrkOut = execFileSync('wrk', wrkArgs, { encoding: 'utf8' });
await stop(svc.child);
fs.rmSync(tmp, { recursive: true, force: true });

const unitMs = (v, unit) => Number(v) * ({ us: 0.001, ms: 1, s: 1000 }[unit] ?? NaN);
const pct = (p) => {
  const m = new RegExp(`^\\s*${p}%\\s+([\\d.]+)(us|ms|s)`, 'm').exec(wrkOut);
  return m ? unitMs(m[1], m[2]) : NaN;
};
const rps = Number(/Requests\/sec:\s+([\d.]+)/.exec(wrkOut)?.[1]);
const non2xx = /Non-2xx or 3xx responses: (\d+)/.exec(wrkOut)?.[1] ?? '0';

const f = (x) => x.toFixed(0);
const f2 = (x) => x.toFixed(2);
const md = `## Service

Stand-in service on loopback, ${os.cpus().length} cores shared with other work (load average ${loadBefore.toFixed(1)} before, ${os.loadavg()[0].toFixed(1)} after: the figures are that noisy); medians of ${runs} runs (start) and one wrk run (load). Command: \`node service/scripts/bench.mjs --runs ${runs} --duration ${opt.duration} --connections ${opt.connections} --out bench/RESULTS.md\` (${new Date().toISOString().slice(0, 10)}, Node ${process.versions.node}).

| figure | value |
|---|---|
| start to listening, empty in-memory database (seeds 4 users: 4 scrypt hashes) | ${f(median(starts.fresh))} ms (min ${f(Math.min(...starts.fresh))}, max ${f(Math.max(...starts.fresh))}) |
| start to listening, existing database file | ${f(median(starts.existing))} ms (min ${f(Math.min(...starts.existing))}, max ${f(Math.max(...starts.existing))}) |
| \`npm start\` to listening (esbuild bundle + npm), existing database | ${f(median(starts.npm))} ms (min ${f(Math.min(...starts.npm))}, max ${f(Math.max(...starts.npm))}) |
| \`GET /api/me\` latency median under load (\`wrk -t1 -c${opt.connections} -d${opt.duration}s --latency\`, signed-in cookie) | ${f2(pct(50))} ms (p90 ${f2(pct(90))} ms, p99 ${f2(pct(99))} ms) |
| \`GET /api/me\` throughput in the same run | ${f(rps)} requests/s, ${non2xx} non-2xx |
`;
process.stdout.write(md);

if (opt.out) {
  const file = path.resolve(opt.out);
  const text = fs.existsSync(file) ? fs.readFileSync(file, 'utf8') : '';
  const start = text.search(/^## Service$/m);
  let next;
  if (start >= 0) {
    const rest = text.slice(start + 1).search(/^## /m);
    next = rest >= 0 ? start + 1 + rest : text.length;
  }
  const updated =
    start >= 0
      ? text.slice(0, start) + md + (next < text.length ? '\n' + text.slice(next) : '')
      : text + (text && !text.endsWith('\n\n') ? (text.endsWith('\n') ? '\n' : '\n\n') : '') + md;
  fs.writeFileSync(file, updated);
}
