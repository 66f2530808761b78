// A private X display (Xvfb) with a window manager (openbox): focus, minimising,
// close requests, always-on-top and taskbar hints behave as on a desktop only
// when a window manager runs.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { spawnGroup, stopGroup, run, waitFor } from './proc.mjs';

function readDisplayNumber(child, stderr) {
  return new Promise((resolve, reject) => {
    let text = '';
    const fail = (why) => reject(new Error(`Xvfb did not start: ${why}\n${stderr()}`));
    const timer = setTimeout(() => fail('not ready within 15 s'), 15000);
    child.stdio[3].on('data', (d) => {
      text += d;
      if (text.includes('\n')) {
        clearTimeout(timer);
        resolve(Number.parseInt(text, 10));
      }
    });
    child.once('exit', (code, signal) => { clearTimeout(timer); fail(`exited (${code ?? signal})`); });
    child.once('error', (e) => { clearTimeout(timer); fail(e.message); });
  });
}

// Other suites on the same machine start X servers too, usually at :0, :1, ...;
// a random number far from those keeps the two from meeting.
function candidateDisplay() {
  for (;;) {
    const n = 100 + Math.floor(Math.random() * 4000);
    if (!fs.existsSync(`/tmp/.X${n}-lock`) && !fs.existsSync(`/tmp/.X11-unix/X${n}`)) return n;
  }
}

async function startXvfb(size) {
  let lastError;
  for (let attempt = 0; attempt < 5; attempt++) {
    const n = candidateDisplay();
    const xvfb = spawnGroup('Xvfb', [`:${n}`, '-displayfd', '3', '-nolisten', 'tcp', '-screen', '0', size, '-nocursor'], {
      stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
    });
    let stderr = '';
    xvfb.stderr.on('data', (d) => { stderr += d; });
    try {
      const number = await readDisplayNumber(xvfb, () => stderr);
      return { xvfb, display: `:${number}`, stderr: () => stderr };
    } catch (e) {
      lastError = e;
      await stopGroup(xvfb);
    }
  }
  throw lastError;
}

async function startOpenbox(env, xvfb) {
  const openbox = spawnGroup('openbox', ['--sm-disable'], { env, stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  openbox.stdout.on('data', (d) => { output += d; });
  openbox.stderr.on('data', (d) => { output += d; });
  // openbox sometimes gives up at once ("Failed to open the display") on a
  // display that other clients reach: that ends this try now, not at the
  // time-out, so the next try follows straight away.
  let onClose;
  const gone = new Promise((resolve, reject) => {
    onClose = (code, signal) => reject(new Error(`openbox exited (${code ?? signal}): ${output}`
      + ` [Xvfb ${xvfb.xvfb.exitCode === null ? 'running' : `exited ${xvfb.xvfb.exitCode}`}: ${xvfb.stderr()}]`));
    openbox.once('close', onClose);
  });
  gone.catch(() => {});
  try {
    // openbox announces itself on the root window once it manages windows.
    await Promise.race([gone, waitFor(async () => {
      const r = await run('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], { env });
      return r.code === 0 && /window id/.test(r.stdout);
    }, { timeoutMs: 15000, what: () => `openbox to manage display ${env.DISPLAY} (output: ${output})` })]);
    return openbox;
  } catch (e) {
    await stopGroup(openbox);
    throw e;
  } finally {
    openbox.off('close', onClose);
  }
}

/**
 * Starts Xvfb and, unless `wm` is false, openbox; returns { display, env, stop() }.
 * A display whose window manager does not come up after three tries is
 * dropped and a fresh one started (seen in full runs after many displays had
 * come and gone: openbox never answered on the new one).
 */
export async function startDisplay(options = {}) {
  try {
    return await startDisplayOnce(options);
  } catch (e) {
    console.warn(`display: ${e.message.split('\n')[0]}; starting another`);
    return startDisplayOnce(options);
  }
}

async function startDisplayOnce({ wm = true, size = '1920x1080x24' }) {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'tavrin-x-'));
  const x = await startXvfb(size);
  const env = {
    ...process.env,
    DISPLAY: x.display,
    HOME: home,
    XDG_CONFIG_HOME: path.join(home, 'config'),
    XDG_CACHE_HOME: path.join(home, 'cache'),
    XDG_DATA_HOME: path.join(home, 'data'),
  };
  let openbox;
  try {
    // Ready means a client can connect: -displayfd alone has been seen to come
    // a moment early here.
    await waitFor(async () => (await run('xprop', ['-root', '-len', '0', '_NET_SUPPORTED'], { env })).code === 0, {
      timeoutMs: 15000, intervalMs: 20, what: `a client connection to Xvfb ${x.display}`,
    });
    if (wm) {
      for (let attempt = 1; ; attempt++) {
        try {
          openbox = await startOpenbox(env, x);
          break;
        } catch (e) {
          if (attempt === 3) throw e;
        }
      }
    }
  } catch (e) {
    await stopGroup(x.xvfb);
    fs.rmSync(home, { recursive: true, force: true });
    throw e;
  }
  return {
    display: x.display,
    env,
    async stop() {
      if (openbox) await stopGroup(openbox);
      await stopGroup(x.xvfb);
      fs.rmSync(home, { recursive: true, force: true });
    },
  };
}
