// Starts the desktop host the way a user's session would, but with everything
// per-user in a fresh temporary folder: profile, log and the single-instance
// socket are its own, so hosts of different tests never meet.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { performance } from 'node:perf_hooks';
import { once } from 'node:events';
import { spawnGroup, stopGroup, run, waitFor } from './proc.mjs';
import { freePort } from './ports.mjs';
import { Cdp, listTargets } from './cdp.mjs';

export const APP_ID = 'de.orv.tavrin';
export const VERSION = '0.1.5';

export function hostBinary() {
  const bin = process.env.HOST_BIN;
  if (!bin) throw new Error('HOST_BIN is not set: point it at the built host (build/dev/host/Orvo-Tavrin)');
  if (!fs.existsSync(bin)) throw new Error(`HOST_BIN ${bin} does not exist: build the host first`);
  return path.resolve(bin);
}

/** The environment of one host profile; shared by a first and a second start. */
export async function hostEnvironment({ display, serviceOrigin, root }) {
  const dirs = {
    home: path.join(root, 'home'),
    data: path.join(root, 'data'),
    config: path.join(root, 'config'),
    cache: path.join(root, 'cache'),
    runtime: path.join(root, 'runtime'),
    tmp: path.join(root, 'tmp'),
  };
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
    TAVRIN_SERVICE_URL: serviceOrigin,
    QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${devtoolsPort}`,
    QTWEBENGINE_CHROMIUM_FLAGS: '--disable-gpu',
    QTWEBENGINE_DISABLE_SANDBOX: '1',
  });
  return { env, dirs, devtoolsPort, logFile: path.join(dirs.data, APP_ID, 'logs', 'tavrin.log') };
}

export class Host {
  /**
   * @param {object} o
   * @param {string} o.display  X display, e.g. ":3"
   * @param {string} o.serviceOrigin  origin the window loads (and may call the host)
   * @param {string[]} [o.args]
   * @param {string} [o.name]  label for artifacts
   * @param {string} [o.bin]
   */
  static async launch(o) {
    const root = fs.mkdtempSync(path.join(os.tmpdir(), 'tavrin-host-'));
    const profile = await hostEnvironment({ display: o.display, serviceOrigin: o.serviceOrigin, root });
    const host = new Host({ ...o, root, profile, bin: o.bin ?? hostBinary() });
    host.start();
    return host;
  }

  constructor({ name = 'host', args = [], bin, root, profile, serviceOrigin }) {
    Object.assign(this, { name, args, bin, root, profile, serviceOrigin });
    this.env = profile.env;
    this.devtoolsPort = profile.devtoolsPort;
    this.logFile = profile.logFile;
    this.pageUrl = `${serviceOrigin}/?v=${VERSION}`;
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

  /** Waits for the DevTools page target of the service page and connects to it. */
  async connect({ timeoutMs = 45000 } = {}) {
    const target = await waitFor(async () => {
      this.assertRunning();
      const targets = await listTargets(this.devtoolsPort);
      return targets.find((t) => t.type === 'page' && t.url.startsWith(this.serviceOrigin + '/'));
    }, { timeoutMs, intervalMs: 100, what: `${this.name}: a DevTools page target at ${this.serviceOrigin}` });
    this.cdp = await Cdp.connect(target.webSocketDebuggerUrl);
    // The target shows the new URL before its document replaces about:blank.
    await waitFor(async () => (await this.cdp.evaluate('location.origin + " " + document.readyState'))
      === `${this.serviceOrigin} complete`, { timeoutMs, what: `${this.name}: the page to finish loading` });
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
