// The real Kamailio (through its start script) with a service writing its
// tables, on free loopback ports, and SIP clients registered as demo users:
// what tests of real calls need.
import assert from 'node:assert/strict';
import { spawn, type ChildProcess } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { Browser, freePort, startService, type Running } from './helpers.ts';
import { SipWsClient } from './sip-ws.ts';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
export const BASE = 'sip.test';

export interface Telephony {
  svc: Running;
  /** A signed-in browser of the user (one per e-mail, kept). */
  web(email: string): Promise<Browser>;
  /** A SIP client registered as the user; unregistered by `unregisterAll`. */
  phone(email: string, displayName?: string | null): Promise<SipWsClient>;
  unregisterAll(): Promise<void>;
  stop(): Promise<void>;
}

/** `config`: another Kamailio configuration file than the service's own. */
export async function startTelephony({ config }: { config?: string } = {}): Promise<Telephony> {
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'tavrin-kam-run-'));
  const sipDb = path.join(tmp, 'subscriber.sqlite');
  const secret = crypto.randomBytes(18).toString('base64url');
  const [udp, ws, feed] = [await freePort('udp'), await freePort('tcp'), await freePort('tcp')];
  const child: ChildProcess = spawn(
    process.execPath,
    [
      path.join(root, 'kamailio', 'start.mjs'),
      ...['--udp-port', String(udp), '--ws-port', String(ws), '--domain', BASE, '--db', sipDb, '--feed-port', String(feed)],
      ...(config ? ['--config', config] : []),
    ],
    { stdio: ['ignore', 'pipe', 'pipe'], env: { ...process.env, TAVRIN_SIP_FEED_SECRET: secret } },
  );
  let out = '';
  child.stderr!.on('data', (d) => {
    out += d;
    if (process.env.KAMAILIO_DEBUG) process.stderr.write(d);
  });
  await new Promise<void>((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`kamailio not ready:\n${out}`)), 15_000);
    child.stdout!.on('data', (d) => {
      out += d;
      if (out.includes('kamailio: ready')) {
        clearTimeout(timer);
        resolve();
      }
    });
    child.once('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`start script exited ${code}:\n${out}`));
    });
  });
  const svc = await startService({
    sipDb,
    sipDomain: BASE,
    sipWsPort: ws,
    sipUdpPort: udp,
    sipFeed: { port: feed, secret },
  });

  const browsers = new Map<string, Browser>();
  const clients: SipWsClient[] = [];
  const bound: SipWsClient[] = [];
  const web = async (email: string) => {
    let b = browsers.get(email);
    if (!b) browsers.set(email, (b = await new Browser(svc.base).login(email)));
    return b;
  };
  return {
    svc,
    web,
    async phone(email, displayName = null) {
      const { sip } = (await (await web(email)).get('/api/me')).body;
      const ua = await SipWsClient.connect(sip.wss_url, sip.username, sip.password, sip.domain, displayName);
      clients.push(ua);
      const res = await ua.register();
      assert.equal(res.status, 200, `${email}: ${res.firstLine}`);
      bound.push(ua);
      return ua;
    },
    // A call forks to every binding of an extension: bindings left from an
    // earlier test would keep ringing where nobody answers.
    async unregisterAll() {
      await Promise.all(bound.splice(0).map((ua) => ua.register(undefined, 0)));
    },
    async stop() {
      for (const c of clients) c.close();
      await svc.close();
      if (child.exitCode === null) {
        const exited = new Promise((r) => child.once('exit', r));
        child.kill('SIGTERM');
        await exited;
      }
      fs.rmSync(tmp, { recursive: true, force: true });
    },
  };
}
