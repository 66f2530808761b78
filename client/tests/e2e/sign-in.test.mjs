// Sign-in, session and live channel in Debian's Chromium against the real
// stand-in service (started here on a free loopback port, with the built
// client). Codes and links are read from the service's log, as a user
// without a mail server would.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { freePort } from '../../../tests/e2e/lib/proc.mjs';
import { launchBrowser } from './lib/browser.mjs';
import { DEMO_PASSWORD, signInThroughApi, startService } from './lib/service.mjs';

const FORM = 'form.sign-in-form';

/** One grey picture as a Y4M video (4:2:0, neutral colour): what Chromium's fake camera plays in a loop. */
function y4m(width, height, luma) {
  const header = Buffer.from(`YUV4MPEG2 W${width} H${height} F10:1 Ip A1:1 C420jpeg\n`);
  const frame = Buffer.concat([Buffer.from('FRAME\n'), Buffer.from(luma), Buffer.alloc((width / 2) * (height / 2) * 2, 128)]);
  return Buffer.concat([header, frame, frame]);
}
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
    // No registrar listens at the SIP address handed out, whatever else runs on this machine.
    service = await startService({ sipWsUrl: `ws://127.0.0.1:${await freePort()}/ws` });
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

  it('the phone starts with the account from the session record; an unreachable registrar shows in the mark and the banner', async () => {
    await page.waitForSelector('.topbar-sip[data-sip="down"]', { timeout: 15000 });
    assert.equal(await page.locator('.topbar-sip').getAttribute('title'), 'SIP: error');
    assert.match(await page.locator('.banner-sip').innerText(), /^SIP: error — \S/);
    const { cfg, record } = await page.evaluate(async () => ({
      cfg: window.__sip.cfg,
      record: (await (await fetch('/api/me')).json()).sip,
    }));
    assert.ok(record.username && record.password, 'the demo user has a SIP account');
    assert.deepEqual(cfg, { wssUrl: record.wss_url, domain: record.domain, username: record.username, hasPass: true });
    // The live channel is not disturbed by the phone's failure.
    assert.equal(await page.locator('.main-screen').getAttribute('data-live'), 'open');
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

  it('pairing a phone: the code from the settings, scanned by a phone\'s camera, signs the phone in', async () => {
    // The desktop: signed in, settings, "QR-Code anzeigen".
    await page.getByRole('button', { name: 'Einstellungen' }).click();
    await page.getByRole('tab', { name: 'Einrichtung' }).click();
    await page.getByRole('button', { name: 'QR-Code anzeigen' }).click();
    const picture = page.locator('.pair-phone-code img');
    await picture.waitFor();
    assert.equal(await page.getByRole('timer').innerText(), 'Noch 120 Sekunden gültig');
    // What a phone held in front of the screen would see: the code, centred, on white.
    const W = 640;
    const H = 480;
    const luma = await page.evaluate(async ({ W, H }) => {
      const img = document.querySelector('.pair-phone-code img');
      await img.decode();
      const c = document.createElement('canvas');
      c.width = W;
      c.height = H;
      const ctx = c.getContext('2d');
      ctx.fillStyle = '#fff';
      ctx.fillRect(0, 0, W, H);
      ctx.drawImage(img, (W - 400) / 2, (H - 400) / 2, 400, 400);
      const px = ctx.getImageData(0, 0, W, H).data;
      const y = [];
      for (let i = 0; i < px.length; i += 4) y.push(Math.round(0.299 * px[i] + 0.587 * px[i + 1] + 0.114 * px[i + 2]));
      return y;
    }, { W, H });
    await page.keyboard.press('Escape');
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tavrin-client-camera-'));
    const video = path.join(dir, 'qr.y4m');
    fs.writeFileSync(video, y4m(W, H, luma));
    // The phone: a touch device with a camera.
    const phone = await launchBrowser({
      args: ['--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream', `--use-file-for-fake-video-capture=${video}`],
      options: { hasTouch: true, isMobile: true, viewport: { width: 390, height: 780 } },
    });
    try {
      const tab = await phone.context.newPage();
      await tab.goto(`${service.origin}/`);
      await tab.getByRole('button', { name: 'QR-Code scannen' }).click();
      await tab.waitForSelector(MAIN);
      assert.equal(await tab.locator('.topbar-name').innerText(), 'Ben Brandt');
      // The camera is released once the code is read.
      assert.equal(await tab.locator('.qr-scanner').count(), 0);
    } finally {
      await phone.close();
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });

  it('link sign-in: the link from the log signs in and the address is cleaned', async () => {
    await page.getByRole('button', { name: 'Abmelden' }).click();
    await page.getByRole('alertdialog').getByRole('button', { name: 'Abmelden' }).click();
    await page.waitForSelector(FORM);
    const mark = service.log().length;
    const res = await service.post('/api/auth/request', { email: 'admin@demo.test' });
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
    // Every live message the page receives, per live-channel socket. The page
    // opens other sockets too (the SIP transport), so they are told apart by
    // address, not by the order they were opened in.
    await page.addInitScript(() => {
      const Native = window.WebSocket;
      window.__live = [];
      window.WebSocket = class extends Native {
        constructor(...args) {
          super(...args);
          const url = new URL(this.url);
          if (url.host !== window.location.host || url.pathname !== '/ws') return;
          const seen = [];
          window.__live.push(seen);
          this.addEventListener('message', (e) => seen.push(JSON.parse(e.data).type));
        }
      };
    });
    await page.goto(`${service.origin}/`);
    await page.waitForSelector(FORM);
    await signInThroughApi((expr) => page.evaluate(expr), 'ben@demo.test');
    await page.reload();
    await page.waitForSelector('.main-screen[data-live="open"]');
    await page.waitForFunction(() => window.__live.at(-1)?.includes('presence.snapshot'));

    await service.stop();
    await page.waitForSelector('.main-screen[data-live="closed"]');
    const { port } = service;
    service = await startService({ port, db: path.join(dir, 'service.sqlite') });
    await page.waitForSelector('.main-screen[data-live="open"]', { timeout: 30000 });
    await page.waitForFunction(() => window.__live.length >= 2 && window.__live.at(-1).includes('presence.snapshot'));

    // Events flow on the new socket: a colleague changes presence.
    const login = await service.post('/api/auth/login', { email: 'anna@demo.test', password: DEMO_PASSWORD });
    const cookie = login.headers.get('set-cookie').split(';')[0];
    const set = await service.post('/api/me/presence', { state: 'away' }, { cookie });
    assert.equal(set.status, 200);
    await page.waitForFunction(() => window.__live.at(-1).includes('presence.delta'));
    assert.equal(await page.locator('.topbar-name').innerText(), 'Ben Brandt');
  });
});
