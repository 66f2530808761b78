// The company block list against the real registrar: a number blocked
// through the service's API is refused by Kamailio with 486 Busy Here and
// never rings, while other callers still get through. Kamailio and the
// stand-in service on loopback, one Chromium per user, inside a private
// network namespace (the file re-runs itself under `unshare -n`).
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { waitFor } from '../../../tests/e2e/lib/proc.mjs';
import { dial, press, rowsOf, sipSince, waitRows } from './lib/call-rows.mjs';
import { exitOnStopSignals, inPrivateNetwork, privateNetworkUnavailable, runInPrivateNetwork } from './lib/netns.mjs';
import { pageApi as api } from './lib/page-api.mjs';
import { startTelephony } from './lib/telephony.mjs';

function suite() {
  let tel;
  let phones = {};

  before(async () => {
    tel = await startTelephony({ phones: { anna: 'anna@demo.test', ben: 'ben@demo.test', admin: 'admin@demo.test' } });
    ({ phones } = tel);
  });

  after(() => tel?.stop());

  /** `caller` dials Anna's extension; resolves once it is ringing at Anna. */
  async function ringsAtAnna(caller) {
    const { anna } = phones;
    await dial(caller, '101');
    await waitRows(anna, ['in ringing']);
    await waitRows(caller, ['out ringing']);
    await press(caller, 'Auflegen');
    await Promise.all([waitRows(anna, []), waitRows(caller, [])]);
  }

  describe('company block list', () => {
    test('a blocked number hears busy from the registrar and never rings; another caller still rings', async () => {
      const { anna, ben, admin } = phones;
      const added = await api(anna, 'POST', '/api/calls/blocklist', { number: '102', label: 'Ben (gesperrt)' });
      assert.equal(added.status, 200, JSON.stringify(added.body));
      assert.deepEqual((await api(ben, 'GET', '/api/calls/blocklist?number=102')).body, { blocked: true, entry: added.body.item });

      const since = Date.now();
      await dial(ben, '101');
      const refused = await waitFor(async () => {
        const busy = await sipSince(ben, 'in', /^SIP\/2\.0 486 /, since);
        return busy.length > 0 && busy;
      }, { what: "Ben's call refused with 486" });
      assert.match(refused[0].text, /^CSeq: \d+ INVITE\r$/m);
      await waitRows(ben, []);
      assert.deepEqual(await sipSince(anna, 'in', /^INVITE /, since), []);
      assert.deepEqual(await rowsOf(anna), []);

      await ringsAtAnna(admin);
    });

    test('after the block is lifted the number rings again', async () => {
      const { anna, ben } = phones;
      const { body } = await api(anna, 'GET', '/api/calls/blocklist?number=102');
      assert.equal((await api(anna, 'DELETE', `/api/calls/blocklist/${body.entry.id}`)).status, 200);
      await ringsAtAnna(ben);
    });
  });
}

if (!inPrivateNetwork()) {
  const unavailable = privateNetworkUnavailable();
  if (unavailable) describe('company block list', { skip: unavailable }, () => {});
  else process.exitCode = await runInPrivateNetwork(import.meta.url);
} else {
  exitOnStopSignals();
  suite();
}
