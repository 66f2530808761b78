// The host as one long-lived process: a second start hands over to it, a
// silent start shows no window, and closing the window only hides it.
import { describe, test, before } from 'node:test';
import assert from 'node:assert/strict';
import { Session } from '../lib/session.mjs';
import { run, waitFor } from '../lib/proc.mjs';
import { parseLogLine } from '../lib/log.mjs';

const AUTOSTART_LINE = /^\[\d{4}-\d{2}-\d{2}\]\[\d{2}:\d{2}:\d{2}\]\[INFO\]\[app_lib\] \[autostart\] still gestartet — nur Infobereich$/m;

async function windowState(host) {
  const [visible, focused, minimized] = await Promise.all([
    host.call('plugin:window|is_visible'),
    host.call('plugin:window|is_focused'),
    host.call('plugin:window|is_minimized'),
  ]);
  return { visible, focused, minimized };
}

function waitForWindow(host, wanted, what, timeoutMs = 8000) {
  let last;
  return waitFor(async () => {
    last = await windowState(host);
    return Object.entries(wanted).every(([k, v]) => last[k] === v);
  }, { timeoutMs, what: () => `${what} (wanted ${JSON.stringify(wanted)}, last ${JSON.stringify(last)})` });
}

async function showWindow(host) {
  await host.call('plugin:window|show');
  await host.call('plugin:window|set_focus');
  await waitForWindow(host, { visible: true, minimized: false }, 'the window to be shown');
}

describe('single instance', () => {
  const s = Session.forSuite();

  // Each case gets a fresh first instance, so one case's leftovers cannot decide another's.
  const ways = [
    ['closed (hidden)', 'plugin:window|close', { visible: false }],
    ['minimised', 'plugin:window|minimize', { minimized: true }],
  ];
  for (const [label, cmd, awayState] of ways) {
    test(`a second start exits at once with 0 and brings the ${label} window back`, s.guard(async () => {
      const host = await s.launchHost({ name: `first-${label}` });
      await waitForWindow(host, { visible: true, focused: true, minimized: false }, 'the window to show at start');
      const pageId = await host.evaluate('window.__pageId');
      await host.call(cmd);
      await waitForWindow(host, awayState, `the window to be ${label}`);

      const second = await host.startAgain([]);
      assert.equal(second.timedOut, false, `second start did not exit; stdout:\n${second.stdout}\nstderr:\n${second.stderr}`);
      assert.equal(second.code, 0, `second start exit code; stderr:\n${second.stderr}`);
      assert.ok(second.ms < 3000, `second start took ${second.ms.toFixed(0)} ms`);

      try {
        await waitForWindow(host, { visible: true, focused: true, minimized: false }, 'the first instance to show and focus its window');
      } catch (e) {
        // What the X server and the page think, to tell a window that lacks the
        // focus from a host that misreports it.
        const xFocus = (await run('xdotool', ['getwindowfocus'], { env: host.env })).stdout.trim();
        e.message += `; X input focus: ${xFocus}, host windows: ${await host.visibleWindows()}, `
          + `document.hasFocus(): ${await host.evaluate('document.hasFocus()')}`;
        throw e;
      }
      assert.ok(host.running, 'first instance exited');
      assert.equal(await host.evaluate('window.__pageId'), pageId, 'the first instance reloaded its page instead of just showing it');
      assert.equal((await host.visibleWindows()).length, 1, 'the X server should show exactly one window of the host');
      await host.stop();
    }));
  }
});

describe('close requests', () => {
  const s = Session.forSuite();
  let host;
  before(async () => {
    host = await s.launchHost({ name: 'close' });
  });

  const closeRequests = [
    ['the page asks (plugin:window|close)', async () => {
      assert.equal(await host.call('plugin:window|close'), null);
    }],
    ['the window manager asks (Alt+F4 in openbox)', async () => {
      const [win] = await host.visibleWindows();
      assert.ok(win, 'no visible X window of the host');
      const act = await run('xdotool', ['windowactivate', '--sync', win], { env: host.env });
      assert.equal(act.code, 0, `xdotool windowactivate: ${act.stderr}`);
      // A real key press through XTEST: openbox's own Alt+F4 binding sends WM_DELETE_WINDOW.
      const key = await run('xdotool', ['key', 'alt+F4'], { env: host.env });
      assert.equal(key.code, 0, `xdotool key: ${key.stderr}`);
    }],
  ];
  for (const [label, request] of closeRequests) {
    test(`a close request only hides the window when ${label}`, s.guard(async () => {
      await showWindow(host);
      await request();
      await waitForWindow(host, { visible: false }, 'the window to be hidden');
      assert.deepEqual(await host.visibleWindows(), [], 'the X server still shows a window of the host');
      assert.equal(await host.call('plugin:app|version'), '0.1.5', 'the page stopped answering');
      assert.ok(host.running, `the process ended: ${JSON.stringify(host.exited)}`);
    }));
  }
});

describe('silent start', () => {
  const s = Session.forSuite();

  const startedAt = new Date();
  let silent;

  test('--minimized starts without a window and says so on stdout and in the log file', s.guard(async () => {
    silent = await s.launchHost({ name: 'minimized', args: ['--minimized'] });
    await silent.waitForStdout(AUTOSTART_LINE, { timeoutMs: 10000 });
    await waitFor(() => AUTOSTART_LINE.test(silent.logText() ?? ''), { timeoutMs: 10000, what: 'the autostart line in the log file' });
    assert.equal(await silent.call('plugin:window|is_visible'), false);
    assert.deepEqual(await silent.visibleWindows(), [], 'the X server shows a window of the host');
  }));

  test('every log line has the form [YYYY-MM-DD][HH:MM:SS][LEVEL][target] message, in local time', s.guard(async () => {
    assert.ok(silent, 'needs the silent start above');
    const text = silent.logText() ?? '';
    const lines = text.split('\n');
    assert.equal(lines.pop(), '', 'the log file should end with a newline');
    assert.ok(lines.length > 0, 'the log file is empty');
    const finishedAt = new Date();
    for (const line of lines) {
      const parsed = parseLogLine(line);
      assert.ok(parsed, `log line has the wrong form: ${JSON.stringify(line)}`);
      // Seconds resolution, and a minute of slack either side.
      assert.ok(parsed.when >= startedAt - 60000 && parsed.when <= finishedAt.getTime() + 60000,
        `log time ${parsed.when.toString()} is not the local time of this run: ${line}`);
    }
    // Standard output carries the same records (the engine adds its own lines to it, which do not count).
    const stdoutLines = new Set(silent.stdout.split('\n'));
    for (const line of lines) assert.ok(stdoutLines.has(line), `file line missing from stdout: ${line}`);
  }));

  for (const arg of ['--minimized=yes', 'x--minimized']) {
    test(`${arg} is not the silent switch: the window shows`, s.guard(async () => {
      const host = await s.launchHost({ name: `not-minimized${arg}`, args: [arg] });
      await waitForWindow(host, { visible: true }, 'the window to show');
      assert.doesNotMatch(host.stdout, /\[autostart\] still gestartet/);
      await host.stop();
    }));
  }
});
