// Client figures: the initial JavaScript of the production build (brotli
// bytes, what the first screen needs before anything is loaded lazily) and the
// time to first render in Debian's Chromium (headless), median of N loads.
//   cd client && npm run build && node ../bench/client/measure.mjs [runs]
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

const HERE = path.dirname(fileURLToPath(import.meta.url));
const CLIENT = path.resolve(HERE, '../../client');
const DIST = path.join(CLIENT, 'dist');
const require = createRequire(path.join(CLIENT, 'package.json'));
const { chromium } = require('playwright-core');
const { serveDist } = await import(path.join(CLIENT, 'tests/e2e/lib/serve.mjs'));
const { FLAGS, CHROMIUM } = await import(path.join(CLIENT, 'tests/e2e/lib/browser.mjs'));

const runs = Number(process.argv[2] ?? 15);

function brotli(file) {
  const data = fs.readFileSync(file);
  return { raw: data.length, br: zlib.brotliCompressSync(data, { params: { [zlib.constants.BROTLI_PARAM_QUALITY]: 11 } }).length };
}

function median(values) {
  const s = [...values].sort((a, b) => a - b);
  const m = Math.floor(s.length / 2);
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
}

// What index.html loads at once: its module script, its preloads, its stylesheet.
const html = fs.readFileSync(path.join(DIST, 'index.html'), 'utf8');
const initialJs = [...html.matchAll(/<(?:script[^>]*src|link[^>]*rel="modulepreload"[^>]*href)="\/([^"]+\.js)"/g)].map((m) => m[1]);
const css = [...html.matchAll(/<link[^>]*rel="stylesheet"[^>]*href="\/([^"]+\.css)"/g)].map((m) => m[1]);
const allJs = fs.readdirSync(path.join(DIST, 'assets')).filter((f) => f.endsWith('.js')).map((f) => `assets/${f}`);
const sum = (files) => files.map((f) => brotli(path.join(DIST, f))).reduce((a, b) => ({ raw: a.raw + b.raw, br: a.br + b.br }), { raw: 0, br: 0 });
const initial = sum(initialJs);
const styles = sum(css);
const everything = sum(allJs);

const server = await serveDist();
const profile = fs.mkdtempSync(path.join(process.env.TMPDIR ?? '/tmp', 'tavrin-bench-'));
const context = await chromium.launchPersistentContext(profile, { executablePath: CHROMIUM, headless: true, args: FLAGS, serviceWorkers: 'block' });
// The moment the root element first gets content, in the page's clock.
await context.addInitScript(() => {
  new MutationObserver((_m, obs) => {
    const root = document.getElementById('root');
    if (root && root.firstChild) {
      window.__firstRender = performance.now();
      obs.disconnect();
    }
  }).observe(document, { childList: true, subtree: true });
});
const render = [];
const paint = [];
for (let i = 0; i < runs + 1; i++) {
  const page = await context.newPage();
  await page.goto(`${server.origin}/`, { waitUntil: 'load' });
  await page.waitForFunction(() => window.__firstRender !== undefined);
  const t = await page.evaluate(() => ({
    render: window.__firstRender,
    fcp: performance.getEntriesByName('first-contentful-paint')[0]?.startTime ?? null,
  }));
  await page.close();
  if (i === 0) continue; // the first load also starts the browser's network stack
  render.push(t.render);
  if (t.fcp !== null) paint.push(t.fcp);
}
await context.close();
await server.stop();
fs.rmSync(profile, { recursive: true, force: true });

const version = (await import('node:child_process')).execFileSync(CHROMIUM, ['--version']).toString().trim();
console.log(JSON.stringify({
  initialJs: { files: initialJs, rawBytes: initial.raw, brotliBytes: initial.br },
  css: { rawBytes: styles.raw, brotliBytes: styles.br },
  allJs: { files: allJs.length, rawBytes: everything.raw, brotliBytes: everything.br },
  firstRenderMs: { median: Number(median(render).toFixed(1)), min: Number(Math.min(...render).toFixed(1)), max: Number(Math.max(...render).toFixed(1)), runs },
  firstContentfulPaintMs: paint.length ? { median: Number(median(paint).toFixed(1)) } : null,
  browser: version,
}, null, 2));
