// Runs a test file again inside a private network namespace with only
// loopback up: Kamailio's fixed ports cannot clash with anything else on the
// machine, and nothing the browsers do can leave it. The re-run shares the
// parent's stdout, so the test runner reads its reports as the file's own.
import { spawn, spawnSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';

const MARK = 'TAVRIN_PRIVATE_NETWORK';

/** True in the re-run inside the namespace. */
export function inPrivateNetwork() {
  return process.env[MARK] === '1';
}

/** Why this machine cannot give a private network namespace, or null when it can. */
export function privateNetworkUnavailable() {
  if (typeof process.getuid !== 'function' || process.getuid() !== 0) return 'needs root for a private network namespace (unshare -n)';
  const probe = spawnSync('unshare', ['-n', 'sh', '-c', 'ip link set lo up'], { stdio: 'ignore', timeout: 10000 });
  if (probe.error) return `unshare or ip not usable: ${probe.error.message}`;
  if (probe.status !== 0) return `unshare -n with "ip link set lo up" failed (exit ${probe.status})`;
  return null;
}

/**
 * Re-runs `moduleUrl` (the calling file) with the same Node flags and arguments inside
 * `unshare -n`; resolves with its exit code. Signals to this process are
 * passed on so that the re-run can stop what it started.
 */
export function runInPrivateNetwork(moduleUrl) {
  const file = fileURLToPath(moduleUrl);
  const child = spawn(
    'unshare',
    ['-n', 'sh', '-c', 'ip link set lo up && exec "$@"', 'sh', process.execPath, ...process.execArgv, file, ...process.argv.slice(2)],
    { stdio: 'inherit', env: { ...process.env, [MARK]: '1' } },
  );
  const forward = (sig) => child.kill(sig);
  for (const sig of ['SIGINT', 'SIGTERM']) process.on(sig, forward);
  return new Promise((resolve) => {
    child.on('error', (e) => {
      console.error(`private network: ${e.message}`);
      resolve(1);
    });
    child.on('exit', (code, signal) => resolve(code ?? (signal ? 1 : 0)));
  });
}

/** In the re-run: a stop signal ends the process through its exit handlers, which end the process groups it started. */
export function exitOnStopSignals() {
  for (const sig of ['SIGINT', 'SIGTERM']) process.on(sig, () => process.exit(130));
}
