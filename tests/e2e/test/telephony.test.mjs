// Telephone links reaching the running host (own command line, second start)
// and the program's registration as handler of "tel" and "callto" links.
import { describe, test, before } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { Session } from '../lib/session.mjs';
import { run, waitFor } from '../lib/proc.mjs';
import { launchHost, otherPhoneChosen } from '../lib/tray.mjs';

const LINK = 'tel:+49 (30) 1234-567';
const NUMBER = '+49301234567';

/** Messages of the host's log, without date, time, level and target. */
function logMessages(host, level = 'INFO') {
  const marker = `[${level}][app_lib] `;
  return (host.logText() ?? '').split('\n').filter((l) => l.includes(marker)).map((l) => l.slice(l.indexOf(marker) + marker.length));
}

async function recordDialRequests(host) {
  await host.evaluate(`(async () => {
    window.__dials = [];
    await window.__TAVRIN__.listen('dial-request', (e) => window.__dials.push(e.payload));
  })()`);
}

function queryDefault(host, scheme) {
  return run('xdg-mime', ['query', 'default', `x-scheme-handler/${scheme}`], { env: host.env }).then((r) => r.stdout.trim());
}

describe('dial links', () => {
  const s = Session.forSuite();

  test('a link on the own command line is handed out although the page was not listening yet', s.guard(async () => {
    const host = await launchHost(s, { name: 'started-by-link', args: [LINK] });
    assert.equal(await host.call('take_pending_dial'), NUMBER);
    assert.equal(await host.call('take_pending_dial'), null, 'handed out twice');
    assert.equal(await host.call('plugin:window|is_visible'), true);
    assert.deepEqual(logMessages(host).filter((m) => m.startsWith('[tel]')), [
      `[tel] ${LINK} -> ${NUMBER}`,
      `[tel] Frontend holt wartende Nummer ab: ${NUMBER}`,
    ]);
    await host.stop();
  }));

  describe('second starts', () => {
    let host;
    before(async () => {
      host = await launchHost(s, { name: 'running' });
      await recordDialRequests(host);
    });

    test('one link: "dial-request" twice, the number handed out once, the window brought back', s.guard(async () => {
      await host.call('plugin:window|close');
      await waitFor(async () => !(await host.call('plugin:window|is_visible')), { what: 'the window to hide' });

      const second = await host.startAgain([LINK]);
      assert.equal(second.code, 0, second.stderr);
      await waitFor(async () => (await host.evaluate('window.__dials.length')) >= 2, { what: 'two dial requests' });
      // The dial-link service's event and the argument itself: the same number twice.
      assert.deepEqual(await host.evaluate('window.__dials'), [{ number: NUMBER }, { number: NUMBER }]);
      assert.equal(await host.call('take_pending_dial'), NUMBER);
      assert.equal(await host.call('take_pending_dial'), null);
      await waitFor(async () => host.call('plugin:window|is_visible'), { what: 'the window to show' });
      const taken = logMessages(host).filter((m) => m.endsWith(` -> ${NUMBER}`));
      assert.equal(taken.length, 2, taken.join('\n'));
      assert.ok(taken.includes(`[tel] ${LINK} -> ${NUMBER}`), taken.join('\n'));
    }));

    test('two links: both announced, only the second handed out, once', s.guard(async () => {
      await host.evaluate('window.__dials = []');
      const second = await host.startAgain(['tel:111', 'callto://222']);
      assert.equal(second.code, 0, second.stderr);
      await waitFor(async () => (await host.evaluate('window.__dials.length')) >= 2, { what: 'two dial requests' });
      assert.deepEqual(await host.evaluate('window.__dials'), [{ number: '111' }, { number: '222' }]);
      assert.equal(await host.call('take_pending_dial'), '222');
      assert.equal(await host.call('take_pending_dial'), null);
    }));

    test('arguments that are no dial link change nothing', s.guard(async () => {
      await host.evaluate('window.__dials = []');
      // (A lone "TEL:123" would reach the dial-link service, whose URL parser writes the scheme in lower case.)
      for (const args of [['sip:123'], ['tel:abc'], ['TEL:123', 'Callto:456']]) {
        const second = await host.startAgain(args);
        assert.equal(second.code, 0, second.stderr);
      }
      // A link after them is the barrier: anything the others caused came first.
      await host.startAgain(['tel:999']);
      await waitFor(async () => (await host.evaluate('window.__dials.length')) >= 1, { what: 'the barrier link' });
      assert.deepEqual(await host.evaluate('window.__dials'), [{ number: '999' }, { number: '999' }]);
      assert.equal(await host.call('take_pending_dial'), '999');
    }));
  });
});

describe('registration as telephony handler', () => {
  const s = Session.forSuite();

  test('after a start the desktop entry exists and the program is the default handler', s.guard(async () => {
    const host = await launchHost(s, { name: 'registered' });
    const entry = path.join(host.profile.dirs.data, 'applications', 'de.orv.tavrin.desktop');
    // xdg-mime's query also finds the only entry for a scheme before any
    // default is written, so wait for the choice itself in mimeapps.list.
    const mimeapps = path.join(host.profile.dirs.config, 'mimeapps.list');
    const readList = () => (fs.existsSync(mimeapps) ? fs.readFileSync(mimeapps, 'utf8') : '');
    await waitFor(async () => /^x-scheme-handler\/callto=/m.test(readList()) && /^x-scheme-handler\/tel=/m.test(readList()),
      { what: 'the default handlers in mimeapps.list', timeoutMs: 20000 });
    assert.equal(await queryDefault(host, 'callto'), 'de.orv.tavrin.desktop');
    assert.equal(await queryDefault(host, 'tel'), 'de.orv.tavrin.desktop');
    const text = fs.readFileSync(entry, 'utf8');
    assert.match(text, /^MimeType=x-scheme-handler\/tel;x-scheme-handler\/callto;$/m);
    assert.equal(/^Exec=(.*)$/m.exec(text)?.[1], `${host.bin} %u`);
    const list = readList();
    assert.match(list, /^x-scheme-handler\/tel=de\.orv\.tavrin\.desktop$/m);
    assert.match(list, /^x-scheme-handler\/callto=de\.orv\.tavrin\.desktop$/m);
    assert.deepEqual(logMessages(host, 'WARN').filter((m) => m.startsWith('[tel]')), []);
    await host.stop();
  }));

  test('a handler the user chose stays until the page asks to take over', s.guard(async () => {
    const host = await launchHost(s, {
      name: 'user-choice',
      prepare: otherPhoneChosen,
    });
    // Wait for the start's own choice to be written, not only for the query
    // to name the program (it does so by the declared types before): a
    // second xdg-mime run while the first still writes mimeapps.list loses
    // to it.
    const mimeapps = path.join(host.profile.dirs.config, 'mimeapps.list');
    await waitFor(() => fs.existsSync(mimeapps) && /^x-scheme-handler\/callto=de\.orv\.tavrin\.desktop$/m.test(fs.readFileSync(mimeapps, 'utf8')),
      { what: 'callto taken in mimeapps.list', timeoutMs: 20000 });
    assert.equal(await queryDefault(host, 'callto'), 'de.orv.tavrin.desktop');
    assert.equal(await queryDefault(host, 'tel'), 'other-phone.desktop');
    assert.equal(await host.call('open_telephony_settings'), null);
    await waitFor(async () => (await queryDefault(host, 'tel')) === 'de.orv.tavrin.desktop', { what: 'tel taken over' });
    await host.stop();
  }));

  test('when nothing can be registered the host logs both warnings and runs on', s.guard(async () => {
    const host = await launchHost(s, {
      name: 'unregistrable',
      prepare: ({ dirs, env }) => {
        // No folder for the desktop entry, and an xdg-mime that fails.
        fs.mkdirSync(dirs.data, { recursive: true });
        fs.writeFileSync(path.join(dirs.data, 'applications'), 'a file where the folder belongs');
        const bin = path.join(dirs.home, 'bin');
        fs.mkdirSync(bin, { recursive: true });
        fs.writeFileSync(path.join(bin, 'xdg-mime'), '#!/bin/sh\necho "xdg-mime: kaputt" >&2\nexit 4\n', { mode: 0o755 });
        env.PATH = `${bin}:${env.PATH}`;
      },
    });
    await waitFor(() => logMessages(host, 'WARN').filter((m) => m.startsWith('[tel]')).length >= 2,
      { what: 'the two registration warnings', timeoutMs: 20000 });
    const warnings = logMessages(host, 'WARN').filter((m) => m.startsWith('[tel]'));
    assert.match(warnings[0], /^\[tel\] Protokoll-Registrierung fehlgeschlagen: .*applications/);
    assert.match(warnings[1], /^\[tel\] Telefonie-App-Registrierung fehlgeschlagen: .*endete mit 4: xdg-mime: kaputt$/);
    assert.equal(await host.call('plugin:app|version'), '0.1.5');
    assert.equal(await host.call('open_telephony_settings'), null);
  }));
});
