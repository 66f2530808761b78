// The stand-in service, started the documented way on a loopback port with
// the built client. Its log is kept: sign-in codes and links are read from it.
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { freePort, spawnGroup, stopGroup, waitFor } from '../../../../tests/e2e/lib/proc.mjs';
import { DIST } from './serve.mjs';

export const SERVICE_DIR = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../../../service');
export const DEMO_PASSWORD = 'demo-e2e';


/**
 * `db`: ":memory:" or an absolute file path (kept across restarts).
 * `sipWsUrl`: the SIP WebSocket address the session record hands out.
 * `sip`: `{db, domain, wsPort}` of a running Kamailio, whose subscriber table
 * the service then provisions.
 * `feed`: `{port, secret}` of Kamailio's telephony feed, which line states
 * and call boards come from.
 */
export async function startService({ port, db = ':memory:', sipWsUrl, sip, feed } = {}) {
  port ??= await freePort();
  const args = ['--prefix', SERVICE_DIR, 'start', '--', '--port', String(port), '--db', db, '--demo-password', DEMO_PASSWORD, '--client-dir', DIST];
  if (sipWsUrl) args.push('--sip-ws-url', sipWsUrl);
  if (sip) args.push('--sip-db', sip.db, '--sip-domain', sip.domain, '--sip-ws-port', String(sip.wsPort));
  if (feed) args.push('--sip-feed-port', String(feed.port));
  const env = { ...process.env, NO_COLOR: '1', ...(feed ? { TAVRIN_SIP_FEED_SECRET: feed.secret } : {}) };
  const child = spawnGroup('npm', args, { stdio: ['ignore', 'pipe', 'pipe'], env });
  let log = '';
  child.stdout.on('data', (d) => (log += d));
  child.stderr.on('data', (d) => (log += d));
  const service = {
    port,
    origin: `http://127.0.0.1:${port}`,
    log: () => log,
    stop: () => stopGroup(child),
    /** A JSON POST from this process, carrying the service's own origin as its pages' requests do. */
    post(apiPath, body, headers = {}) {
      return fetch(`${service.origin}${apiPath}`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', Origin: service.origin, ...headers },
        body: JSON.stringify(body),
      });
    },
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

/**
 * A page expression that signs `email` in through the service's API, sent
 * from a page of the service: the request carries the service's own origin,
 * as the sign-in form's does, and the session cookie lands in that page's
 * browser profile. Resolves with "200", or the status and the answer.
 */
export function signInScript(email, password = DEMO_PASSWORD) {
  const init = { method: 'POST', credentials: 'include', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ email, password }) };
  return `fetch('/api/auth/login', ${JSON.stringify(init)}).then(async (r) => r.ok ? String(r.status) : r.status + ' ' + await r.text())`;
}

/** Signs a page of the service in (see signInScript) with `evaluate`, a page's or a host's; throws unless the service agreed. */
export async function signInThroughApi(evaluate, email, password) {
  const answer = await evaluate(signInScript(email, password));
  if (answer !== '200') throw new Error(`sign-in of ${email} through the API: ${answer}`);
}

/** Signs `page` in as `email` through the API and opens the main screen of `origin`. */
export async function openSignedIn(page, origin, email) {
  await page.goto(`${origin}/`);
  await signInThroughApi((s) => page.evaluate(s), email);
  await page.goto(`${origin}/`);
  await page.waitForSelector('.main-screen');
}

/** Radicale through the service's start script, on a free loopback port with a fresh data folder `dir`. */
export async function startRadicale(dir) {
  const port = await freePort();
  const child = spawnGroup(process.execPath, [path.join(SERVICE_DIR, 'radicale', 'start.mjs'), '--port', String(port), '--dir', dir], { stdio: ['ignore', 'pipe', 'pipe'] });
  let log = '';
  child.stdout.on('data', (d) => (log += d));
  child.stderr.on('data', (d) => (log += d));
  await waitFor(() => {
    if (child.exitCode !== null) throw new Error(`radicale exited (${child.exitCode}): ${log.slice(-2000)}`);
    return log.includes('radicale: ready');
  }, { timeoutMs: 30000, intervalMs: 50, what: () => `Radicale on port ${port}: ${log.slice(-1000)}` });
  return { url: `http://127.0.0.1:${port}/`, stop: () => stopGroup(child) };
}
