// Kamailio through the service's start script (its own process group, ready
// once it answers an OPTIONS). Stopping the script stops Kamailio's group; a
// group left behind all the same is killed here.
import path from 'node:path';
import { groupAlive, spawnGroup, stopForeignGroup, stopGroup, waitFor } from '../../../../tests/e2e/lib/proc.mjs';
import { SERVICE_DIR } from './service.mjs';

/** `feed`: `{port, secret}` of the telephony feed Kamailio offers the service (off without it). */
export async function startKamailio({ udpPort = 5060, wsPort = 5066, domain, db, feed = null }) {
  const args = [path.join(SERVICE_DIR, 'kamailio', 'start.mjs'), '--udp-port', String(udpPort), '--ws-port', String(wsPort), '--domain', domain, '--db', db];
  if (feed) args.push('--feed-port', String(feed.port));
  const env = feed ? { ...process.env, TAVRIN_SIP_FEED_SECRET: feed.secret } : process.env;
  const child = spawnGroup(process.execPath, args, { stdio: ['ignore', 'pipe', 'pipe'], env });
  let log = '';
  child.stdout.on('data', (d) => (log += d));
  child.stderr.on('data', (d) => (log += d));
  let pid = null;
  const kamailio = {
    wsUrl: `ws://127.0.0.1:${wsPort}/ws`,
    log: () => log,
    async stop() {
      await stopGroup(child, 5000);
      if (pid && groupAlive(pid)) await stopForeignGroup(pid, 500);
    },
  };
  try {
    const line = await waitFor(() => {
      if (child.exitCode !== null) throw new Error(`start script exited (${child.exitCode}): ${log.slice(-2000)}`);
      return log.split('\n').find((l) => l.startsWith('kamailio: ready'));
    }, { timeoutMs: 20000, intervalMs: 20, what: () => `Kamailio to be ready: ${log.slice(-1000)}` });
    pid = Number(/\(pid (\d+)\)/.exec(line)?.[1]) || null;
  } catch (e) {
    await kamailio.stop();
    throw e;
  }
  return kamailio;
}
