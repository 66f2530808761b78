// The desktop host as a user's session starts it, but with everything
// per-user in a fresh temporary folder: profile, log and the single-instance
// socket are its own, so hosts of different tests never meet. Its window loads
// `serviceOrigin` (TAVRIN_SERVICE_URL) or, without one, the client embedded in
// the program at the local origin; its page is reached over the DevTools
// protocol.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { performance } from 'node:perf_hooks';
import { once } from 'node:events';
import { fileURLToPath } from 'node:url';
import { freePort, run, spawnGroup, stopGroup, waitFor } from './proc.mjs';
import { connectPage } from './cdp.mjs';

export const APP_ID = 'de.orv.tavrin';
export const VERSION = '0.1.5';
export const LOCAL_ORIGIN = 'tavrin://app';

const REPO = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
const DEV_BUILD = path.join(REPO, 'build/dev/host/Orvo-Tavrin');

/**
 * The one rule for which program the tests drive: HOST_BIN (a named binary
 * that is missing fails the launch, it is not skipped), else the dev build of
 * this checkout; null when there is neither.
 */
export function findHostBinary() {
  if (process.env.HOST_BIN) return path.resolve(process.env.HOST_BIN);
  return fs.existsSync(DEV_BUILD) ? DEV_BUILD : null;
}

/** For `describe(..., { skip })` of tests that need the host. */
export const NO_HOST = findHostBinary() ? false : `no host binary: set HOST_BIN or build the host (${path.relative(REPO, DEV_BUILD)})`;

export function hostBinary() {
  const bin = findHostBinary();
  if (!bin) throw new Error(NO_HOST);
  if (!fs.existsSync(bin)) throw new Error(`HOST_BIN ${bin} does not exist: build the host first`);
  return bin;
}

/**
 * The environment of one host profile below `root`; shared by a first and a
 * second start. `chromiumFlags` go to the web engine after the standard ones
 * (e.g. a fake microphone for calls).
 */
export async function hostEnvironment({ display, serviceOrigin = null, root, chromiumFlags = [] }) {
  const dirs = Object.fromEntries(['home', 'data', 'config', 'cache', 'runtime', 'tmp'].map((d) => [d, path.join(root, d)]));
  for (const d of Object.values(dirs)) fs.mkdirSync(d, { recursive: true, mode: 0o700 });
  const devtoolsPort = await freePort();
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
    QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${devtoolsPort}`,
    QTWEBENGINE_CHROMIUM_FLAGS: ['--disable-gpu', ...chromiumFlags].join(' '),
    QTWEBENGINE_DISABLE_SANDBOX: '1',
  });
  return { env, dirs, devtoolsPort, logFile: path.join(dirs.data, APP_ID, 'logs', 'tavrin.log') };
}

/** What the X server says about window `id`: geometry, whether it is mapped, a pop-up, on top, off the taskbar. */
export async function xGeometry(env, id) {
  const info = (await run('xwininfo', ['-id', id], { env })).stdout;
  const num = (label) => Number((new RegExp(`${label}:\\s+(-?\\d+)`).exec(info) ?? [])[1]);
  const state = (await run('xprop', ['-id', id, '_NET_WM_STATE'], { env })).stdout;
  return {
    id, x: num('Absolute upper-left X'), y: num('Absolute upper-left Y'), width: num('Width'), height: num('Height'),
    viewable: /Map State:\s+IsViewable/.test(info),
    popup: /Override Redirect State:\s+yes/.test(info), // menus and tooltips
    above: state.includes('_NET_WM_STATE_ABOVE'),
    skipTaskbar: state.includes('_NET_WM_STATE_SKIP_TASKBAR'),
  };
}

export class Host {
  /**
   * @param {object} o
   * @param {string} o.display  X display, e.g. ":3"
   * @param {string|null} [o.serviceOrigin]  origin the window loads (and may call the host); none: the local origin
   * @param {string[]} [o.args]
   * @param {string} [o.name]  label for artifacts
   * @param {string} [o.bin]  default: hostBinary()
   * @param {string[]} [o.chromiumFlags]
   * @param {(profile) => unknown} [o.prepare]  runs on the fresh profile before the start; may add to profile.env
   */
  static async launch({ display, serviceOrigin = null, chromiumFlags, prepare, ...o }) {
    const bin = o.bin ?? hostBinary();
    const root = fs.mkdtempSync(path.join(os.tmpdir(), 'tavrin-host-'));
    const profile = await hostEnvironment({ display, serviceOrigin, root, chromiumFlags });
    if (prepare) await prepare(profile);
    const host = new Host({ ...o, bin, root, profile, serviceOrigin });
    host.start();
    return host;
  }

  constructor({ name = 'host', args = [], bin, root, profile, serviceOrigin = null }) {
    Object.assign(this, { name, args, bin, root, profile, serviceOrigin });
    this.origin = serviceOrigin ?? LOCAL_ORIGIN;
    this.env = profile.env;
    this.devtoolsPort = profile.devtoolsPort;
    this.logFile = profile.logFile;
    this.pageUrl = `${this.origin}/?v=${VERSION}`;
    this.stdout = '';
    this.stderr = '';
    this.cdp = null;
    this.exited = null; // { code, signal } once the process has ended
  }

  start() {
    this.spawnedAt = performance.now();
    this.child = spawnGroup(this.bin, this.args, { env: this.env, cwd: this.root, stdio: ['ignore', 'pipe', 'pipe'] });
    this.child.stdout.setEncoding('utf8');
    this.child.stderr.setEncoding('utf8');
    this.child.stdout.on('data', (d) => { this.stdout += d; });
    this.child.stderr.on('data', (d) => { this.stderr += d; });
    this.exitPromise = once(this.child, 'exit').then(([code, signal]) => {
      this.exited = { code, signal };
      return this.exited;
    });
  }

  get pid() {
    return this.child.pid;
  }

  get running() {
    return this.exited === null;
  }

  assertRunning() {
    if (!this.running) {
      throw new Error(`${this.name} exited (${JSON.stringify(this.exited)}); stderr tail:\n${this.stderr.slice(-2000)}`);
    }
  }

  /** Waits for the DevTools page target at the window's origin and connects to it; `ready`: a page expression to wait for too. */
  async connect({ timeoutMs = 45000, ready } = {}) {
    this.cdp = await connectPage(this.devtoolsPort, this.origin, { timeoutMs, ready, alive: () => this.assertRunning(), name: this.name });
    return this.cdp;
  }

  evaluate(expression, opts) {
    return this.cdp.evaluate(expression, opts);
  }

  /**
   * Calls window.__TAVRIN__.invoke in the page. Resolves with { ok: true, value }
   * or { ok: false, error, errorType } (error as the page received it).
   */
  invoke(cmd, args) {
    const call = args === undefined
      ? `window.__TAVRIN__.invoke(${JSON.stringify(cmd)})`
      : `window.__TAVRIN__.invoke(${JSON.stringify(cmd)}, ${JSON.stringify(args)})`;
    return this.evaluate(`(async () => {
      try {
        const value = await ${call};
        return { ok: true, value: value === undefined ? '<undefined>' : value };
      } catch (e) {
        return { ok: false, errorType: e instanceof Error ? 'Error' : typeof e,
                 error: e instanceof Error ? e.message : e };
      }
    })()`);
  }

  /** invoke() that must succeed; returns the value. */
  async call(cmd, args) {
    const r = await this.invoke(cmd, args);
    if (!r.ok) throw new Error(`${cmd} was rejected: ${JSON.stringify(r.error)}`);
    return r.value;
  }

  waitForStdout(re, opts = {}) {
    return waitFor(() => re.test(this.stdout), { what: `${this.name}: stdout to match ${re}`, ...opts });
  }

  logText() {
    try { return fs.readFileSync(this.logFile, 'utf8'); } catch { return null; }
  }

  /** Visible top-level X windows of the host process. */
  async visibleWindows() {
    const r = await run('xdotool', ['search', '--onlyvisible', '--pid', String(this.pid)], { env: this.env });
    return r.stdout.split('\n').filter(Boolean);
  }

  /** The X state of the window that shows the page (named after the program). */
  async xState() {
    const ids = await this.visibleWindows();
    for (const id of ids) {
      if ((await run('xdotool', ['getwindowname', id], { env: this.env })).stdout.trim() === 'Orvo Tavrin') return xGeometry(this.env, id);
    }
    return ids[0] ? xGeometry(this.env, ids[0]) : null;
  }

  /** Starts the same program with the same profile again (a second instance). */
  async startAgain(args = [], { timeoutMs = 15000 } = {}) {
    const started = performance.now();
    const child = spawnGroup(this.bin, args, { env: this.env, cwd: this.root, stdio: ['ignore', 'pipe', 'pipe'] });
    let stdout = '';
    let stderr = '';
    child.stdout.on('data', (d) => { stdout += d; });
    child.stderr.on('data', (d) => { stderr += d; });
    const exited = once(child, 'exit');
    const timer = new Promise((resolve) => setTimeout(resolve, timeoutMs, null));
    const result = await Promise.race([exited, timer]);
    const ms = performance.now() - started;
    if (result === null) {
      await stopGroup(child);
      return { code: null, signal: 'timeout', ms, stdout, stderr, timedOut: true };
    }
    await stopGroup(child, 500); // anything it left in its group
    return { code: result[0], signal: result[1], ms, stdout, stderr, timedOut: false };
  }

  async screenshot() {
    if (!this.cdp?.open) return null;
    const r = await this.cdp.send('Page.captureScreenshot', { format: 'png' }, { timeoutMs: 5000 });
    return Buffer.from(r.data, 'base64');
  }

  async saveArtifacts(dir) {
    fs.mkdirSync(dir, { recursive: true });
    const base = path.join(dir, this.name.replace(/[^\w.-]+/g, '_'));
    fs.writeFileSync(`${base}.stdout.txt`, this.stdout);
    fs.writeFileSync(`${base}.stderr.txt`, this.stderr);
    const log = this.logText();
    if (log !== null) fs.writeFileSync(`${base}.tavrin.log`, log);
    try {
      const png = await this.screenshot();
      if (png) fs.writeFileSync(`${base}.png`, png);
    } catch (e) {
      fs.writeFileSync(`${base}.screenshot-error.txt`, String(e.message ?? e));
    }
  }

  async stop() {
    if (this.cdp) this.cdp.close();
    await stopGroup(this.child);
  }

  removeFiles() {
    fs.rmSync(this.root, { recursive: true, force: true });
  }
}
