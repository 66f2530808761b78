// The JavaScript the signed-in main screen loads before its first paint, in
// the real build and in one with fifteen more modules registered (generated in
// a temporary folder, shaped like the real ones, see main-screen-modules.mjs).
// Each build is served by the stand-in service and loaded signed in as Anna in
// Debian's Chromium (headless, service worker blocked); the page's Resource
// Timing names every script fetched until `.main-screen` first shows its
// navigation, and until the selected entry's view has loaded. Sizes are brotli
// (quality 11) of the built files. The builds are loaded in turn, so that both
// see the same machine load.
//   node bench/client/main-screen.mjs [--runs 9] [--out bench/RESULTS.md]
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { execFileSync } from 'node:child_process';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';
import { SHAPES, sectionMarker, viewMarker, writeModules } from './main-screen-modules.mjs';
import { writeSection } from '../results.mjs';

const HERE = path.dirname(fileURLToPath(import.meta.url));
const ROOT = path.resolve(HERE, '../..');
const CLIENT = path.join(ROOT, 'client');
const require = createRequire(path.join(CLIENT, 'package.json'));
const { chromium } = require('playwright-core');
const { build } = await import(require.resolve('vite'));
const { FLAGS, CHROMIUM } = await import(path.join(CLIENT, 'tests/e2e/lib/browser.mjs'));
const { DIST } = await import(path.join(CLIENT, 'tests/e2e/lib/serve.mjs'));
const { DEMO_PASSWORD, SERVICE_DIR, signInThroughApi, startService } = await import(path.join(CLIENT, 'tests/e2e/lib/service.mjs'));
const { freePort, spawnGroup, stopGroup, waitFor } = await import(path.join(ROOT, 'tests/e2e/lib/proc.mjs'));

const HEADING = '## Main screen with every module';
const TARGET_BYTES = 60 * 1024;
const { values: opt } = parseArgs({ options: { runs: { type: 'string', default: '9' }, out: { type: 'string' } } });
const RUNS = Number(opt.runs);

const brotliCache = new Map();
function sizeOf(file) {
  if (!brotliCache.has(file)) {
    const data = fs.readFileSync(file);
    brotliCache.set(file, { raw: data.length, br: zlib.brotliCompressSync(data, { params: { [zlib.constants.BROTLI_PARAM_QUALITY]: 11 } }).length });
  }
  return brotliCache.get(file);
}
const total = (dist, files) => files.reduce((a, f) => {
  const s = sizeOf(path.join(dist, f));
  return { raw: a.raw + s.raw, br: a.br + s.br };
}, { raw: 0, br: 0 });

function stats(values) {
  const s = [...values].sort((a, b) => a - b);
  const m = Math.floor(s.length / 2);
  const r = (v) => Number(v.toFixed(1));
  return { median: r(s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2), min: r(s[0]), max: r(s[s.length - 1]), n: s.length };
}

/** What index.html itself loads: its module script and its preloads. */
function htmlScripts(dist) {
  const html = fs.readFileSync(path.join(dist, 'index.html'), 'utf8');
  return [...html.matchAll(/<(?:script[^>]*src|link[^>]*rel="modulepreload"[^>]*href)="\/([^"]+\.js)"/g)].map((m) => m[1]);
}

const REAL_REGISTRY = path.join(CLIENT, 'app/modules.ts');

/** Points every import of the app's registry at `file`; bare imports of the generated files resolve as the client's own do. */
function swapRegistry(file, generated) {
  return {
    name: 'bench-module-registry',
    enforce: 'pre',
    async resolveId(source, importer, options) {
      if (!importer) return null;
      if (importer.startsWith(generated) && !source.startsWith('.') && !source.startsWith('/') && !source.startsWith('\0')) {
        return this.resolve(source, REAL_REGISTRY, { ...options, skipSelf: true });
      }
      if (!/(^|\/)modules(\.ts)?$/.test(source)) return null;
      const resolved = await this.resolve(source, importer, { ...options, skipSelf: true });
      return resolved?.id === REAL_REGISTRY ? file : resolved;
    },
  };
}

const clientConfig = { configFile: path.join(CLIENT, 'vite.config.ts'), root: CLIENT, logLevel: 'warn' };

/** The stand-in started as the e2e tests' startService() does, serving another build of the client. */
async function startServiceFor(clientDir) {
  const port = await freePort();
  const args = ['--prefix', SERVICE_DIR, 'start', '--', '--port', String(port), '--db', ':memory:', '--demo-password', DEMO_PASSWORD, '--client-dir', clientDir];
  const child = spawnGroup('npm', args, { stdio: ['ignore', 'pipe', 'pipe'], env: { ...process.env, NO_COLOR: '1' } });
  let log = '';
  child.stdout.on('data', (d) => (log += d));
  child.stderr.on('data', (d) => (log += d));
  const stop = () => stopGroup(child);
  try {
    await waitFor(() => {
      if (child.exitCode !== null) throw new Error(`service exited (${child.exitCode}): ${log.slice(-2000)}`);
      return log.includes(`tavrin-service: listening on http://127.0.0.1:${port}`);
    }, { timeoutMs: 60000, intervalMs: 50, what: () => `the service on port ${port}: ${log.slice(-1000)}` });
  } catch (e) {
    await stop();
    throw e;
  }
  return { origin: `http://127.0.0.1:${port}`, stop };
}

// Both moments in the page's clock: the main screen with its navigation, then
// the selected entry with its view loaded (no lazy placeholder left).
function instrument() {
  const check = () => {
    if (window.__shellAt === undefined && document.querySelector('.main-screen')) window.__shellAt = performance.now();
    if (window.__mainAt === undefined && document.querySelector('.main-screen [data-nav-id]')) window.__mainAt = performance.now();
    if (window.__mainAt === undefined || window.__viewAt !== undefined) return;
    const selected = document.querySelector('.main-screen [data-nav-id][aria-current="page"]');
    if (!selected || document.querySelector('.main-screen .lazy-loading')) return;
    window.__viewAt = performance.now();
    window.__viewId = selected.getAttribute('data-nav-id');
    window.__viewFailed = Boolean(document.querySelector('.main-screen .lazy-failed'));
  };
  new MutationObserver(check).observe(document, { childList: true, subtree: true, attributes: true, attributeFilter: ['aria-current', 'class'] });
}

const isJs = (url) => new URL(url).pathname.endsWith('.js');

async function openSignedIn(origin) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'tavrin-bench-main-'));
  const context = await chromium.launchPersistentContext(profile, { executablePath: CHROMIUM, headless: true, args: FLAGS, serviceWorkers: 'block' });
  const close = async () => {
    await context.close();
    fs.rmSync(profile, { recursive: true, force: true });
  };
  try {
    const page = await context.newPage();
    await page.goto(`${origin}/`);
    await signInThroughApi((expr) => page.evaluate(expr), 'anna@demo.test', DEMO_PASSWORD);
    await page.close();
    await context.addInitScript(instrument);
  } catch (e) {
    await close();
    throw e;
  }
  return { context, close };
}

/** One load of the signed-in page: the scripts fetched before the first paint and until the selected view stands. */
async function measureLoad(context, origin) {
  const page = await context.newPage();
  const pending = new Set();
  page.on('request', (r) => isJs(r.url()) && pending.add(r));
  page.on('requestfinished', (r) => pending.delete(r));
  page.on('requestfailed', (r) => pending.delete(r));
  try {
    await page.goto(`${origin}/`);
    await page.waitForFunction(() => window.__mainAt !== undefined, null, { timeout: 30000 });
    // Without an entry selected at start (the layout's home entry is not registered), the first one is opened.
    const preselected = await page.evaluate(() => Boolean(document.querySelector('.main-screen [data-nav-id][aria-current="page"]')));
    if (!preselected) await page.locator('.main-screen [data-nav-id]').first().click();
    await page.waitForFunction(() => window.__viewAt !== undefined, null, { timeout: 30000 });
    await waitFor(() => pending.size === 0, { timeoutMs: 30000, what: 'the scripts in flight' });
    const t = await page.evaluate(() => ({
      shellAt: window.__shellAt,
      mainAt: window.__mainAt,
      viewAt: window.__viewAt,
      viewId: window.__viewId,
      viewFailed: window.__viewFailed,
      navIds: [...document.querySelectorAll('.main-screen .rail [data-nav-id]')].map((b) => b.getAttribute('data-nav-id')),
      scripts: performance.getEntriesByType('resource').map((e) => ({ path: new URL(e.name).pathname, start: e.startTime })),
    }));
    if (t.viewFailed) throw new Error(`the view of "${t.viewId}" did not load`);
    const scripts = t.scripts.filter((s) => s.path.endsWith('.js'));
    return {
      ...t,
      preselected,
      beforeShell: scripts.filter((s) => s.start < t.shellAt).map((s) => s.path.slice(1)),
      beforePaint: scripts.filter((s) => s.start < t.mainAt).map((s) => s.path.slice(1)),
      withView: scripts.filter((s) => s.start < t.viewAt).map((s) => s.path.slice(1)),
    };
  } finally {
    await page.close();
  }
}

/** Files with the number of loads that fetched them, and the brotli total per load. */
function collate(dist, loads, key) {
  const counts = new Map();
  for (const l of loads) for (const f of new Set(l[key])) counts.set(f, (counts.get(f) ?? 0) + 1);
  const perLoad = loads.map((l) => total(dist, [...new Set(l[key])]));
  return {
    files: [...counts].map(([file, n]) => ({ file, loads: n, ...sizeOf(path.join(dist, file)) })),
    brotli: stats(perLoad.map((s) => s.br)),
    raw: stats(perLoad.map((s) => s.raw)),
  };
}

const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'tavrin-bench-modules-'));
const generated = path.join(tmp, 'modules');
const syntheticDist = path.join(tmp, 'dist');
const builds = {
  real: { dist: DIST, loads: [] },
  synthetic: { dist: syntheticDist, loads: [] },
};
const stops = [];
const faults = [];
try {
  // The real client into client/dist, as `npx vite build` does; then the same
  // sources with the generated registry into the temporary folder.
  await build(clientConfig);
  const registry = writeModules(generated, CLIENT);
  await build({ ...clientConfig, build: { outDir: syntheticDist, emptyOutDir: true }, plugins: [swapRegistry(registry, generated)] });

  for (const b of Object.values(builds)) b.allJs = fs.readdirSync(path.join(b.dist, 'assets')).filter((f) => f.endsWith('.js')).map((f) => `assets/${f}`);
  // Where each generated view and settings section ended up.
  const chunkText = new Map(builds.synthetic.allJs.map((f) => [f, fs.readFileSync(path.join(syntheticDist, f), 'utf8')]));
  const holders = (marker) => builds.synthetic.allJs.filter((f) => chunkText.get(f).includes(marker));
  const placement = SHAPES.map((s) => ({ name: s.name, view: holders(viewMarker(s.name)), section: holders(sectionMarker(s.name)) }));
  for (const p of placement) {
    if (p.view.length !== 1) faults.push(`the view of ${p.name} is in ${p.view.length} chunks (${p.view.join(', ') || 'none'}), expected its own`);
    if (p.section.length !== 1) faults.push(`the settings section of ${p.name} is in ${p.section.length} chunks (${p.section.join(', ') || 'none'})`);
  }

  const real = await startService();
  stops.push(() => real.stop());
  const synthetic = await startServiceFor(syntheticDist);
  stops.push(() => synthetic.stop());
  builds.real.origin = real.origin;
  builds.synthetic.origin = synthetic.origin;
  for (const b of Object.values(builds)) {
    const browser = await openSignedIn(b.origin);
    stops.push(browser.close);
    b.context = browser.context;
  }
  for (let i = 0; i < RUNS + 1; i++) {
    // Alternating which goes first; the first round warms the browsers and the services.
    const order = i % 2 ? ['synthetic', 'real'] : ['real', 'synthetic'];
    for (const name of order) {
      const l = await measureLoad(builds[name].context, builds[name].origin);
      if (i > 0) builds[name].loads.push(l);
    }
  }

  for (const b of Object.values(builds)) {
    b.html = { files: htmlScripts(b.dist), ...total(b.dist, htmlScripts(b.dist)) };
    b.all = { files: b.allJs.length, ...total(b.dist, b.allJs) };
    b.beforeShell = collate(b.dist, b.loads, 'beforeShell');
    b.beforePaint = collate(b.dist, b.loads, 'beforePaint');
    b.withView = collate(b.dist, b.loads, 'withView');
    b.shellMs = stats(b.loads.map((l) => l.shellAt));
    b.mainMs = stats(b.loads.map((l) => l.mainAt));
    b.preselected = b.loads.every((l) => l.preselected);
    b.viewMs = b.preselected ? stats(b.loads.map((l) => l.viewAt)) : null;
    b.viewIds = [...new Set(b.loads.map((l) => l.viewId))];
    b.navIds = b.loads[0].navIds;
  }
  // A view or section among the scripts of the first paint is a fault of the frame.
  const early = new Set([...builds.synthetic.html.files, ...builds.synthetic.beforePaint.files.map((f) => f.file)]);
  for (const p of placement) {
    for (const f of p.view) if (early.has(f)) faults.push(`the view of ${p.name} (${viewMarker(p.name)}) is in ${f}, loaded before the main screen's first paint`);
    for (const f of p.section) if (early.has(f)) faults.push(`the settings section of ${p.name} (${sectionMarker(p.name)}) is in ${f}, loaded before the main screen's first paint`);
  }
  const railIds = SHAPES.flatMap((s) => s.nav.filter(([, , places]) => places.rail !== undefined).map(([id]) => id));
  const missing = railIds.filter((id) => !builds.synthetic.navIds.includes(id));
  if (missing.length) faults.push(`rail entries missing in the synthetic build: ${missing.join(', ')}`);
  builds.synthetic.viewChunks = placement.map((p) => ({ name: p.name, file: p.view[0], ...sizeOf(path.join(syntheticDist, p.view[0])) }));
} finally {
  for (const stop of stops.reverse()) {
    try {
      await stop();
    } catch (e) {
      console.error('cleanup:', e.message);
    }
  }
  fs.rmSync(tmp, { recursive: true, force: true });
}

const { real, synthetic } = builds;
const summary = (b) => ({
  indexHtmlScripts: b.html,
  beforeMainScreenElement: b.beforeShell,
  beforeFirstPaint: b.beforePaint,
  withSelectedView: { ...b.withView, entry: b.viewIds },
  allJs: b.all,
  navigationToMainScreenElementMs: b.shellMs,
  navigationToMainScreenMs: b.mainMs,
  navigationToViewMs: b.viewMs,
  railEntries: b.navIds,
});
const result = {
  runs: RUNS,
  real: summary(real),
  synthetic: { ...summary(synthetic), viewChunks: synthetic.viewChunks },
  descriptorCostBrotli: synthetic.beforePaint.brotli.median - real.beforePaint.brotli.median,
  faults,
  load: os.loadavg().map((l) => Number(l.toFixed(2))),
};
console.log(JSON.stringify(result, null, 2));
if (faults.length) {
  console.error(`FAULT:\n  ${faults.join('\n  ')}`);
  process.exitCode = 1;
}

const n = (v) => Math.round(v).toLocaleString('en-US');
const kb = (v) => `${(v / 1024).toFixed(1)} KB`;
const spread = (s) => (s.min === s.max ? '' : ` (${n(s.min)} to ${n(s.max)} over the loads)`);
const ms = (s) => `${s.median} ms (min ${s.min}, max ${s.max})`;
const verdict = (br) => (br <= TARGET_BYTES ? 'met' : 'missed');
const list = (files, loads) => files.map((f) => `\`${f.file.replace(/^assets\//, '')}\` ${n(f.br)}${f.loads < loads ? ` (${f.loads} of ${loads} loads)` : ''}`).join(', ');
const later = (b) => b.beforePaint.files.filter((f) => !b.beforeShell.files.some((e) => e.file === f.file));
let commit = 'unknown';
try {
  commit = execFileSync('git', ['rev-parse', '--short', 'HEAD'], { cwd: ROOT, stdio: ['ignore', 'pipe', 'ignore'] }).toString().trim();
  if (execFileSync('git', ['status', '--porcelain', '--', 'client'], { cwd: ROOT, stdio: ['ignore', 'pipe', 'ignore'] }).toString().trim()) commit += ' with uncommitted changes in client/';
} catch {
  // Run from a copy of the tree without its history.
}
const cpu = os.cpus();
const views = synthetic.viewChunks.map((v) => v.raw);
const section = `${HEADING}

The built client served by the stand-in service on 127.0.0.1 (in-memory database), loaded signed in as Anna (\`anna@demo.test\`, session cookie from the API) in headless ${execFileSync(CHROMIUM, ['--version']).toString().trim()}, service worker blocked; ${RUNS} loads of each build in turn after one warm-up load each. "Before the first paint": every script the page's Resource Timing lists as started before \`.main-screen\` is first in the document (a MutationObserver from an init script): top bar, dial field and panels; "before the navigation": every script started before its rail or tab entries are filled, which wait for the company's module list; "with the selected view": every script started until the selected entry's view has replaced its loading placeholder. Sizes are brotli quality 11 of the built files.

The synthetic build is the same client with ${SHAPES.length} generated modules registered after the real ones (${SHAPES.map((s) => s.nav.map(([id]) => id).join('/')).join(', ')}): each a descriptor with its navigation entries, a small \`start()\` with a badge store, its own service operations and a settings section, and a view of ${kb(Math.min(...views))} to ${kb(Math.max(...views))} raw, each loaded on demand. It is built by Vite from a temporary folder, with the app's registry swapped for one that lists the real modules and the generated ones.

| figure | real build (${real.navIds.length} rail ${real.navIds.length === 1 ? 'entry' : 'entries'}) | ${SHAPES.length} more modules (${synthetic.navIds.length} rail entries) | target | |
|---|---|---|---|---|
| initial JavaScript before the main screen's first paint, brotli | ${n(real.beforeShell.brotli.median)} bytes (${n(real.beforeShell.raw.median)} raw)${spread(real.beforeShell.brotli)} | ${n(synthetic.beforeShell.brotli.median)} bytes (${n(synthetic.beforeShell.raw.median)} raw)${spread(synthetic.beforeShell.brotli)} | ≤ 60 KB | ${verdict(real.beforeShell.brotli.median)} / ${verdict(synthetic.beforeShell.brotli.median)} |
| JavaScript before the navigation is filled, brotli | ${n(real.beforePaint.brotli.median)} bytes (${n(real.beforePaint.raw.median)} raw)${spread(real.beforePaint.brotli)} | ${n(synthetic.beforePaint.brotli.median)} bytes (${n(synthetic.beforePaint.raw.median)} raw)${spread(synthetic.beforePaint.brotli)} | | |
| what the ${SHAPES.length} descriptors add (difference) | | ${n(synthetic.beforePaint.brotli.median - real.beforePaint.brotli.median)} bytes (${n(synthetic.beforePaint.raw.median - real.beforePaint.raw.median)} raw) | | |
| index.html's own scripts, brotli | ${n(real.html.br)} bytes (${real.html.files.length} file${real.html.files.length === 1 ? '' : 's'}) | ${n(synthetic.html.br)} bytes (${synthetic.html.files.length} file${synthetic.html.files.length === 1 ? '' : 's'}) | ≤ 60 KB | ${verdict(real.html.br)} / ${verdict(synthetic.html.br)} |
| with the selected view loaded, brotli | ${n(real.withView.brotli.median)} bytes (\`${real.viewIds.join(', ')}\`, opened by a click: nothing is selected at start) | ${n(synthetic.withView.brotli.median)} bytes (\`${synthetic.viewIds.join(', ')}\`, selected at start) | | |
| all JavaScript of the build, brotli | ${n(real.all.br)} bytes (${real.all.files} files) | ${n(synthetic.all.br)} bytes (${synthetic.all.files} files) | | |
| navigation → \`.main-screen\` in the document (navigation not filled yet), median | ${ms(real.shellMs)} | ${ms(synthetic.shellMs)} | | |
| navigation → main screen with its navigation, median | ${ms(real.mainMs)} | ${ms(synthetic.mainMs)} | | |
| navigation → selected view loaded, median | | ${synthetic.viewMs ? ms(synthetic.viewMs) : ''} | | |

Scripts before the navigation is filled (brotli bytes), real: ${list(real.beforePaint.files, RUNS)}; synthetic: ${list(synthetic.beforePaint.files, RUNS)}. Of these, started after \`.main-screen\` was in the document and before its navigation entries were: real: ${list(later(real), RUNS) || 'none'}; synthetic: ${list(later(synthetic), RUNS) || 'none'} (the entries wait for the company's module list). The SIP library is fetched as the phone starts, right after the first paint and on purpose before the navigation: the registration, and with it incoming calls, should not wait for the module list.
${faults.length ? `\nFaults: ${faults.join('; ')}.\n` : `\nNo generated view or settings section is among the scripts before the first paint: each is a chunk of its own (checked by a marker string in each).\n`}
Machine: ${cpu.length} × ${cpu[0]?.model ?? 'CPU'}, load average ${os.loadavg().map((l) => l.toFixed(1)).join(' / ')} at the end; Node ${process.version}; commit ${commit}. Measured ${new Date().toISOString().slice(0, 16).replace('T', ' ')} UTC.

Command: \`node bench/client/main-screen.mjs --runs ${RUNS} --out bench/RESULTS.md\` (builds the client into \`client/dist\` and the synthetic one into a temporary folder)
`;
console.log(section);
if (opt.out) writeSection(opt.out, HEADING, section);
