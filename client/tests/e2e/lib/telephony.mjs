// The telephony the call tests share: Kamailio with its subscriber table in
// a temporary folder, the stand-in service on port 8080 provisioning it and
// hearing its telephony feed (so line states and call boards follow the real
// calls), and optionally one signed-in browser phone per user. Meant for a
// private network namespace (netns.mjs): the SIP ports are fixed.
import crypto from 'node:crypto';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { freePort } from '../../../../tests/e2e/lib/proc.mjs';
import { heldRelay } from './held-socket.mjs';
import { startKamailio } from './kamailio.mjs';
import { openPhone, tmpWav, waitRegistered } from './phone.mjs';
import { SERVICE_DIR, startService } from './service.mjs';

export const SIP_DOMAIN = 'sip.test';
/** The demo company's own SIP domain under SIP_DOMAIN. */
export const COMPANY_SIP_DOMAIN = `demo.${SIP_DOMAIN}`;
export const WS_PORT = 5066;
/** Kamailio admits WebSocket handshakes from this port's origin only. */
export const SERVICE_PORT = 8080;

/**
 * Starts Kamailio and the service. `phones`: name → email of users whose
 * browser phones open signed in (and, unless `registered` is false, wait for
 * their registration). `relay`: the registrar's WebSocket is handed out
 * behind a relay that can hold handshakes (held-socket.mjs); the phones use
 * it too. Resolves with what the tests use; `stop()` ends it all, also after
 * a failed start.
 */
export async function startTelephony({ phones = {}, registered = true, relay: withRelay = false } = {}) {
  const { dir, wav } = tmpWav();
  const sipDb = path.join(dir, 'subscriber.sqlite');
  const feed = { port: await freePort(), secret: crypto.randomBytes(18).toString('base64url') };
  const kamailioOptions = { wsPort: WS_PORT, domain: SIP_DOMAIN, db: sipDb, feed };
  const t = {
    dir,
    wav,
    sipDb,
    feed,
    kamailio: null,
    relay: null,
    service: null,
    /** name → phone of `phones`. */
    phones: {},
    /** The registrar's WebSocket address the phones use. */
    get wsUrl() {
      return `ws://127.0.0.1:${t.sipPort}/ws`;
    },
    get sipPort() {
      return t.relay ? t.relay.port : WS_PORT;
    },
    /** Kamailio again after `kamailio.stop()`, with the same table and feed. */
    async restartKamailio() {
      t.kamailio = await startKamailio(kamailioOptions);
      return t.kamailio;
    },
    /** A further browser phone, signed in as `email` (closed by `stop()`). */
    async openPhone(name, email) {
      const phone = await openPhone({ origin: t.service.origin, email, sipPort: t.sipPort, wav });
      t.phones[name] = phone;
      return phone;
    },
    async stop() {
      for (const p of Object.values(t.phones)) await p.close();
      await t.service?.stop();
      await t.relay?.stop();
      await t.kamailio?.stop();
      fs.rmSync(dir, { recursive: true, force: true });
    },
  };
  try {
    t.kamailio = await startKamailio(kamailioOptions);
    if (withRelay) t.relay = await heldRelay({ upstreamPort: WS_PORT });
    t.service = await startService({
      port: SERVICE_PORT,
      sipWsUrl: t.relay ? t.wsUrl : undefined,
      sip: { db: sipDb, domain: SIP_DOMAIN, wsPort: WS_PORT },
      feed,
    });
    await Promise.all(Object.entries(phones).map(([name, email]) => t.openPhone(name, email)));
    if (registered) await Promise.all(Object.values(t.phones).map((p) => waitRegistered(p.page)));
  } catch (e) {
    await t.stop();
    throw e;
  }
  return t;
}

/** A module of the service's own TypeScript (the subscriber table, the SIP test client), loaded through its tsx. */
export async function serviceModule(file) {
  // The import form of tsx's API, found through the service's own install
  // (the require form of it cannot start its loader from here).
  const pkgFile = createRequire(path.join(SERVICE_DIR, 'package.json')).resolve('tsx/package.json');
  const entry = JSON.parse(fs.readFileSync(pkgFile, 'utf8')).exports['./esm/api'].import.default;
  const { tsImport } = await import(pathToFileURL(path.join(path.dirname(pkgFile), entry)).href);
  return tsImport(pathToFileURL(path.join(SERVICE_DIR, file)).href, import.meta.url);
}
