// The desktop host with a private profile (home, XDG folders, single-instance
// socket), its window loading the client from `serviceOrigin` (none: the
// client embedded in the program, at the local origin), its page reachable
// over the DevTools protocol.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { Cdp, listTargets } from './cdp.mjs';
import { freePort, run, spawnGroup, stopGroup, waitFor } from './proc.mjs';

const REPO = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../../..');

/**
 * HOST_BIN (a named binary that is missing fails the launch, it is not
 * skipped), else the host built into build/client; null when there is none.
 */
export function findHostBinary() {
  if (process.env.HOST_BIN) return path.resolve(process.env.HOST_BIN);
  const own = path.join(REPO, 'build/client/host/Orvo-Tavrin');
  return fs.existsSync(own) ? own : null;
}


export const LOCAL_ORIGIN = 'tavrin://app';

/** `chromiumFlags` go to the web engine after the standard ones (e.g. a fake microphone for calls). */
export async function launchHost({ bin, display, serviceOrigin = null, chromiumFlags = [] }) {
  const pageOrigin = serviceOrigin ?? LOCAL_ORIGIN;
  if (!fs.existsSync(bin)) throw new Error(`host binary ${bin} does not exist: build the host first`);
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'tavrin-client-host-'));
  const dirs = Object.fromEntries(['home', 'data', 'config', 'cache', 'runtime', 'tmp'].map((d) => [d, path.join(root, d)]));
  for (const d of Object.values(dirs)) fs.mkdirSync(d, { recursive: true, mode: 0o700 });
  const port = await freePort();
  const env = { ...process.env };
  delete env.TAVRIN_DEV_SERVER;
  delete env.WAYLAND_DISPLAY;
  Object.assign(env, {
    DISPLAY: display,
    HOME: dirs.home,
    XDG_DATA_HOME: dirs.data,
    XDG_CONFIG_HOME: dirs.config,
    XDG_CACHE_HOME: dirs.cache,
    XDG_RUNTIME_DIR: dirs.runtime,
    TMPDIR: dirs.tmp,
    QT_QPA_PLATFORM: 'xcb',
    TAVRIN_SERVICE_URL: serviceOrigin ?? '',
    QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}`,
    QTWEBENGINE_CHROMIUM_FLAGS: ['--disable-gpu', ...chromiumFlags].join(' '),
    QTWEBENGINE_DISABLE_SANDBOX: '1',
  });
  const child = spawnGroup(bin, [], { env, cwd: root, stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  child.stdout.on('data', (d) => (output += d));
  child.stderr.on('data', (d) => (output += d));

  const host = {
    env,
    output: () => output,
    cdp: null,
    evaluate: (expr) => host.cdp.evaluate(expr),
    /** The host's top-level X window (the one with the page). */
    async xWindow() {
      const r = await run('xdotool', ['search', '--onlyvisible', '--pid', String(child.pid)], { env });
      const ids = r.stdout.split('\n').filter(Boolean);
      for (const id of ids) {
        const name = await run('xdotool', ['getwindowname', id], { env });
        if (name.stdout.trim() === 'Orvo Tavrin') return id;
      }
      return ids[0] ?? null;
    },
    /** What the X server says about the window: size, position, state atoms. */
    async xState() {
      const id = await host.xWindow();
      if (!id) return null;
      const info = (await run('xwininfo', ['-id', id], { env })).stdout;
      const field = (label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(info)?.[1]);
      const state = (await run('xprop', ['-id', id, '_NET_WM_STATE'], { env })).stdout;
      return {
        x: field('Absolute upper-left X'),
        y: field('Absolute upper-left Y'),
        width: field('Width'),
        height: field('Height'),
        above: state.includes('_NET_WM_STATE_ABOVE'),
        skipTaskbar: state.includes('_NET_WM_STATE_SKIP_TASKBAR'),
      };
    },
    async stop() {
      host.cdp?.close();
      await stopGroup(child);
      fs.rmSync(root, { recursive: true, force: true });
    },
  };
  try {
    const target = await waitFor(async () => {
      if (child.exitCode !== null) throw new Error(`host exited (${child.exitCode}): ${output.slice(-2000)}`);
      return (await listTargets(port)).find((t) => t.type === 'page' && t.url.startsWith(`${pageOrigin}/`));
    }, { timeoutMs: 45000, intervalMs: 100, what: 'the host page over DevTools' });
    host.cdp = await Cdp.connect(target.webSocketDebuggerUrl);
    await waitFor(async () => (await host.evaluate('location.origin + " " + document.readyState + " " + !!document.querySelector("#root main")'))
      === `${pageOrigin} complete true`, { timeoutMs: 45000, what: 'the client to render in the host' });
  } catch (e) {
    await host.stop();
    throw e;
  }
  return host;
}

/** Fills the host page's password sign-in form and submits it once the form allows it. */
export async function submitHostSignIn(host, email, password) {
  await host.evaluate(`(() => {
    const fill = (sel, value) => {
      const el = document.querySelector(sel);
      el.value = value;
      el.dispatchEvent(new Event('input', { bubbles: true }));
    };
    fill('input[name="email"]', ${JSON.stringify(email)});
    fill('input[name="password"]', ${JSON.stringify(password)});
  })()`);
  // The button is enabled by the next render, not by the input event itself.
  const submit = `document.querySelector('form.sign-in-form button[type="submit"]')`;
  await waitFor(() => host.evaluate(`!${submit}.disabled`), { what: 'the submit button to be enabled' });
  await host.evaluate(`${submit}.click()`);
}
