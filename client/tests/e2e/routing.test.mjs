// Call routing set through the service's API, applied by the real registrar
// to calls between the real web client's softphones: do-not-disturb,
// forwarding "always", and the presented number (suppressed for good or for
// one call with "*31"). Kamailio and the stand-in service on loopback, one
// Chromium per user, inside a private network namespace (the file re-runs
// itself under `unshare -n`).
import { after, afterEach, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { waitFor } from '../../../tests/e2e/lib/proc.mjs';
import { dial, press, row, rowsOf, sipSince, waitRows } from './lib/call-rows.mjs';
import { exitOnStopSignals, inPrivateNetwork, privateNetworkUnavailable, runInPrivateNetwork } from './lib/netns.mjs';
import { pageApi as api } from './lib/page-api.mjs';
import { startTelephony } from './lib/telephony.mjs';

async function set(p, method, url, body) {
  const res = await api(p, method, url, body);
  assert.equal(res.status, 200, `${method} ${url}: ${JSON.stringify(res.body)}`);
}

function suite() {
  let tel;
  let phones = {};

  before(async () => {
    tel = await startTelephony({ phones: { anna: 'anna@demo.test', ben: 'ben@demo.test', admin: 'admin@demo.test' } });
    ({ phones } = tel);
  });

  after(() => tel?.stop());

  afterEach(async () => {
    const { anna } = phones;
    await set(anna, 'POST', '/api/calls/dnd', { enabled: false });
    await set(anna, 'DELETE', '/api/calls/forward?type=always');
    await set(anna, 'DELETE', '/api/calls/clip');
  });

  /** `caller` dials; resolves once it rings at `callee`, with the INVITE the callee's page got. Then the caller hangs up. */
  async function ringsAt(caller, number, callee, check = async () => {}) {
    const since = Date.now();
    await dial(caller, number);
    await waitRows(callee, ['in ringing']);
    const [invite] = await sipSince(callee, 'in', /^INVITE /, since);
    await check(invite);
    await press(caller, 'Auflegen');
    await Promise.all([waitRows(callee, []), waitRows(caller, [])]);
  }

  describe('routing settings on real calls', () => {
    test('do-not-disturb: the caller hears busy, the phone never rings', async () => {
      const { anna, ben } = phones;
      await set(anna, 'POST', '/api/calls/dnd', { enabled: true });
      const since = Date.now();
      await dial(ben, '101');
      await waitFor(async () => (await sipSince(ben, 'in', /^SIP\/2\.0 486 /, since)).length > 0, { what: "Ben's call refused with 486" });
      await waitRows(ben, []);
      assert.deepEqual(await sipSince(anna, 'in', /^INVITE /, since), []);
      assert.deepEqual(await rowsOf(anna), []);
    });

    test('forwarding "always" to a colleague: the colleague rings, the user does not', async () => {
      const { anna, ben, admin } = phones;
      await set(anna, 'POST', '/api/calls/forward', { target: '100', type: 'always' });
      const since = Date.now();
      await ringsAt(ben, '101', admin);
      assert.deepEqual(await sipSince(anna, 'in', /^INVITE /, since), []);
    });

    test('the presented number: anonymous for every call, "*31" for one call, then the own number again', async () => {
      const { anna, ben } = phones;
      const anonymous = async (invite) => {
        assert.match(invite.text, /^From: "?Anonymous"? <sip:anonymous@anonymous\.invalid>;tag=/m);
        // The callee's card names nobody and shows no number of Anna's.
        const shown = await row(ben).innerText();
        assert.doesNotMatch(shown, /Anna|101/, shown);
      };
      await set(anna, 'POST', '/api/calls/clip', { clip: 'anonymous' });
      await ringsAt(anna, '102', ben, anonymous);
      await set(anna, 'DELETE', '/api/calls/clip');
      await ringsAt(anna, '*31102', ben, anonymous);
      await ringsAt(anna, '102', ben, async (invite) => {
        assert.match(invite.text, /^From: "Anna Albers" <sip:101@/m);
        await waitFor(async () => /Anna Albers/.test(await row(ben).innerText()), { what: "Anna's name on Ben's card" });
      });
    });
  });
}

if (!inPrivateNetwork()) {
  const unavailable = privateNetworkUnavailable();
  if (unavailable) describe('routing settings on real calls', { skip: unavailable }, () => {});
  else process.exitCode = await runInPrivateNetwork(import.meta.url);
} else {
  exitOnStopSignals();
  suite();
}
