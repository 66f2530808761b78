import assert from 'node:assert/strict';
import { spawn, type ChildProcess } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import WebSocket from 'ws';
import { Browser, freePort } from './helpers.ts';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');

/** Spawns in a new process group and collects stdout until `until` matches. */
function run(cmd: string, args: string[], until: RegExp, env: Record<string, string> = {}) {
  const child = spawn(cmd, args, { cwd: root, detached: true, stdio: ['ignore', 'pipe', 'pipe'], env: { ...process.env, ...env } });
  let out = '';
  let err = '';
  child.stderr!.on('data', (d) => (err += d));
  const matched = new Promise<string>((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`timed out:\n${out}\n${err}`)), 20_000);
    child.stdout!.on('data', (d) => {
      out += d;
      if (until.test(out)) {
        clearTimeout(timer);
        resolve(out);
      }
    });
    child.on('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`exited ${code} early:\n${out}\n${err}`));
    });
  });
  const exited = new Promise<number | null>((r) => child.on('exit', (code) => r(code)));
  return { child, matched, exited, output: () => out };
}

function groupAlive(pgid: number): boolean {
  try {
    process.kill(-pgid, 0);
    return true;
  } catch {
    return false;
  }
}

async function refused(url: string): Promise<boolean> {
  try {
    await fetch(url);
    return false;
  } catch {
    return true;
  }
}

function stopGroup(child: ChildProcess): void {
  try {
    process.kill(-child.pid!, 'SIGTERM');
  } catch {
    /* gone */
  }
}

describe('start commands', () => {
  test('npm start takes port, database and demo password', async (t) => {
    const proc = run(
      'npm',
      ['start', '--silent', '--', '--port', '0', '--db', ':memory:', '--demo-password', 'launch-pw', '--client-dir', '/nonexistent'],
      /listening on (http:\S+)/,
    );
    t.after(() => stopGroup(proc.child));
    const base = /listening on (http:\S+)/.exec(await proc.matched)![1]!;
    const b = new Browser(base);
    assert.equal((await b.get('/api/me')).status, 401);
    assert.equal((await b.post('/api/auth/login', { email: 'anna@demo.test', password: 'demo' })).status, 401);
    await b.login('anna@demo.test', 'launch-pw');
    assert.equal((await b.get('/api/me')).body.user.email, 'anna@demo.test');

    stopGroup(proc.child);
    await proc.exited;
    assert.ok(await refused(base + '/api/me'));
  });

  test('the demo launcher runs Radicale, Kamailio and the service and stops them all', async (t) => {
    const data = fs.mkdtempSync(path.join(os.tmpdir(), 'tavrin-demo-'));
    t.after(() => fs.rmSync(data, { recursive: true, force: true }));
    const wsPort = await freePort('tcp');
    const caldavPort = await freePort('tcp');
    const proc = run(process.execPath, ['scripts/demo.mjs'], /^http:\/\/\S+\/$/m, {
      TAVRIN_PORT: '0',
      TAVRIN_SIP_WS_PORT: String(wsPort),
      TAVRIN_SIP_UDP_PORT: String(await freePort('udp')),
      TAVRIN_CALDAV_PORT: String(caldavPort),
      TAVRIN_DATA_DIR: data,
      TAVRIN_DEMO_PASSWORD: 'pw-demo-launch',
    });
    t.after(() => stopGroup(proc.child));
    const out = await proc.matched;
    const base = /^(http:\/\/\S+)\/$/m.exec(out)![1]!;
    assert.match(out, /Demo GmbH: admin@demo\.test \(Tenant-Admin, 100\), anna@demo\.test \(Mitarbeiter, 101\), ben@demo\.test/);
    assert.match(out, /Passwort für alle: pw-demo-launch/);
    const kamailioPid = Number(/kamailio: ready .*\(pid (\d+)\)/.exec(out)![1]);

    const ben = await new Browser(base).login('ben@demo.test', 'pw-demo-launch');
    // Calendars and tasks are kept in the launcher's Radicale, demo tasks included.
    const tasks = await ben.get('/api/tasks');
    assert.equal(tasks.status, 200, tasks.text);
    assert.ok(tasks.body.tasks.some((t: { title: string }) => t.title === 'Lager aufräumen'), tasks.text);
    // The registrar takes SIP WebSockets from pages of the service (whose port was picked at start) only.
    const handshake = (origin: string) =>
      new Promise<number>((resolve, reject) => {
        const ws = new WebSocket(`ws://127.0.0.1:${wsPort}/ws`, 'sip', { origin });
        ws.once('open', () => {
          ws.close();
          resolve(101);
        });
        ws.once('unexpected-response', (_req, res) => resolve(res.statusCode!));
        ws.once('error', reject);
      });
    assert.equal(await handshake(base), 101);
    assert.equal(await handshake(base.replace('127.0.0.1', 'localhost')), 101);
    assert.equal(await handshake('http://evil.test'), 403);

    // Only the launcher is signalled, as Ctrl+C in `make run` would be.
    proc.child.kill('SIGTERM');
    assert.equal(await proc.exited, 0);
    assert.ok(await refused(base + '/api/me'), 'service still answers');
    assert.equal(groupAlive(kamailioPid), false, 'Kamailio still runs');
    assert.ok(await refused(`http://127.0.0.1:${caldavPort}/`), 'Radicale still answers');
  });
});
