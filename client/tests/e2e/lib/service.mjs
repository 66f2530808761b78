// The stand-in service, started the documented way on a loopback port with
// the built client. Its log is kept: sign-in codes and links are read from it.
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { freePort, spawnGroup, stopGroup, waitFor } from './proc.mjs';
import { DIST } from './serve.mjs';

export const SERVICE_DIR = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../../../service');
export const DEMO_PASSWORD = 'demo-e2e';


/**
 * `db`: ":memory:" or an absolute file path (kept across restarts).
 * `sipWsUrl`: the SIP WebSocket address the session record hands out.
 * `sip`: `{db, domain, wsPort}` of a running Kamailio, whose subscriber table
 * the service then provisions.
 */
export async function startService({ port, db = ':memory:', sipWsUrl, sip } = {}) {
  port ??= await freePort();
  const args = ['--prefix', SERVICE_DIR, 'start', '--', '--port', String(port), '--db', db, '--demo-password', DEMO_PASSWORD, '--client-dir', DIST];
  if (sipWsUrl) args.push('--sip-ws-url', sipWsUrl);
  if (sip) args.push('--sip-db', sip.db, '--sip-domain', sip.domain, '--sip-ws-port', String(sip.wsPort));
  const child = spawnGroup('npm', args, { stdio: ['ignore', 'pipe', 'pipe'], env: { ...process.env, NO_COLOR: '1' } });
  let log = '';
  child.stdout.on('data', (d) => (log += d));
  child.stderr.on('data', (d) => (log += d));
  const service = {
    port,
    origin: `http://127.0.0.1:${port}`,
    log: () => log,
    stop: () => stopGroup(child),
    /** The newest line of the log matching `re` after `from` characters, as its first group. */
    async fromLog(re, from = 0) {
      return waitFor(() => {
        const all = [...log.slice(from).matchAll(new RegExp(re, 'g'))];
        return all.length ? all[all.length - 1][1] : null;
      }, { timeoutMs: 10000, what: `${re} in the service log` });
    },
  };
  try {
    await waitFor(() => {
      if (child.exitCode !== null) throw new Error(`service exited (${child.exitCode}): ${log.slice(-2000)}`);
      return log.includes(`tavrin-service: listening on http://127.0.0.1:${port}`);
    }, { timeoutMs: 60000, intervalMs: 50, what: () => `the service on port ${port}: ${log.slice(-1000)}` });
  } catch (e) {
    await service.stop();
    throw e;
  }
  return service;
}
