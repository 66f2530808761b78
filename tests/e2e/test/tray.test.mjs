// The notification-area icon in a real tray host (trayer under Xvfb): the
// presence dot and tooltip, clicks, the menu; a host without any tray; and
// autostart, which the page sets through the same host.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { setTimeout as delay } from 'node:timers/promises';
import { Session } from '../lib/session.mjs';
import { run, waitFor } from '../lib/proc.mjs';
import {
  GREY, RED, captureWindow, countColour, displayEnv, hostWindows, launchHost, pixelAt, readTrayDump, startTrayHost,
  otherPhoneChosen, trayIcon,
} from '../lib/tray.mjs';

const DOT = [24, 24]; // inside the dot of the 32 × 32 image, fully covered

function waitForDump(host, pred, what) {
  let last;
  return waitFor(() => {
    last = readTrayDump(host);
    return last && pred(last) ? last : null;
  }, { timeoutMs: 10000, what: () => `${what} (last tooltip ${JSON.stringify(last?.tooltip)})` });
}

async function isVisible(host) {
  return host.call('plugin:window|is_visible');
}

function waitForWindow(host, visible, what) {
  return waitFor(async () => (await isVisible(host)) === visible, { timeoutMs: 10000, what });
}

async function hideWindow(host) {
  await host.call('plugin:window|close');
  await waitForWindow(host, false, 'the window to hide');
}

// Successive clicks on one spot within the double-click interval would reach
// the icon as a double click, which opens no menu: alternate between two
// spots farther apart than the double-click distance.
let spot = 0;
function nextSpot(icon) {
  spot = 1 - spot;
  return spot ? [icon.x + 5, icon.y + 8] : [icon.x + icon.width - 5, icon.y + icon.height - 8];
}

/** Right-clicks the icon and waits for the menu, a pop-up window of the host, to show. */
async function openMenu(host, icon) {
  // Taller than a tooltip, the other pop-up the icon may show.
  const menu = async () => (await hostWindows(host)).find((w) => w.popup && w.width > 64 && w.height > 40);
  // A menu closed a moment ago may still be on its way out.
  await waitFor(async () => !(await menu()), { what: 'the previous menu to close' });
  // On a loaded machine a click that lands while the window manager is still
  // busy with the host's window (minimising it, say) can be lost before it
  // reaches the icon; a user would click again, and so does the test, on the
  // other spot so that the two clicks cannot form a double click.
  for (let attempt = 1; ; attempt++) {
    // No --sync: it waits for a motion that never comes when the pointer is already there.
    const [x, y] = nextSpot(icon);
    const click = await run('xdotool', ['mousemove', String(x), String(y), 'click', '3'], { env: host.env });
    assert.equal(click.code, 0, click.stderr);
    try {
      return await waitFor(menu, { timeoutMs: attempt < 3 ? 4000 : 10000, what: 'the context menu to open' });
    } catch (e) {
      if (attempt === 3) throw e;
      process.stderr.write(`tray: no menu after right click ${attempt}, clicking again\n`);
    }
  }
}

async function chooseMenuItem(host, icon, keys) {
  await openMenu(host, icon);
  const r = await run('xdotool', ['key', '--delay', '80', ...keys, 'Return'], { env: host.env });
  assert.equal(r.code, 0, r.stderr);
}

describe('tray icon in a notification area', () => {
  const s = new Session();
  let trayHost;
  let host;
  let icon;
  before(async () => {
    await s.start();
    trayHost = await startTrayHost(s);
    host = await launchHost(s, {
      name: 'tray',
      // A telephony program the user chose for "tel" before: the menu item takes it over.
      prepare: otherPhoneChosen,
    });
    icon = await trayIcon(host);
  });
  after(async () => {
    await s.stop();
    await trayHost?.stop();
  });

  test('starts with the grey dot, the plain tooltip and the three menu items', s.guard(async () => {
    const dump = await waitForDump(host, (d) => d.visible, 'the icon to be shown');
    assert.equal(dump.id, 'main-tray');
    assert.equal(dump.tooltip, 'Orvo Tavrin');
    assert.equal(dump.trayAvailable, true);
    assert.deepEqual(dump.menu, [
      { id: 'open', text: 'Tavrin öffnen', enabled: true },
      { id: 'telapp', text: 'Als Telefon-App festlegen\u2026', enabled: true },
      { id: 'quit', text: 'Beenden', enabled: true },
    ]);
    assert.deepEqual(pixelAt(dump, ...DOT), [...GREY, 255]);
    const shown = await waitFor(async () => {
      const image = await captureWindow(displayEnv(s), icon);
      return countColour(image, GREY) > 0 ? image : null;
    }, { timeoutMs: 10000, what: 'the grey dot on screen' });
    assert.equal(countColour(shown, RED), 0);
  }));

  test('set_presence "in_call" paints the red dot and sets the tooltip', s.guard(async () => {
    assert.equal(await host.call('set_presence', { state: 'in_call' }), null);
    const dump = await waitForDump(host, (d) => d.tooltip === 'Orvo Tavrin \u2014 in_call', 'the in_call tooltip');
    assert.deepEqual(pixelAt(dump, ...DOT), [...RED, 255]);
    // What the tray host shows, not only what the host holds.
    const shown = await waitFor(async () => {
      const image = await captureWindow(displayEnv(s), icon);
      return countColour(image, RED) > 0 ? image : null;
    }, { timeoutMs: 10000, what: 'the red dot on screen' });
    assert.equal(countColour(shown, GREY), 0, 'the grey dot is still on screen');
  }));

  test('set_presence without a state changes nothing; "" and "Available" are grey', s.guard(async () => {
    const r = await host.invoke('set_presence', {});
    assert.equal(r.ok, false);
    assert.equal(readTrayDump(host).tooltip, 'Orvo Tavrin \u2014 in_call');
    for (const state of ['', 'Available']) {
      assert.equal(await host.call('set_presence', { state }), null);
      const dump = await waitForDump(host, (d) => d.tooltip === `Orvo Tavrin \u2014 ${state}`, `the "${state}" tooltip`);
      assert.deepEqual(pixelAt(dump, ...DOT), [...GREY, 255], state);
    }
  }));

  test('a left click shows the hidden window when the button is released', s.guard(async () => {
    await hideWindow(host);
    const env = host.env;
    assert.equal((await run('xdotool', ['mousemove', String(icon.x + 10), String(icon.y + 12)], { env })).code, 0);
    assert.equal((await run('xdotool', ['mousedown', '1'], { env })).code, 0);
    // Nothing to wait for when nothing should happen: give a press that
    // wrongly showed the window ample time to do so.
    await delay(700);
    assert.equal(await isVisible(host), false, 'the window showed on the press');
    assert.equal((await run('xdotool', ['mouseup', '1'], { env })).code, 0);
    await waitForWindow(host, true, 'the window to show on release');
  }));

  test('a right click opens the menu and does not show the window', s.guard(async () => {
    await hideWindow(host);
    const menu = await openMenu(host, icon);
    assert.ok(menu.width > 64, JSON.stringify(menu));
    // Nothing to wait for when nothing should happen: time for a click that
    // wrongly showed the window to do so.
    await delay(500);
    assert.equal(await isVisible(host), false);
    await run('xdotool', ['key', 'Escape'], { env: host.env });
  }));

  test('"Als Telefon-App festlegen…" makes the program the default telephony handler', s.guard(async () => {
    const query = async (scheme) => (await run('xdg-mime', ['query', 'default', `x-scheme-handler/${scheme}`],
      { env: host.env })).stdout.trim();
    // The start took "callto", which nobody had, and left the user's choice for "tel" alone.
    await waitFor(async () => (await query('callto')) === 'de.orv.tavrin.desktop', { what: 'the registration at start' });
    assert.equal(await query('tel'), 'other-phone.desktop');
    await chooseMenuItem(host, icon, ['Down', 'Down']);
    await waitFor(async () => (await query('tel')) === 'de.orv.tavrin.desktop',
      { timeoutMs: 10000, what: 'the default handler to change' });
  }));

  test('"Tavrin öffnen" brings a minimised window back and focuses it', s.guard(async () => {
    await host.call('plugin:window|show');
    await host.call('plugin:window|minimize');
    await waitFor(async () => host.call('plugin:window|is_minimized'), { what: 'the window to minimise' });
    await chooseMenuItem(host, icon, ['Down']);
    await waitFor(async () => (await isVisible(host)) && !(await host.call('plugin:window|is_minimized'))
      && (await host.call('plugin:window|is_focused')), { timeoutMs: 10000, what: 'the window back and focused' });
  }));

  test('"Beenden" ends the process with code 0 although the window is open', s.guard(async () => {
    assert.equal(await isVisible(host), true);
    await chooseMenuItem(host, icon, ['Up']);
    const exited = await Promise.race([host.exitPromise, delay(15000).then(() => null)]);
    assert.deepEqual(exited, { code: 0, signal: null });
  }));
});

describe('without a notification area', () => {
  const s = Session.forSuite();

  test('the host still starts, says so in the log and answers set_presence', s.guard(async () => {
    const host = await launchHost(s, { name: 'no-tray' });
    await waitFor(() => /\[WARN\]\[app_lib\] \[tray\] Kein Infobereich gefunden/.test(host.logText() ?? ''),
      { what: 'the log line about the missing notification area' });
    assert.equal(await host.call('set_presence', { state: 'busy' }), null);
    const dump = await waitForDump(host, (d) => d.tooltip === 'Orvo Tavrin \u2014 busy', 'the busy tooltip');
    assert.equal(dump.trayAvailable, false);
  }));
});

describe('autostart', () => {
  const s = Session.forSuite();
  let host;
  before(async () => {
    host = await launchHost(s, { name: 'autostart' });
  });

  test('autostart_set writes the autostart entry and autostart_get reads it back', s.guard(async () => {
    const entry = path.join(host.profile.dirs.config, 'autostart', 'de.orv.tavrin.desktop');
    const exec = () => /^Exec=(.*)$/m.exec(fs.readFileSync(entry, 'utf8'))?.[1];
    assert.deepEqual(await host.call('autostart_get'), { enabled: false, minimized: false });

    assert.equal(await host.call('autostart_set', { enabled: true, minimized: true }), null);
    assert.equal(exec(), `${host.bin} --minimized`);
    assert.deepEqual(await host.call('autostart_get'), { enabled: true, minimized: true });

    assert.equal(await host.call('autostart_set', { enabled: true, minimized: false }), null);
    assert.equal(exec(), host.bin);
    assert.deepEqual(await host.call('autostart_get'), { enabled: true, minimized: false });

    assert.equal(await host.call('autostart_set', { enabled: false, minimized: false }), null);
    assert.equal(fs.existsSync(entry), false);
    assert.deepEqual(await host.call('autostart_get'), { enabled: false, minimized: false });
    assert.equal(await host.call('autostart_set', { enabled: false, minimized: false }), null, 'a second disable');

    const lines = (host.logText() ?? '').split('\n').filter((l) => l.includes('[autostart] enabled='))
      .map((l) => l.slice(l.indexOf('[INFO][app_lib] ') + 16));
    assert.deepEqual(lines, [
      '[autostart] enabled=true minimized=true',
      '[autostart] enabled=true minimized=false',
      '[autostart] enabled=false minimized=false',
      '[autostart] enabled=false minimized=false',
    ]);
  }));
});
