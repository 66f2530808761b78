#!/usr/bin/env node
// Runs Radicale (CalDAV) on loopback in the foreground for the stand-in service.
//
//   node service/radicale/start.mjs --port 5232 --dir /path/caldav
//
// --dir is Radicale's data folder: the collections live in "collections",
// the accounts in "users" (htpasswd, one "login:password" line per account).
// The service writes the accounts file and Radicale reads it at every
// sign-in, so accounts the service adds work at once. Rights are
// "owner_only": an account reaches its own collections and nothing else.
//
// Once Radicale answers on the port this prints a line beginning
// "radicale: ready". SIGINT/SIGTERM (or Radicale dying) stops it.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { parseArgs } from 'node:util';

const { values: opt } = parseArgs({
  options: {
    port: { type: 'string', default: '5232' },
    dir: { type: 'string' },
    radicale: { type: 'string', default: 'radicale' },
    'ready-timeout': { type: 'string', default: '15000' },
  },
});
if (!opt.dir) {
  console.error('usage: start.mjs --dir <data folder> [--port N]');
  process.exit(2);
}
const port = Number(opt.port);
if (!Number.isInteger(port) || port < 1 || port > 65535) {
  console.error('radicale: --port must be a port number');
  process.exit(2);
}
const dir = path.resolve(opt.dir);
// The paths go into an INI file: a line break or a "%" (interpolation) would change its meaning.
if (/[\n\r%]/.test(dir)) {
  console.error('radicale: the data folder must not contain line breaks or "%"');
  process.exit(2);
}
fs.mkdirSync(path.join(dir, 'collections'), { recursive: true, mode: 0o700 });
const usersFile = path.join(dir, 'users');
if (!fs.existsSync(usersFile)) fs.writeFileSync(usersFile, '', { mode: 0o600 });
const configFile = path.join(dir, 'config');
fs.writeFileSync(
  configFile,
  [
    '[server]',
    `hosts = 127.0.0.1:${port}`,
    '[auth]',
    'type = htpasswd',
    `htpasswd_filename = ${usersFile}`,
    // The service holds every password in its own database anyway (it signs
    // in as its users); the file is readable by its owner only.
    'htpasswd_encryption = plain',
    'delay = 0',
    '[rights]',
    'type = owner_only',
    '[storage]',
    `filesystem_folder = ${path.join(dir, 'collections')}`,
    '[web]',
    'type = none',
    '[logging]',
    'level = warning',
    'mask_passwords = True',
    '',
  ].join('\n'),
  { mode: 0o600 },
);

const child = spawn(opt.radicale, ['--config', configFile], { stdio: ['ignore', 'inherit', 'inherit'] });
let stopping = false;
function stop(code) {
  if (stopping) return;
  stopping = true;
  if (child.exitCode !== null || child.signalCode !== null) process.exit(code);
  const force = setTimeout(() => child.kill('SIGKILL'), 3000);
  child.once('exit', () => {
    clearTimeout(force);
    process.exit(code);
  });
  child.kill('SIGTERM');
}
child.on('error', (err) => {
  console.error(`radicale: cannot start ${opt.radicale}: ${err.message}`);
  process.exit(1);
});
child.on('exit', (code, signal) => {
  if (stopping) return;
  console.error(`radicale: exited (${signal ?? code})`);
  process.exit(code === 0 ? 1 : code ?? 1);
});
for (const sig of ['SIGINT', 'SIGTERM', 'SIGHUP']) process.on(sig, () => stop(0));

// Any HTTP answer (401 without an account) means it serves.
const deadline = Date.now() + Number(opt['ready-timeout']);
for (;;) {
  try {
    await fetch(`http://127.0.0.1:${port}/`, { method: 'OPTIONS', signal: AbortSignal.timeout(1000) });
    break;
  } catch {
    if (Date.now() > deadline) {
      console.error(`radicale: no answer on 127.0.0.1:${port}`);
      stop(1);
      break;
    }
    await new Promise((r) => setTimeout(r, 100));
  }
}
if (!stopping) console.log(`radicale: ready on http://127.0.0.1:${port}/ (data in ${dir})`);
