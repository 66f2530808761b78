// The real Radicale (through its start script) on a free loopback port with a
// fresh data folder, and a service that keeps calendars and tasks there.
import { spawn, type ChildProcess } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { freePort, startService, type Running } from './helpers.ts';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');

export interface Radicale {
  url: string;
  dir: string;
  stop(): Promise<void>;
}

export async function startRadicale(): Promise<Radicale> {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tavrin-radicale-run-'));
  const port = await freePort('tcp');
  const child: ChildProcess = spawn(process.execPath, [path.join(root, 'radicale', 'start.mjs'), '--port', String(port), '--dir', dir], {
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let out = '';
  child.stderr!.on('data', (d) => {
    out += d;
  });
  await new Promise<void>((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`radicale not ready:\n${out}`)), 30_000);
    child.stdout!.on('data', (d) => {
      out += d;
      if (out.includes('radicale: ready')) {
        clearTimeout(timer);
        resolve();
      }
    });
    child.once('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`start script exited ${code}:\n${out}`));
    });
  });
  return {
    url: `http://127.0.0.1:${port}/`,
    dir,
    async stop() {
      if (child.exitCode === null && child.signalCode === null) {
        const exited = new Promise((r) => child.once('exit', r));
        child.kill('SIGTERM');
        await exited;
      }
      fs.rmSync(dir, { recursive: true, force: true });
    },
  };
}

/** A service with its calendars in a Radicale of its own; `stop` ends both. */
export async function startWithRadicale(): Promise<{ svc: Running; radicale: Radicale; stop(): Promise<void> }> {
  const radicale = await startRadicale();
  const svc = await startService({ caldav: { url: radicale.url, dir: radicale.dir } });
  return {
    svc,
    radicale,
    async stop() {
      await svc.close();
      await radicale.stop();
    },
  };
}
