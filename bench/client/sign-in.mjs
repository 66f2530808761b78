// Sign-in figures on loopback: navigation → sign-in form, and submit of the
// password form → main screen, in Debian's Chromium (headless) against the
// stand-in service started here (in-memory database, the built client).
// Median of N runs; the service worker is blocked, so every load fetches.
//   cd client && npm run build && node ../bench/client/sign-in.mjs [runs]
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

const HERE = path.dirname(fileURLToPath(import.meta.url));
const CLIENT = path.resolve(HERE, '../../client');
const require = createRequire(path.join(CLIENT, 'package.json'));
const { chromium } = require('playwright-core');
const { FLAGS, CHROMIUM } = await import(path.join(CLIENT, 'tests/e2e/lib/browser.mjs'));
const { DEMO_PASSWORD, startService } = await import(path.join(CLIENT, 'tests/e2e/lib/service.mjs'));

const runs = Number(process.argv[2] ?? 15);

function stats(values) {
  const s = [...values].sort((a, b) => a - b);
  const m = Math.floor(s.length / 2);
  const median = s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
  const r = (v) => Number(v.toFixed(1));
  return { median: r(median), min: r(s[0]), max: r(s[s.length - 1]), runs: s.length };
}

const service = await startService();
const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'tavrin-bench-signin-'));
const context = await chromium.launchPersistentContext(profile, { executablePath: CHROMIUM, headless: true, args: FLAGS, serviceWorkers: 'block' });
// Both moments in the page's own clock (milliseconds since navigation start).
await context.addInitScript(() => {
  document.addEventListener('submit', () => (window.__submitAt = performance.now()), true);
  new MutationObserver(() => {
    if (window.__formAt === undefined && document.querySelector('form.sign-in-form')) window.__formAt = performance.now();
    if (window.__mainAt === undefined && document.querySelector('.main-screen')) window.__mainAt = performance.now();
  }).observe(document, { childList: true, subtree: true });
});

const toForm = [];
const toMain = [];
try {
  for (let i = 0; i < runs + 1; i++) {
    await context.clearCookies();
    const page = await context.newPage();
    await page.goto(`${service.origin}/`);
    await page.waitForFunction(() => window.__formAt !== undefined);
    await page.getByLabel('Email').fill('anna@demo.test');
    await page.getByLabel('Passwort', { exact: true }).fill(DEMO_PASSWORD);
    await page.locator('form.sign-in-form button[type="submit"]').click();
    await page.waitForFunction(() => window.__mainAt !== undefined, null, { timeout: 15000 });
    const t = await page.evaluate(() => ({ form: window.__formAt, main: window.__mainAt - window.__submitAt }));
    await page.evaluate(() => fetch('/api/auth/logout', { method: 'POST', credentials: 'include' }));
    await page.close();
    if (i === 0) continue; // the first load also warms the browser and the service
    toForm.push(t.form);
    toMain.push(t.main);
  }
} finally {
  await context.close();
  await service.stop();
  fs.rmSync(profile, { recursive: true, force: true });
}

const version = (await import('node:child_process')).execFileSync(CHROMIUM, ['--version']).toString().trim();
console.log(JSON.stringify({ navigationToFormMs: stats(toForm), submitToMainScreenMs: stats(toMain), chromium: version, load: os.loadavg().map((l) => l.toFixed(1)) }, null, 2));
