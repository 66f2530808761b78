// The built client in a plain browser (Debian's Chromium, headless): no host,
// so no title bar and neutral bridge values; the static documents; the
// service worker with its precache, navigation fallback and /api/ cache.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser } from './lib/browser.mjs';
import { serveDist } from './lib/serve.mjs';

let server;
let browser;
let page;
let apiAnswers = 0;

before(async () => {
  server = await serveDist({ api: { '/api/ping': () => ({ n: ++apiAnswers }) } });
  browser = await launchBrowser();
  page = await browser.context.newPage();
  await page.goto(`${server.origin}/`);
  await page.waitForSelector('#root main');
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

describe('plain browser', () => {
  it('serves the page documents: title, language, theme colour, one root', async () => {
    const doc = await page.evaluate(() => ({
      title: document.title,
      lang: document.documentElement.lang,
      theme: document.querySelector('meta[name="theme-color"]')?.getAttribute('content'),
      roots: document.querySelectorAll('#root').length,
      rootTag: document.getElementById('root')?.tagName,
      moduleScript: !!document.querySelector('script[type="module"][src]'),
    }));
    assert.deepEqual(doc, { title: 'Tavrin · ORV', lang: 'de', theme: '#f4f5f7', roots: 1, rootTag: 'DIV', moduleScript: true });
  });

  it('draws no title bar', async () => {
    assert.equal(await page.locator('[data-tavrin-drag-region]').count(), 0);
    assert.equal(await page.getByRole('button', { name: 'Schließen' }).count(), 0);
    // Without a session the page is the sign-in form.
    assert.equal(await page.locator('main .sign-in-title').innerText(), 'Tavrin-Login');
  });

  it('gives every bridge operation its neutral value', async () => {
    const result = await page.evaluate(async () => {
      const b = window.__orvodebug;
      const g = { x: 1, y: 2, w: 300, h: 200 };
      const calls = {
        setPresence: b.setPresence('busy'),
        openExternal: b.openExternal(''),
        checkForUpdate: b.checkForUpdate(),
        fetchSnapshot: b.fetchSnapshot('http://127.0.0.1:9/x.jpg'),
        startCameraStream: b.startCameraStream('http://127.0.0.1:9/s'),
        stopCameraStream: b.stopCameraStream('s1'),
        getStartup: b.getStartup(),
        setStartup: b.setStartup(true, true),
        openTelephonySettings: b.openTelephonySettings(),
        setWindowSize: b.setWindowSize(400, 400),
        getWindowSize: b.getWindowSize(),
        getWindowGeometry: b.getWindowGeometry(),
        setWindowGeometry: b.setWindowGeometry(g),
        setDecorations: b.setDecorations(true),
        setAlwaysOnTop: b.setAlwaysOnTop(true),
        setSkipTaskbar: b.setSkipTaskbar(true),
        setResizable: b.setResizable(false),
        startDragging: b.startDragging(),
        minimize: b.minimize(),
        unminimize: b.unminimize(),
        toggleMaximize: b.toggleMaximize(),
        isMaximized: b.isMaximized(),
        isMinimized: b.isMinimized(),
        show: b.show(),
        setFocus: b.setFocus(),
        close: b.close(),
        bringToFront: b.bringToFront(),
        enterBubble: b.enterBubble(),
        exitBubble: b.exitBubble(),
        exitBubbleToMinimized: b.exitBubbleToMinimized(),
        resetWindowChromeNonBubble: b.resetWindowChromeNonBubble(),
      };
      const out = { isDesktop: b.isDesktop, appVersion: b.appVersion, isIOSNative: b.isIOSNative };
      for (const [k, p] of Object.entries(calls)) out[k] = (await p) ?? null;
      out.unsubscribes = [b.onCameraFrame('s1', () => {}), b.onWindowMoved(() => {}), b.onWindowResized(() => {})].map((u) => typeof u);
      out.relay = { isNative: window.OrvoRelay.isNative, platform: window.OrvoRelay.platform, appVersion: window.OrvoRelay.appVersion };
      return out;
    });
    const falses = ['setStartup', 'openTelephonySettings', 'setWindowSize', 'setWindowGeometry', 'setDecorations', 'setAlwaysOnTop',
      'setSkipTaskbar', 'setResizable', 'startDragging', 'minimize', 'unminimize', 'toggleMaximize', 'isMaximized', 'isMinimized',
      'show', 'setFocus', 'close', 'bringToFront', 'enterBubble', 'exitBubble', 'exitBubbleToMinimized', 'resetWindowChromeNonBubble'];
    const nulls = ['setPresence', 'openExternal', 'checkForUpdate', 'fetchSnapshot', 'startCameraStream', 'stopCameraStream', 'getWindowSize', 'getWindowGeometry'];
    assert.deepEqual(result, {
      isDesktop: false,
      appVersion: null,
      isIOSNative: false,
      getStartup: { enabled: false, minimized: false, canChooseMode: false },
      ...Object.fromEntries(falses.map((k) => [k, false])),
      ...Object.fromEntries(nulls.map((k) => [k, null])),
      unsubscribes: ['function', 'function', 'function'],
      relay: { isNative: false, platform: 'web', appVersion: '0.1.0' },
    });
  });

  it('links a manifest with the app fields and three drawn icons', async () => {
    const manifest = await page.evaluate(async () => {
      const href = document.querySelector('link[rel="manifest"]').href;
      const m = await (await fetch(href)).json();
      const sizes = await Promise.all(m.icons.map((icon) => new Promise((resolve) => {
        const img = new Image();
        img.onload = () => resolve(`${img.naturalWidth}x${img.naturalHeight}`);
        img.onerror = () => resolve('broken');
        img.src = icon.src;
      })));
      return { ...m, loaded: sizes };
    });
    assert.equal(manifest.name, 'Tavrin · ORV');
    assert.equal(manifest.short_name, 'Tavrin');
    assert.equal(manifest.description, 'Kommunikationszentrale für ORV');
    assert.equal(manifest.start_url, '/');
    assert.equal(manifest.scope, '/');
    assert.equal(manifest.display, 'standalone');
    assert.deepEqual(manifest.display_override, ['window-controls-overlay', 'standalone']);
    assert.equal(manifest.theme_color, '#f4f5f7');
    assert.deepEqual(manifest.icons.map((i) => [i.sizes, i.type, i.purpose]), [
      ['192x192', 'image/png', 'any'],
      ['512x512', 'image/png', 'any'],
      ['512x512', 'image/png', 'maskable'],
    ]);
    assert.deepEqual(manifest.loaded, ['192x192', '512x512', '512x512']);
  });

  it('registers the service worker at /sw.js for the whole site and precaches the build', async () => {
    const reg = await page.evaluate(async () => {
      const r = await navigator.serviceWorker.ready;
      const names = await caches.keys();
      const precache = names.find((n) => n.includes('precache'));
      const urls = precache ? (await (await caches.open(precache)).keys()).map((q) => new URL(q.url).pathname) : [];
      return { script: new URL(r.active.scriptURL).pathname, scope: new URL(r.scope).pathname, urls };
    });
    assert.equal(reg.script, '/sw.js');
    assert.equal(reg.scope, '/');
    for (const want of ['/index.html', '/manifest.webmanifest', '/icons/icon-192.png', '/icons/icon-maskable-512.png']) {
      assert.ok(reg.urls.includes(want), `${want} precached (have ${reg.urls.join(', ')})`);
    }
    assert.ok(reg.urls.some((u) => /^\/assets\/index-[\w-]+\.js$/.test(u)), 'the client script is precached');
    assert.ok(reg.urls.some((u) => /^\/assets\/updater-[\w-]+\.js$/.test(u)), 'lazily loaded chunks are precached');
  });

  it('offline: navigations get the cached page, /api/ GETs their last network answer', async () => {
    // A page under the worker's control (clients.claim) fetches through it.
    await page.waitForFunction(() => !!navigator.serviceWorker.controller);
    const online = await page.evaluate(async () => (await (await fetch('/api/ping')).json()).n);
    // The worker stores the answer after handing it to the page.
    // Polled in the page: waitForFunction with this async predicate once handed back null (seen in a full run).
    const cached = await page.evaluate(async () => {
      for (let i = 0; i < 100; i++) {
        const c = await caches.open('hub-api');
        const paths = (await c.keys()).map((q) => new URL(q.url).pathname);
        if (paths.length) return paths;
        await new Promise((r) => setTimeout(r, 50));
      }
      return null;
    });
    assert.deepEqual(cached, ['/api/ping']);
    await browser.context.setOffline(true);
    try {
      const offline = await page.evaluate(async () => (await (await fetch('/api/ping')).json()).n);
      assert.equal(offline, online);
      await page.goto(`${server.origin}/verlauf/heute`);
      assert.equal(await page.title(), 'Tavrin · ORV');
      await page.waitForSelector('#root main');
    } finally {
      await browser.context.setOffline(false);
    }
  });

  it('a new worker waits until told SKIP_WAITING, then takes over and the page reloads', async () => {
    await page.goto(`${server.origin}/`);
    await page.waitForFunction(() => !!navigator.serviceWorker.controller);
    await page.evaluate(() => {
      window.__beforeUpdate = true;
    });
    server.swBuild = 1;
    await page.evaluate(async () => {
      const r = await navigator.serviceWorker.getRegistration();
      await r.update();
    });
    // Wait in the page for the new worker to finish installing (waitForFunction
    // would take the predicate's promise itself as a truthy answer).
    await page.evaluate(async () => {
      const r = await navigator.serviceWorker.getRegistration();
      if (r.waiting) return;
      const w = r.installing ?? (await new Promise((res) => r.addEventListener('updatefound', () => res(r.installing), { once: true })));
      await new Promise((res) => {
        if (w.state === 'installed') res();
        w.addEventListener('statechange', () => w.state === 'installed' && res());
      });
    });
    assert.ok(await page.evaluate(async () => !!(await navigator.serviceWorker.getRegistration()).waiting), 'the new worker waits');
    assert.equal(await page.evaluate(() => window.__beforeUpdate), true, 'no reload while the new worker waits');
    const reloaded = page.waitForEvent('load', { timeout: 15000 });
    await page.evaluate(async () => (await navigator.serviceWorker.getRegistration()).waiting.postMessage({ type: 'SKIP_WAITING' }));
    await reloaded;
    assert.equal(await page.evaluate(() => window.__beforeUpdate), undefined);
    assert.match(await page.evaluate(async () => (await navigator.serviceWorker.getRegistration()).active.scriptURL), /\/sw\.js$/);
  });
});
