// Real calls between signed-in users: Kamailio and the stand-in service on
// loopback, one Chromium per user with a fake microphone, all inside a
// private network namespace (the file re-runs itself under `unshare -n`).
// Media is judged from each page's own peer connections, signalling from the
// SIP messages on each page's registrar socket.
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { startKamailio } from './lib/kamailio.mjs';
import { exitOnStopSignals, inPrivateNetwork, privateNetworkUnavailable, runInPrivateNetwork } from './lib/netns.mjs';
import { openPhone, tmpWav, waitRegistered } from './lib/phone.mjs';
import { startService } from './lib/service.mjs';

const SIP_DOMAIN = 'sip.test';
const WS_PORT = 5066;

if (!inPrivateNetwork()) {
  const unavailable = privateNetworkUnavailable();
  if (unavailable) describe('calls between signed-in users', { skip: unavailable }, () => {});
  else process.exitCode = await runInPrivateNetwork(import.meta.url);
} else {
  exitOnStopSignals();
  suite();
}

function suite() {
  let tmp;
  let kamailio;
  let service;
  const phones = {};

  before(async () => {
    tmp = tmpWav();
    const sipDb = path.join(tmp.dir, 'subscriber.sqlite');
    kamailio = await startKamailio({ wsPort: WS_PORT, domain: SIP_DOMAIN, db: sipDb });
    service = await startService({ port: 8080, sip: { db: sipDb, domain: SIP_DOMAIN, wsPort: WS_PORT } });
    tmp.sipDb = sipDb;
    const [anna, ben, admin] = await Promise.all(
      ['anna@demo.test', 'ben@demo.test', 'admin@demo.test'].map((email) =>
        openPhone({ origin: service.origin, email, sipPort: WS_PORT, wav: tmp.wav })),
    );
    Object.assign(phones, { anna, ben, admin });
  });

  after(async () => {
    for (const p of Object.values(phones)) {
      if (process.env.CALLS_DEBUG) console.log(`--- ${p.email}\n${p.log.join('\n')}`);
      await p.close();
    }
    await service?.stop();
    await kamailio?.stop();
    if (tmp) fs.rmSync(tmp.dir, { recursive: true, force: true });
  });

  describe('calls between signed-in users', () => {
    test('each user registers with the registrar and shows the SIP mark', async () => {
      for (const p of Object.values(phones)) {
        await waitRegistered(p.page);
        const sip = await p.page.evaluate(() => ({ status: window.__sip.status, registered: window.__sip.registered }));
        assert.deepEqual(sip, { status: 'registered', registered: true }, p.email);
        assert.equal(await p.page.locator('.banner-sip').count(), 0, p.email);
        const ok = (await p.page.evaluate(() => window.__sipLog.filter((m) => m.dir === 'in' && m.first === 'SIP/2.0 200 OK' && /CSeq: \d+ REGISTER/.test(m.text)).length));
        assert.ok(ok >= 1, `${p.email}: no 200 to a REGISTER seen on the socket`);
      }
    });
  });
}
