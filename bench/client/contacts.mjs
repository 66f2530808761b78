// The "Kontakte" list with a large address book in Debian's Chromium
// (headless): first render, one search keystroke (filter + render) and one
// caller-name lookup, medians over fresh page loads. The page is the real view
// with a generated address book (contacts/main.tsx), built with the client's
// own Vite set-up.
//   node bench/client/contacts.mjs [--runs 7] [--contacts 5000]
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';

const HERE = path.dirname(fileURLToPath(import.meta.url));
const CLIENT = path.resolve(HERE, '../../client');
const require = createRequire(path.join(CLIENT, 'package.json'));
const { chromium } = require('playwright-core');
const { build } = await import(require.resolve('vite'));
const presetModule = await import(require.resolve('@preact/preset-vite'));
const preact = presetModule.default.default ?? presetModule.default;
const { serveDist } = await import(path.join(CLIENT, 'tests/e2e/lib/serve.mjs'));
const { FLAGS, CHROMIUM } = await import(path.join(CLIENT, 'tests/e2e/lib/browser.mjs'));

const { values } = parseArgs({ options: { runs: { type: 'string', default: '7' }, contacts: { type: 'string', default: '5000' } } });
const runs = Number(values.runs);

const out = fs.mkdtempSync(path.join(os.tmpdir(), 'tavrin-bench-contacts-'));
await build({
  configFile: false,
  root: path.join(HERE, 'contacts'),
  logLevel: 'warn',
  // The page lives outside the client: its imports of preact resolve to the client's copy.
  resolve: { alias: { preact: path.join(CLIENT, 'node_modules/preact') } },
  esbuild: { jsx: 'automatic', jsxImportSource: 'preact' },
  plugins: [preact()],
  build: { outDir: out, emptyOutDir: true, target: 'chrome100', reportCompressedSize: false },
});

const median = (v) => {
  const s = [...v].sort((a, b) => a - b);
  const m = Math.floor(s.length / 2);
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
};

const server = await serveDist({ root: out });
const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'tavrin-bench-profile-'));
const context = await chromium.launchPersistentContext(profile, { executablePath: CHROMIUM, headless: true, args: FLAGS });
const results = [];
try {
  for (let i = 0; i < runs + 1; i++) {
    const page = await context.newPage();
    await page.goto(`${server.origin}/?n=${values.contacts}`);
    const r = await page.waitForFunction(() => window.__bench, null, { timeout: 120_000 }).then((h) => h.jsonValue());
    await page.close();
    if (r.error) throw new Error(r.error);
    if (i > 0) results.push(r); // the first load warms the browser's caches
  }
} finally {
  await context.close();
  await server.stop();
  fs.rmSync(profile, { recursive: true, force: true });
  fs.rmSync(out, { recursive: true, force: true });
}

const pick = (f) => Number(median(results.map(f)).toFixed(2));
console.log(JSON.stringify({
  contacts: results[0].contacts,
  runs,
  rowsAtStart: results[0].rowsAtStart,
  firstRenderMs: { median: pick((r) => r.firstRenderMs), max: Number(Math.max(...results.map((r) => r.firstRenderMs)).toFixed(2)) },
  firstFrameMs: { median: pick((r) => r.firstFrameMs) },
  keystrokeMs: { strokesPerRun: results[0].keystroke.n, median: pick((r) => r.keystroke.medianMs), p90: pick((r) => r.keystroke.p90Ms), max: Number(Math.max(...results.map((r) => r.keystroke.maxMs)).toFixed(2)) },
  resolveMs: { lookupsPerRun: results[0].resolve.lookups, perLookup: Number(median(results.map((r) => r.resolve.perLookupMs)).toPrecision(3)), named: results[0].resolve.named },
  chromium: (await import('node:child_process')).execFileSync(CHROMIUM, ['--version']).toString().trim(),
}, null, 2));
