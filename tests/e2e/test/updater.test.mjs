// The update flow, the restart and external links, driven from the page of a
// real host. The host's built-in key is not this run's key (a release key, or
// none in a development build), so every payload must be refused here; the
// verified install itself is covered below the shell, where the key is a
// parameter (updater/tests).
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { Session } from '../lib/session.mjs';
import { hostBinary, VERSION } from '../lib/host.mjs';
import { stopForeignGroup, waitFor } from '../lib/proc.mjs';
import {
  makeSigner, startUpdateService, makeUpdateTree, launchHostFrom, pidsRunning, connectPage,
} from '../lib/updater-world.mjs';

const PLATFORM = 'linux-x86_64';

function feedFor(service, signer, version, payload) {
  return {
    version,
    notes: 'Neue Rückrufliste',
    pub_date: '2026-10-01T08:00:00Z',
    platforms: {
      [PLATFORM]: { url: service.setFile(`update-${version}.tar.gz`, payload), signature: signer.sign(payload) },
    },
  };
}

// Listens to the channel, then calls `cmd` with {rid, onEvent}, as the page's
// update banner does; returns the outcome and what arrived on the channel.
function withChannel(host, cmd, rid, channel) {
  return host.evaluate(`(async () => {
    const events = [];
    const unlisten = await window.__TAVRIN__.listen('channel://${channel}', (e) => events.push(e.payload));
    let outcome;
    try {
      outcome = { ok: true, value: await window.__TAVRIN__.invoke(${JSON.stringify(cmd)}, { rid: ${rid}, onEvent: ${channel} }) };
    } catch (e) {
      outcome = { ok: false, error: e };
    }
    // Events and replies travel in order: one more round trip lets the last events land.
    await window.__TAVRIN__.invoke('plugin:app|version');
    unlisten();
    return { ...outcome, events };
  })()`, { timeoutMs: 60000 });
}

describe('updater', () => {
  const s = new Session();
  const signer = makeSigner();
  let service;
  let tree;
  let host;

  before(async () => {
    await s.start();
    service = await startUpdateService();
    tree = makeUpdateTree(hostBinary(), VERSION);
    host = await launchHostFrom(s, { bin: tree.programOf(VERSION), serviceOrigin: service.origin, name: 'updater' });
  });
  after(async () => {
    await s.stop();
    await service?.stop();
    tree?.remove();
  });

  test('check answers null without a newer version, else a descriptor', s.guard(async () => {
    const payload = crypto.randomBytes(1000);
    for (const version of ['0.1.5', '0.1.4', '0.1.5-rc.1']) {
      service.setFeed(feedFor(service, signer, version, payload));
      assert.deepEqual(await host.invoke('plugin:updater|check', {}), { ok: true, value: null }, version);
    }
    const feed = feedFor(service, signer, '0.2.0', payload);
    service.setFeed(feed);
    const d = await host.call('plugin:updater|check', {});
    assert.equal(typeof d.rid, 'number');
    assert.deepEqual({ ...d, rid: 0 }, {
      rid: 0, currentVersion: '0.1.5', version: '0.2.0', date: '2026-10-01T08:00:00Z',
      body: 'Neue Rückrufliste', rawJson: feed,
    });
    assert.equal(service.requests.filter((r) => r.path.startsWith('/files/')).length, 0, 'a check downloads nothing');
  }));

  test('feed faults reach the page as clear errors', s.guard(async () => {
    const good = feedFor(service, signer, '0.2.0', crypto.randomBytes(10));
    const entry = good.platforms[PLATFORM];
    const cases = [
      [{ ...good, platforms: { 'windows-x86_64': entry } }, `Update-Feed: keine Angaben für die Plattform ${PLATFORM}`],
      [{ ...good, platforms: { [PLATFORM]: { url: entry.url } } }, `Update-Feed: "signature" fehlt für die Plattform ${PLATFORM}`],
      [{ ...good, platforms: { [PLATFORM]: { signature: entry.signature } } }, `Update-Feed: "url" fehlt für die Plattform ${PLATFORM}`],
      ['<html>Wartung</html>', 'Update-Feed ist kein gültiges JSON'],
    ];
    for (const [body, error] of cases) {
      service.setFeed(body);
      assert.deepEqual(await host.invoke('plugin:updater|check', {}), { ok: false, errorType: 'string', error });
    }
    service.setFeed('', 503);
    assert.deepEqual(await host.invoke('plugin:updater|check', {}),
      { ok: false, errorType: 'string', error: 'Update-Feed nicht erreichbar: HTTP 503' });
  }));

  test('download reports progress on the page channel; a payload the host cannot verify is not installed', s.guard(async () => {
    const payload = crypto.randomBytes(700 * 1024);
    service.setFeed(feedFor(service, signer, '0.2.0', payload));
    const before = tree.listing();

    for (const [cmd, channel] of [['plugin:updater|download', 41], ['plugin:updater|download_and_install', 42]]) {
      const { rid } = await host.call('plugin:updater|check', {});
      const r = await withChannel(host, cmd, rid, channel);
      assert.equal(r.ok, false, `${cmd} must not succeed with a foreign key: ${JSON.stringify(r.value)}`);
      // A development build has no key, a release build its own: refused either way, and said so.
      assert.match(r.error, /Schlüssel/, cmd);
      if (r.error.includes('fremden')) {
        assert.deepEqual(r.events[0], { event: 'Started', data: { contentLength: payload.length } });
        assert.deepEqual(r.events.at(-1), { event: 'Finished' });
        const progress = r.events.slice(1, -1);
        assert.ok(progress.length >= 1 && progress.every((e) => e.event === 'Progress'), JSON.stringify(r.events));
        assert.equal(progress.reduce((n, e) => n + e.data.chunkLength, 0), payload.length);
      } else {
        assert.match(r.error, /^Kein öffentlicher Update-Schlüssel eingebaut/);
        assert.deepEqual(r.events, [], 'without a key nothing is downloaded');
      }
      assert.equal((await host.invoke('plugin:updater|install', { rid })).error,
        'Update ist noch nicht geladen: zuerst herunterladen', 'refused bytes are not kept');
    }
    assert.deepEqual(tree.listing(), before, 'the installed tree must stay as it was');
    assert.equal(tree.current(), `versions/${VERSION}`);
  }));

  test('a closed descriptor is gone', s.guard(async () => {
    service.setFeed(feedFor(service, signer, '0.2.0', crypto.randomBytes(10)));
    const { rid } = await host.call('plugin:updater|check', {});
    assert.equal(await host.call('plugin:resources|close', { rid }), null);
    const r = await host.invoke('plugin:updater|download', { rid, onEvent: 43 });
    assert.equal(r.ok, false);
    assert.match(r.error, /^Unbekanntes Update/);
  }));
});

describe('external links', () => {
  const s = new Session();
  let service;
  let host;
  let fakeBin;
  let record;

  const opened = () => {
    try {
      return fs.readFileSync(record, 'utf8').split('\0\n').filter(Boolean).map((line) => line.split('\0'));
    } catch {
      return [];
    }
  };

  // A real click through the window, as a user makes it.
  async function click(selector) {
    const box = await host.evaluate(`(() => {
      const r = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect();
      return { x: r.x + r.width / 2, y: r.y + r.height / 2 };
    })()`);
    for (const type of ['mousePressed', 'mouseReleased']) {
      await host.cdp.send('Input.dispatchMouseEvent', { type, x: box.x, y: box.y, button: 'left', clickCount: 1 });
    }
  }

  before(async () => {
    await s.start();
    service = await startUpdateService();
    // xdg-open stand-in: writes each call's arguments, NUL-separated.
    fakeBin = fs.mkdtempSync(path.join(os.tmpdir(), 'tavrin-fake-open-'));
    record = path.join(fakeBin, 'opened');
    fs.writeFileSync(path.join(fakeBin, 'xdg-open'),
      `#!/bin/sh\nfor a in "$@"; do printf '%s\\0' "$a"; done >> '${record}'\nprintf '\\n' >> '${record}'\n`, { mode: 0o755 });
    host = await launchHostFrom(s, {
      bin: hostBinary(), serviceOrigin: service.origin, name: 'links',
      env: { PATH: `${fakeBin}:${process.env.PATH}` },
    });
  });
  after(async () => {
    await s.stop();
    await service?.stop();
    fs.rmSync(fakeBin, { recursive: true, force: true });
  });

  test('web, mail and telephone links go to xdg-open as one argument; nothing else does', s.guard(async () => {
    const tricky = 'https://orvo.test/hilfe?q=a' + "'" + 'b;$(touch${IFS}/tmp/x)`id`&x="\\';
    const allowed = [tricky, 'mailto:support@orvo.test', 'tel:+4930123456'];
    for (const link of allowed) assert.equal(await host.call('plugin:shell|open', { path: link }), null, link);
    const refused = ['file:///etc/passwd', '/usr/bin/xterm', 'javascript:alert(1)', 'ftp://orvo.test/x', 'https://a b'];
    for (const link of refused) {
      const r = await host.invoke('plugin:shell|open', { path: link });
      assert.equal(r.ok, false, link);
      assert.equal(r.errorType, 'string');
    }
    assert.equal((await host.invoke('plugin:shell|open', {})).ok, false, 'path is required');
    await waitFor(() => opened().length === allowed.length, { what: 'xdg-open to have run three times' });
    assert.deepEqual(opened(), allowed.map((l) => [l]));
  }));

  test('a click on a link that opens a new window goes to the same command', s.guard(async () => {
    fs.rmSync(record, { force: true });
    const pageId = await host.evaluate('window.__pageId');
    await host.evaluate(`(() => {
      const add = (id, href, target) => {
        const a = document.createElement('a');
        a.id = id; a.href = href; a.textContent = id;
        if (target) a.target = target;
        a.style.cssText = 'display:block;padding:12px;font-size:20px';
        document.body.appendChild(a);
      };
      add('web', 'https://orvo.test/impressum', '_blank');
      add('mail', 'mailto:info@orvo.test', '_BLANK');
      add('ftp', 'ftp://orvo.test/file', '_blank');
      const b = document.createElement('button');
      b.id = 'popup'; b.textContent = 'popup'; b.style.cssText = 'display:block;padding:12px';
      b.onclick = () => window.open('https://orvo.test/fenster');
      document.body.appendChild(b);
      return true;
    })()`);
    await click('#web');
    await click('#mail');
    await click('#ftp');
    await click('#popup');
    await waitFor(() => opened().length >= 3, { what: 'three links to be opened' });
    // The link that is not web, mail or telephone stays unopened: nothing to
    // wait for, so time for it to be opened had it been let through.
    await new Promise((r) => setTimeout(r, 300));
    assert.deepEqual(opened(), [['https://orvo.test/impressum'], ['mailto:info@orvo.test'], ['https://orvo.test/fenster']]);
    assert.equal(await host.evaluate('window.__pageId'), pageId, 'the page must stay where it was');
  }));
});

describe('restart', () => {
  const s = new Session();
  let service;
  let tree;
  let host;
  let restartedGroup;

  before(async () => {
    await s.start();
    service = await startUpdateService();
    tree = makeUpdateTree(hostBinary(), VERSION);
  });
  after(async () => {
    if (restartedGroup) await stopForeignGroup(restartedGroup);
    await s.stop();
    await service?.stop();
    tree?.remove();
  });

  test('restart ends this process and starts the version that current names', s.guard(async () => {
    // A silent start with a telephone link: neither is repeated by the restart.
    host = await launchHostFrom(s, {
      bin: tree.programOf(VERSION), serviceOrigin: service.origin, name: 'before-restart',
      args: ['--minimized', 'tel:+4930999'],
    });
    // What an install leaves behind: the new version beside the old, current switched.
    tree.addVersion('0.2.0');
    tree.switchTo('0.2.0');

    assert.equal(await host.call('plugin:process|restart'), null);
    const exited = await Promise.race([host.exitPromise, new Promise((r) => setTimeout(r, 15000, null))]);
    assert.deepEqual(exited, { code: 0, signal: null }, 'the old process must end by itself with 0');

    const newProgram = tree.programOf('0.2.0');
    const [pid] = await waitFor(() => {
      const pids = pidsRunning(newProgram);
      return pids.length ? pids : null;
    }, { timeoutMs: 15000, what: `a process running ${newProgram}` });
    restartedGroup = pid;
    assert.deepEqual(pidsRunning(tree.programOf(VERSION)), [], 'the old version must not run any more');
    const cmdline = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0').filter(Boolean);
    assert.deepEqual(cmdline, [path.join(tree.root, 'current', 'Orvo-Tavrin')]);

    // It is the instance now: its page loads, its window shows, and a second
    // start hands over to it instead of running.
    const page = await connectPage(host.devtoolsPort, service.origin);
    try {
      await waitFor(async () => (await page.call('plugin:window|is_visible')) === true, { what: 'the restarted window to show' });
    } finally {
      page.close();
    }
    const second = await host.startAgain([]);
    assert.equal(second.timedOut, false, 'a second start after the restart must not keep running');
    assert.equal(second.code, 0);
    assert.deepEqual(pidsRunning(newProgram), [pid]);
  }));
});
