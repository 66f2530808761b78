// Call pickup through the real registrar: a colleague's ringing call is taken
// over by dialling the pickup code. The picker's phone answers the call that
// comes to it at once (it asked for it), its own dial ends quietly with
// "487 Picked Up", and the phone that rang stops ringing. Kamailio and the
// stand-in service on loopback, one Chromium per user, inside a private
// network namespace (the file re-runs itself under `unshare -n`).
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { dial, press, rowsOf, sipSince, waitRows } from './lib/call-rows.mjs';
import { exitOnStopSignals, inPrivateNetwork, privateNetworkUnavailable, runInPrivateNetwork } from './lib/netns.mjs';
import { startTelephony } from './lib/telephony.mjs';

/** Tones the page synthesised since `t` (ringtone, ringback, key tones). */
const tonesSince = (p, t) => p.page.evaluate((t) => window.__osc.filter((at) => at >= t).length, t);

function suite() {
  let tel;

  before(async () => {
    tel = await startTelephony({ phones: { anna: 'anna@demo.test', ben: 'ben@demo.test', admin: 'admin@demo.test' } });
  });

  after(() => tel?.stop());

  describe('call pickup', () => {
    test('"**<extension>" takes over the call ringing there: answered without ringing, no failure shown', async () => {
      const { anna, ben, admin } = tel.phones;
      await dial(ben, '101');
      await waitRows(anna, ['in ringing']);
      const since = Date.now();
      await dial(admin, '**101');

      await waitRows(admin, ['in established']);
      await waitRows(ben, ['out established']);
      await waitRows(anna, []);
      const [branch] = await sipSince(admin, 'in', /^INVITE /, since);
      assert.match(branch.text, /^X-Orvo-Pickup: 101\r?$/m);
      assert.equal((await sipSince(admin, 'in', /^SIP\/2\.0 487 Picked Up/, since)).length, 1, 'the dial itself ended "487 Picked Up"');
      assert.equal(await tonesSince(admin, since), 0, 'no ringtone and no ringback at the picker');
      const shown = await admin.page.locator('body').innerText();
      assert.doesNotMatch(shown, /fehlgeschlagen/, shown);

      await press(ben, 'Auflegen');
      await Promise.all([waitRows(admin, []), waitRows(ben, [])]);
      assert.deepEqual(await rowsOf(anna), []);
    });
  });
}

if (!inPrivateNetwork()) {
  const unavailable = privateNetworkUnavailable();
  if (unavailable) describe('call pickup', { skip: unavailable }, () => {});
  else process.exitCode = await runInPrivateNetwork(import.meta.url);
} else {
  exitOnStopSignals();
  suite();
}
