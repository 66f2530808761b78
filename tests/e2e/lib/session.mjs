// One test file's world: a private display with a window manager, the page
// server and the hosts it launched. On a failed test, guard() keeps what is
// needed to see why (stdout, stderr, log, a screenshot, the server's request
// log) under tests/e2e/artifacts/.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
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
  }

  async start({ wm = true } = {}) {
    this.display = await startDisplay({ wm });
    this.server = await startServer();
    return this;
  }

  /** Launches a host on this display and, unless connect is false, waits for its page. */
  async launchHost({ name = `host${this.hosts.length + 1}`, args = [], connect = true } = {}) {
    const host = await Host.launch({ display: this.display.display, serviceOrigin: this.server.origin, args, name });
    this.hosts.push(host);
    if (connect) {
      try {
        await host.connect();
      } catch (e) {
        await this.saveArtifacts(`launch-${name}`);
        throw e;
      }
    }
    return host;
  }

  async saveArtifacts(label) {
    const dir = path.join(ARTIFACTS_DIR, slug(label));
    fs.mkdirSync(dir, { recursive: true });
    for (const h of this.hosts) {
      try { await h.saveArtifacts(dir); } catch { /* keep what we could */ }
    }
    fs.writeFileSync(path.join(dir, 'server-requests.json'), JSON.stringify({
      requests: this.server.requests, beacons: this.server.beacons, reports: this.server.reports,
    }, null, 2));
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
