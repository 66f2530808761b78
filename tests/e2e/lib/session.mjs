// One test file's world: a private display with a window manager, the page
// server (unless the file brings its own service) and the hosts it launched.
// On a failed test, guard() keeps what is needed to see why (each host's
// stdout, stderr, log and a screenshot, the page server's request log, and
// whatever else was attached, e.g. a service log) under tests/e2e/artifacts/.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before } from 'node:test';
import { startDisplay } from './display.mjs';
import { startServer } from './server.mjs';
import { Host } from './host.mjs';

export const ARTIFACTS_DIR = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../artifacts');

function slug(text) {
  return text.replace(/[^\w.-]+/g, '_').slice(0, 80);
}

export class Session {
  constructor() {
    this.hosts = [];
    this.attachments = new Map();
  }

  /** A session started before the tests of the enclosing suite and stopped after them. */
  static forSuite(options) {
    const s = new Session();
    before(() => s.start(options));
    after(() => s.stop());
    return s;
  }

  /** `server`: false when the hosts load another origin (a service, or none). */
  async start({ wm = true, server = true } = {}) {
    this.display = await startDisplay({ wm });
    if (server) this.server = await startServer();
    return this;
  }

  /**
   * Launches a host on this display and, unless `connect` is false, waits for
   * its page (and the page expression `ready`). `serviceOrigin` defaults to
   * the page server's; null loads the embedded client. Other options as
   * Host.launch (bin, args, chromiumFlags, prepare).
   */
  async launchHost({ name = `host${this.hosts.length + 1}`, connect = true, ready, serviceOrigin = this.server?.origin ?? null, ...o } = {}) {
    const host = await Host.launch({ ...o, display: this.display.display, serviceOrigin, name });
    this.hosts.push(host);
    if (connect) {
      try {
        await host.connect({ ready });
      } catch (e) {
        await this.saveArtifacts(`launch-${name}`);
        throw e;
      }
    }
    return host;
  }

  /** `text()` is written to <name> in the artifacts of a failed test. */
  attach(name, text) {
    this.attachments.set(name, text);
  }

  async saveArtifacts(label) {
    const dir = path.join(ARTIFACTS_DIR, slug(label));
    fs.mkdirSync(dir, { recursive: true });
    for (const h of this.hosts) {
      try { await h.saveArtifacts(dir); } catch { /* keep what we could */ }
    }
    if (this.server) {
      fs.writeFileSync(path.join(dir, 'server-requests.json'), JSON.stringify({
        requests: this.server.requests, beacons: this.server.beacons, reports: this.server.reports,
      }, null, 2));
    }
    for (const [name, text] of this.attachments) {
      try { fs.writeFileSync(path.join(dir, name), String(await text())); } catch { /* keep what we could */ }
    }
    return dir;
  }

  /** Wraps a test body: on failure the artifacts are kept before the error goes on. */
  guard(fn) {
    return async (t) => {
      try {
        await fn(t);
      } catch (e) {
        const dir = await this.saveArtifacts(`${path.basename(process.argv[1] ?? 'e2e')}-${t.name}`);
        t.diagnostic(`artifacts: ${dir}`);
        throw e;
      }
    };
  }

  async stop() {
    for (const h of this.hosts) await h.stop();
    await this.server?.stop();
    await this.display?.stop();
    for (const h of this.hosts) h.removeFiles();
  }
}
