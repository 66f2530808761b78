import assert from 'node:assert/strict';
import { spawn, type ChildProcess } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { Browser, freePort, startService, type Running } from './helpers.ts';
import { SipWsClient } from './sip-ws.ts';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const DOMAIN = 'sip.test';

/** Starts the Kamailio start script and resolves once it reports readiness. */
function startKamailio(args: string[]): Promise<{ child: ChildProcess; readyLine: string; stderr: () => string }> {
  const child = spawn(process.execPath, [path.join(root, 'kamailio', 'start.mjs'), ...args], {
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let out = '';
  let err = '';
  child.stderr!.on('data', (d) => (err += d));
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`kamailio not ready:\n${out}\n${err}`)), 15_000);
    child.stdout!.on('data', (d) => {
      out += d;
      const line = out.split('\n').find((l) => l.startsWith('kamailio: ready'));
      if (line) {
        clearTimeout(timer);
        resolve({ child, readyLine: line, stderr: () => err });
      }
    });
    child.on('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`start script exited ${code}:\n${out}\n${err}`));
    });
  });
}

function groupAlive(pgid: number): boolean {
  try {
    process.kill(-pgid, 0);
    return true;
  } catch {
    return false;
  }
}

let tmp: string;
let svc: Running;
let kam: Awaited<ReturnType<typeof startKamailio>>;
let wsUrl: string;
let kamailioPid: number;
const clients: SipWsClient[] = [];

before(async () => {
  tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'tavrin-kam-test-'));
  const sipDb = path.join(tmp, 'subscriber.sqlite');
  const [udp, ws] = [await freePort('udp'), await freePort('tcp')];
  kam = await startKamailio(['--udp-port', String(udp), '--ws-port', String(ws), '--domain', DOMAIN, '--db', sipDb]);
  kamailioPid = Number(/\(pid (\d+)\)/.exec(kam.readyLine)![1]);
  // The service provisions the accounts after Kamailio is up, as a user
  // created while it runs would be.
  svc = await startService({ sipDb, sipDomain: DOMAIN, sipWsPort: ws, sipUdpPort: udp });
  wsUrl = `ws://127.0.0.1:${ws}/ws`;
});

after(async () => {
  for (const c of clients) c.close();
  await svc?.close();
  if (kam && kam.child.exitCode === null) {
    const exited = new Promise((r) => kam.child.once('exit', r));
    kam.child.kill('SIGTERM');
    await exited;
  }
  fs.rmSync(tmp, { recursive: true, force: true });
});

async function sipAccount(email: string): Promise<{ username: string; password: string; wss_url: string; domain: string }> {
  const me = await (await new Browser(svc.base).login(email)).get('/api/me');
  return me.body.sip;
}

async function registered(email: string): Promise<SipWsClient> {
  const sip = await sipAccount(email);
  const ua = await SipWsClient.connect(sip.wss_url, sip.username, sip.password, sip.domain);
  clients.push(ua);
  const res = await ua.register();
  assert.equal(res.status, 200, `${email}: ${res.firstLine}`);
  return ua;
}

describe('Kamailio with the service', () => {
  test('the session record points at the running registrar', async () => {
    const sip = await sipAccount('anna@demo.test');
    assert.equal(sip.wss_url, wsUrl);
    assert.equal(sip.domain, DOMAIN);
  });

  test('a seeded user registers over WebSocket with digest authentication', async () => {
    const ua = await registered('anna@demo.test');
    assert.ok(ua);
  });

  test('a wrong password is refused', async () => {
    const sip = await sipAccount('ben@demo.test');
    const ua = await SipWsClient.connect(wsUrl, sip.username, sip.password, DOMAIN);
    clients.push(ua);
    const res = await ua.register('not-the-password');
    assert.equal(res.status, 401);
  });

  test('requests from or to other domains are refused', async () => {
    const sip = await sipAccount('anna@demo.test');
    const foreign = await SipWsClient.connect(wsUrl, sip.username, sip.password, 'elsewhere.test');
    clients.push(foreign);
    assert.equal((await foreign.register()).status, 403);

    const anna = await registered('anna@demo.test');
    // Loopback targets that are not the registrar: a broken check sends nothing off the machine.
    for (const target of ['sip:someone@127.0.0.2:9', 'sip:x@127.0.0.2:9;alias=127.0.0.2~9~1']) {
      assert.equal((await anna.invite(target)).answer.status, 403, target);
    }
  });

  test('a dialled extension reaches the colleague of the same company, never another one', async () => {
    const anna = await registered('anna@demo.test');
    const ben = await registered('ben@demo.test');
    await registered('clara@nord.test');

    const busy = anna.invite('102');
    const first = await ben.next((m) => m.method === 'INVITE');
    assert.match(first.firstLine, /^INVITE sip:demo-102@/);
    ben.reply(first, 486, 'Busy Here');
    assert.equal((await busy).answer.status, 486);

    assert.equal((await anna.invite('nord-101')).answer.status, 403);
  });

  test('an answered call is acknowledged and hung up through the proxy', async () => {
    const anna = await registered('anna@demo.test');
    const ben = await registered('ben@demo.test');
    const call = anna.invite('102');
    const invite = await ben.next((m) => m.method === 'INVITE');
    ben.reply(invite, 200, 'OK');
    const { answer, hangUp } = await call;
    assert.equal(answer.status, 200);
    assert.match(answer.headers.get('contact')![0]!, /;alias=/, 'the proxy did not mark the callee contact');
    await ben.next((m) => m.method === 'ACK');

    const bye = hangUp();
    const byeAtBen = await ben.next((m) => m.method === 'BYE');
    ben.reply(byeAtBen, 200, 'OK');
    assert.equal((await bye).status, 200);
  });

  test('stopping the script stops every Kamailio process', async () => {
    assert.ok(groupAlive(kamailioPid));
    const exited = new Promise<number | null>((r) => kam.child.once('exit', (code) => r(code)));
    kam.child.kill('SIGTERM');
    assert.equal(await exited, 0);
    assert.equal(groupAlive(kamailioPid), false, 'Kamailio workers outlived the script');
  });
});
