// Sign-in, session and live channel in Debian's Chromium against the real
// stand-in service (started here on a free loopback port, with the built
// client). Codes and links are read from the service's log, as a user
// without a mail server would.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser } from './lib/browser.mjs';
import { DEMO_PASSWORD, startService } from './lib/service.mjs';

const FORM = 'form.sign-in-form';
const MAIN = '.main-screen .topbar';

async function signInWithPassword(page, email, password = DEMO_PASSWORD) {
  await page.getByLabel('Email').fill(email);
  await page.getByLabel('Passwort', { exact: true }).fill(password);
  await page.locator(`${FORM} button[type="submit"]`).click();
}

describe('sign-in against the stand-in service', () => {
  let service;
  let browser;
  let page;

  before(async () => {
    service = await startService();
    browser = await launchBrowser();
    page = await browser.context.newPage();
  });

  after(async () => {
    await browser?.close();
    await service?.stop();
  });

  it('shows the sign-in form; a wrong password gets the service\'s message', async () => {
    await page.goto(`${service.origin}/`);
    await page.waitForSelector(FORM);
    assert.equal(await page.locator('.sign-in-title').innerText(), 'Tavrin-Login');
    await signInWithPassword(page, 'anna@demo.test', 'falsch');
    assert.equal(await page.getByRole('alert').innerText(), 'falsche Anmeldedaten');
    assert.equal(await page.locator(MAIN).count(), 0);
  });

  it('password sign-in: the main screen with name and extension, the live channel open', async () => {
    await page.getByLabel('Passwort', { exact: true }).fill(DEMO_PASSWORD);
    await page.locator(`${FORM} button[type="submit"]`).click();
    await page.waitForSelector(MAIN);
    assert.equal(await page.locator('.topbar-name').innerText(), 'Anna Albers');
    assert.equal(await page.locator('.topbar-ext').innerText(), '101');
    await page.waitForSelector('.main-screen[data-live="open"]');
  });

  it('a reload keeps the session', async () => {
    await page.reload();
    await page.waitForSelector(MAIN);
    assert.equal(await page.locator('.topbar-name').innerText(), 'Anna Albers');
  });

  it('sign-out asks first, then the form is back and the service has ended the session', async () => {
    await page.getByRole('button', { name: 'Abmelden' }).click();
    const dialog = page.getByRole('alertdialog');
    assert.equal(await dialog.locator('p').innerText(), 'Von Orvo Tavrin abmelden?');
    await dialog.getByRole('button', { name: 'Abmelden' }).click();
    await page.waitForSelector(FORM);
    assert.equal(await page.evaluate(async () => (await fetch('/api/me', { credentials: 'include', cache: 'no-store' })).status), 401);
  });

  it('code sign-in with the code from the service log', async () => {
    await page.getByRole('button', { name: 'Passwort vergessen? Code per Email anfordern' }).click();
    await page.getByLabel('Email').fill('ben@demo.test');
    const mark = service.log().length;
    await page.getByRole('button', { name: 'Code schicken' }).click();
    assert.equal(await page.getByRole('status').innerText(), 'Code erzeugt. SMTP nicht aktiv — Server-Log zeigt ihn.');
    assert.equal(await page.locator('.sign-in-sent-to').innerText(), 'an ben@demo.test');
    const code = await service.fromLog('Anmeldecode für ben@demo\\.test: (\\d{6})', mark);
    // As pasted from a mail: blanks and a dash are dropped.
    await page.getByLabel('Anmeldecode').fill(`${code.slice(0, 3)} ${code.slice(3, 5)}-${code.slice(5)}`);
    assert.equal(await page.getByLabel('Anmeldecode').inputValue(), code);
    await page.locator(`${FORM} button[type="submit"]`).click();
    await page.waitForSelector(MAIN);
    assert.equal(await page.locator('.topbar-name').innerText(), 'Ben Brandt');
  });

  it('link sign-in: the link from the log signs in and the address is cleaned', async () => {
    await page.getByRole('button', { name: 'Abmelden' }).click();
    await page.getByRole('alertdialog').getByRole('button', { name: 'Abmelden' }).click();
    await page.waitForSelector(FORM);
    const mark = service.log().length;
    const res = await fetch(`${service.origin}/api/auth/request`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ email: 'admin@demo.test' }),
    });
    assert.deepEqual(await res.json(), { ok: true, delivered: false });
    const link = await service.fromLog('Anmeldelink für admin@demo\\.test: (\\S+)', mark);
    assert.ok(link.startsWith(`${service.origin}/auth?token=`), link);
    await page.goto(link);
    await page.waitForSelector(MAIN);
    assert.equal(new URL(page.url()).pathname + new URL(page.url()).search, '/');
    // The link works once.
    await page.getByRole('button', { name: 'Abmelden' }).click();
    await page.getByRole('alertdialog').getByRole('button', { name: 'Abmelden' }).click();
    await page.goto(link);
    await page.waitForSelector(FORM);
    assert.equal(new URL(page.url()).pathname, '/');
  });
});

describe('live channel across a service restart', () => {
  let dir;
  let service;
  let browser;

  before(async () => {
    dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tavrin-client-service-'));
    service = await startService({ db: path.join(dir, 'service.sqlite') });
    browser = await launchBrowser();
  });

  after(async () => {
    await browser?.close();
    await service?.stop();
    if (dir) fs.rmSync(dir, { recursive: true, force: true });
  });

  it('reconnects by itself once the service is back, with the session kept', async () => {
    const page = await browser.context.newPage();
    // Every live message the page receives, per socket.
    await page.addInitScript(() => {
      const Native = window.WebSocket;
      window.__live = [];
      window.WebSocket = class extends Native {
        constructor(...args) {
          super(...args);
          const seen = [];
          window.__live.push(seen);
          this.addEventListener('message', (e) => seen.push(JSON.parse(e.data).type));
        }
      };
    });
    await page.goto(`${service.origin}/`);
    await page.waitForSelector(FORM);
    await signInWithPassword(page, 'ben@demo.test');
    await page.waitForSelector('.main-screen[data-live="open"]');
    await page.waitForFunction(() => window.__live.at(-1)?.includes('presence.snapshot'));

    await service.stop();
    await page.waitForSelector('.main-screen[data-live="closed"]');
    const { port } = service;
    service = await startService({ port, db: path.join(dir, 'service.sqlite') });
    await page.waitForSelector('.main-screen[data-live="open"]', { timeout: 30000 });
    await page.waitForFunction(() => window.__live.length >= 2 && window.__live.at(-1).includes('presence.snapshot'));

    // Events flow on the new socket: a colleague changes presence.
    const login = await fetch(`${service.origin}/api/auth/login`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ email: 'anna@demo.test', password: DEMO_PASSWORD }),
    });
    const cookie = login.headers.get('set-cookie').split(';')[0];
    const set = await fetch(`${service.origin}/api/me/presence`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', cookie },
      body: JSON.stringify({ state: 'away' }),
    });
    assert.equal(set.status, 200);
    await page.waitForFunction(() => window.__live.at(-1).includes('presence.delta'));
    assert.equal(await page.locator('.topbar-name').innerText(), 'Ben Brandt');
  });
});
