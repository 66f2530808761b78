// A private X display (Xvfb) with openbox: always-on-top, taskbar hints and
// minimising behave as on a desktop only under a window manager.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { run, spawnGroup, stopGroup, waitFor } from './proc.mjs';

function displayNumber(xvfb) {
  return new Promise((resolve, reject) => {
    let text = '';
    const timer = setTimeout(() => reject(new Error('Xvfb gave no display number within 15 s')), 15000);
    xvfb.stdio[3].on('data', (d) => {
      text += d;
      if (text.includes('\n')) {
        clearTimeout(timer);
        resolve(Number.parseInt(text, 10));
      }
    });
    xvfb.once('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`Xvfb exited (${code})`));
    });
  });
}

/**
 * Xvfb and openbox; a display whose window manager does not come up in 15 s
 * is dropped and started once more (seen once in a full run after many
 * displays had come and gone: openbox never answered on the new one).
 */
export async function startDisplay(options = {}) {
  try {
    return await startDisplayOnce({ ...options, wmTimeoutMs: 15000 });
  } catch (e) {
    console.warn(`display: ${e.message}; starting another`);
    return startDisplayOnce({ ...options, wmTimeoutMs: 30000 });
  }
}

async function startDisplayOnce({ size = '1920x1080x24', wmTimeoutMs }) {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'tavrin-client-x-'));
  const xvfb = spawnGroup('Xvfb', ['-displayfd', '3', '-nolisten', 'tcp', '-screen', '0', size, '-nocursor'], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  });
  let number;
  try {
    number = await displayNumber(xvfb);
  } catch (e) {
    await stopGroup(xvfb);
    throw e;
  }
  const display = `:${number}`;
  const env = { ...process.env, DISPLAY: display, HOME: home };
  const wm = spawnGroup('openbox', ['--sm-disable'], { env, stdio: 'ignore' });
  const stop = async () => {
    await stopGroup(wm);
    await stopGroup(xvfb);
    fs.rmSync(home, { recursive: true, force: true });
  };
  try {
    await waitFor(async () => {
      const r = await run('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], { env });
      return r.code === 0 && /window id/.test(r.stdout);
    }, { timeoutMs: wmTimeoutMs, what: `openbox on ${display}` });
  } catch (e) {
    await stop();
    throw e;
  }
  return { display, env, stop };
}
