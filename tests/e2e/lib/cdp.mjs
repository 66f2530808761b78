// A minimal Chrome DevTools protocol client over one page target's WebSocket.
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { waitFor } from './proc.mjs';

/**
 * `ws`, wherever it is installed: this library is imported from two npm
 * projects (tests/e2e, client) and from bench/, and Node resolves a bare name
 * from the importing file's folder upwards, never from the project that runs.
 * So: beside this file (tests/e2e's install), else the project in the working
 * folder, else the client's; each of them lists `ws`.
 */
async function loadWebSocket() {
  const here = path.dirname(fileURLToPath(import.meta.url));
  const from = [path.join(here, '..'), process.cwd(), path.join(here, '../../../client')];
  for (const dir of from) {
    let file;
    try {
      file = createRequire(path.join(dir, 'package.json')).resolve('ws');
    } catch {
      continue;
    }
    return (await import(pathToFileURL(file).href)).default;
  }
  throw new Error(`the npm package "ws" is not installed: run npm install in tests/e2e (looked from ${from.join(', ')})`);
}

const WebSocket = await loadWebSocket();

export class CdpError extends Error {}

export async function listTargets(port) {
  const res = await fetch(`http://127.0.0.1:${port}/json/list`);
  if (!res.ok) throw new Error(`/json/list answered ${res.status}`);
  return res.json();
}

export class Cdp {
  static async connect(wsUrl) {
    const ws = new WebSocket(wsUrl, { perMessageDeflate: false, maxPayload: 256 * 1024 * 1024 });
    await new Promise((resolve, reject) => {
      ws.once('open', resolve);
      ws.once('error', reject);
    });
    return new Cdp(ws);
  }

  constructor(ws) {
    this.ws = ws;
    this.nextId = 1;
    this.pending = new Map();
    this.listeners = new Map();
    ws.on('message', (data) => {
      const msg = JSON.parse(data);
      if (msg.id !== undefined) {
        const p = this.pending.get(msg.id);
        if (!p) return;
        this.pending.delete(msg.id);
        if (msg.error) p.reject(new CdpError(`${p.method}: ${msg.error.message}${msg.error.data ? ` (${msg.error.data})` : ''}`));
        else p.resolve(msg.result);
      } else if (msg.method) {
        for (const cb of this.listeners.get(msg.method) ?? []) cb(msg.params);
      }
    });
    ws.on('close', () => {
      for (const p of this.pending.values()) p.reject(new CdpError(`${p.method}: connection closed`));
      this.pending.clear();
    });
  }

  get open() {
    return this.ws.readyState === WebSocket.OPEN;
  }

  send(method, params = {}, { timeoutMs = 30000 } = {}) {
    if (!this.open) return Promise.reject(new CdpError(`${method}: connection closed`));
    const id = this.nextId++;
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        this.pending.delete(id);
        reject(new CdpError(`${method}: no answer within ${timeoutMs} ms`));
      }, timeoutMs);
      this.pending.set(id, {
        method,
        resolve: (v) => { clearTimeout(timer); resolve(v); },
        reject: (e) => { clearTimeout(timer); reject(e); },
      });
      this.ws.send(JSON.stringify({ id, method, params }));
    });
  }

  on(method, cb) {
    if (!this.listeners.has(method)) this.listeners.set(method, new Set());
    this.listeners.get(method).add(cb);
    return () => this.listeners.get(method).delete(cb);
  }

  /**
   * Evaluates `expression` in the page's main world, awaiting a returned promise,
   * and returns the value by value. A thrown exception becomes a CdpError.
   */
  async evaluate(expression, { timeoutMs = 30000 } = {}) {
    const r = await this.send('Runtime.evaluate', {
      expression,
      awaitPromise: true,
      returnByValue: true,
      userGesture: true,
    }, { timeoutMs });
    if (r.exceptionDetails) {
      const d = r.exceptionDetails;
      throw new CdpError(`page threw: ${d.exception?.description ?? d.text}`);
    }
    return r.result.value;
  }

  close() {
    this.ws.close();
  }
}

/**
 * Connects to the page target of `port` whose address starts with `origin`,
 * once its document has replaced about:blank and loaded (and `ready`, a page
 * expression, is true). `alive` throws when the program behind the port is gone.
 */
export async function connectPage(port, origin, { timeoutMs = 45000, ready = 'true', alive = () => {}, name = 'page' } = {}) {
  const target = await waitFor(async () => {
    alive();
    return (await listTargets(port)).find((t) => t.type === 'page' && t.url.startsWith(`${origin}/`));
  }, { timeoutMs, intervalMs: 100, what: `${name}: a DevTools page target at ${origin}` });
  const cdp = await Cdp.connect(target.webSocketDebuggerUrl);
  try {
    // The target shows the new URL before its document replaces about:blank.
    await waitFor(async () => (await cdp.evaluate(`location.origin + " " + document.readyState + " " + !!(${ready})`))
      === `${origin} complete true`, { timeoutMs, what: `${name}: the page to finish loading` });
  } catch (e) {
    cdp.close();
    throw e;
  }
  return cdp;
}
