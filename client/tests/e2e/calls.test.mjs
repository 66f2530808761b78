// Real calls between signed-in users: Kamailio and the stand-in service on
// loopback, one Chromium per user with a fake microphone, all inside a
// private network namespace (the file re-runs itself under `unshare -n`).
// Media is judged from each page's own peer connections, signalling from the
// SIP messages on each page's registrar socket.
import { after, afterEach, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { findHostBinary, NO_HOST } from '../../../tests/e2e/lib/host.mjs';
import { run, waitFor } from '../../../tests/e2e/lib/proc.mjs';
import { Session } from '../../../tests/e2e/lib/session.mjs';
import { launchClientHost, signInHost } from './lib/client-host.mjs';
import { exitOnStopSignals, inPrivateNetwork, privateNetworkUnavailable, runInPrivateNetwork } from './lib/netns.mjs';
import { listenForDtmf, rtpCounters, rtpOver, waitRegistered, waitRtpBothWays } from './lib/phone.mjs';
import { startTelephony } from './lib/telephony.mjs';
import { connect, dial, press, recoveringSteps, row, rowsOf, sipSince, waitRows } from './lib/call-rows.mjs';

const delay = (ms) => new Promise((r) => setTimeout(r, ms));

/** With CALLS_DEBUG set: the page's console and its SIP messages (what a failed step leaves to read). */
async function debugDump(p) {
  if (!process.env.CALLS_DEBUG) return;
  const sip = await p.page.evaluate(() => window.__sipLog.filter((m) => !/REGISTER/.test(m.text.slice(0, 400)))
    .map((m) => `${m.t} ${m.dir} ${m.first} ${(m.text.match(/^(Replaces|Refer-To|Event|Subscription-State):.*$/gm) ?? []).join(' | ')}`)).catch(() => []);
  console.log(`--- ${p.email}\n${p.log.join('\n')}\n${sip.join('\n')}`);
  p.log.length = 0;
}

function suite() {
  let tel;
  let service;
  let phones = {};

  before(async () => {
    // Registration is the first test's to check.
    tel = await startTelephony({ phones: { anna: 'anna@demo.test', ben: 'ben@demo.test', admin: 'admin@demo.test' }, registered: false });
    ({ service, phones } = tel);
  });

  after(async () => {
    for (const p of Object.values(phones)) await debugDump(p);
    await tel?.stop();
  });

  // A failed step can leave a call behind, even one a page does not list:
  // such pages start over, so the next step begins without calls. Steps that
  // pass hand their call on to the next one.
  const step = recoveringSteps({ test, afterEach }, async () => {
    for (const p of Object.values(phones)) await debugDump(p);
    for (const p of Object.values(phones)) {
      if ((await rowsOf(p)).length === 0 && (await rtpCounters(p.page)).length === 0) continue;
      await p.page.reload();
      await waitRegistered(p.page);
    }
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

    step('the ringtone repeats while a call rings and stops when the caller gives up', async () => {
      const { anna, ben } = phones;
      const since = Date.now();
      await dial(anna, '102');
      await waitRows(ben, ['in ringing']);
      const rings = () => ben.page.evaluate((t) => window.__osc.filter((s) => s >= t), since);
      await waitFor(async () => {
        const starts = await rings();
        return starts.length > 0 && starts.at(-1) - starts[0] > 1000;
      }, { timeoutMs: 8000, what: async () => `a second ring at the callee (oscillator starts ${JSON.stringify(await rings())})` });
      await press(anna, 'Auflegen');
      await Promise.all([waitRows(anna, []), waitRows(ben, [])]);
      const ended = Date.now();
      // Nothing to wait for when nothing should happen: longer than a ring
      // period, in which no ring may start after the call went.
      await delay(3000);
      assert.deepEqual((await rings()).filter((t) => t > ended), []);
    });

    step('a dialled extension rings at that colleague only', async () => {
      const { anna, ben, admin } = phones;
      const since = Date.now();
      await dial(anna, '102');
      await waitRows(ben, ['in ringing']);
      await waitRows(anna, ['out ringing']);
      const invites = await sipSince(ben, 'in', /^INVITE /, since);
      assert.equal(invites.length, 1);
      assert.match(invites[0].text, /^To: <sip:102@/m);
      assert.deepEqual(await rowsOf(admin), []);
      assert.equal((await sipSince(admin, 'in', /^INVITE /, since)).length, 0);
    });

    step('answering connects both with audio both ways', async () => {
      const { anna, ben } = phones;
      await press(ben, 'Annehmen');
      await waitRows(ben, ['in established']);
      await waitRows(anna, ['out established']);
      await Promise.all([waitRtpBothWays(anna.page), waitRtpBothWays(ben.page)]);
      // Each side hears the other's tone, not silence.
      const [a, b] = await Promise.all([rtpOver(anna.page), rtpOver(ben.page)]);
      assert.ok(a.energy > 0 && b.energy > 0, `received audio energy ${a.energy} / ${b.energy}`);
    });

    step('hold: the held side stops sending while the holder still sends; resume restores both ways', async () => {
      const { anna, ben } = phones;
      const since = Date.now();
      await press(anna, 'Halten');
      await waitRows(anna, ['out established held']);
      const [offer] = await sipSince(anna, 'out', /^INVITE /, since);
      assert.match(offer.text, /^a=sendonly\r$/m);
      const [answer] = await sipSince(anna, 'in', /^SIP\/2\.0 200 /, since);
      assert.match(answer.text, /^a=recvonly\r$/m);
      await waitFor(async () => (await rtpOver(anna.page, 300)).rx <= 2, { what: 'the held side to stop sending' });
      const [a, b] = await Promise.all([rtpOver(anna.page), rtpOver(ben.page)]);
      assert.ok(a.rx <= 2, `the holder still received ${a.rx} packets`);
      assert.ok(a.tx >= 20 && b.rx >= 20, `the holder's audio: sent ${a.tx}, received ${b.rx}`);
      assert.deepEqual(await rowsOf(ben), ['in established']);

      await press(anna, 'Fortsetzen');
      await waitRows(anna, ['out established']);
      await Promise.all([waitRtpBothWays(anna.page), waitRtpBothWays(ben.page)]);
    });

    step('mute: the sender track is off and the far end receives silence; unmute brings the tone back', async () => {
      const { anna, ben } = phones;
      const heard = await rtpOver(ben.page);
      assert.ok(heard.energy > 0);
      await press(anna, 'Stummschalten');
      await waitRows(anna, ['out established muted']);
      assert.deepEqual((await rtpCounters(anna.page))[0].senderEnabled, [false]);
      await waitFor(async () => (await rtpOver(ben.page, 300)).energy < heard.energy / 100, { what: 'silence at the far end' });
      const muted = await rtpOver(ben.page);
      assert.ok(muted.rx >= 20, `packets keep flowing (${muted.rx})`);
      assert.ok(muted.energy < heard.energy / 100, `energy while muted ${muted.energy}, before ${heard.energy}`);

      await press(anna, 'Stumm aus');
      await waitRows(anna, ['out established']);
      assert.deepEqual((await rtpCounters(anna.page))[0].senderEnabled, [true]);
      await waitFor(async () => (await rtpOver(ben.page, 500)).energy > heard.energy / 10, { what: 'the tone at the far end again' });
    });

    step('DTMF: the keypad sends the keys in order and the far end receives them', async () => {
      const { anna, ben } = phones;
      const heard = await listenForDtmf(ben.page);
      await press(anna, 'Ziffern');
      const played = () => anna.page.evaluate(() => window.__dtmf.map((d) => d.tone).filter(Boolean));
      for (const [i, key] of ['1', '5', '#'].entries()) {
        await row(anna).getByRole('button', { name: `Taste ${key}`, exact: true }).click();
        // A person's pace: the next key once this one's tone plays.
        await waitFor(async () => (await played()).length > i, { what: `the tone of key ${key}` });
      }
      const tones = await waitFor(async () => {
        const t = await played();
        return t.length >= 3 && t;
      }, { what: 'three DTMF tones' });
      assert.deepEqual(tones, ['1', '5', '#']);
      await waitFor(async () => (await heard.keys()).length >= 3, { what: async () => `three keys at the far end (heard ${await heard.keys()})` });
      assert.deepEqual(await heard.stop(), ['1', '5', '#']);
    });

    step('hanging up clears the call on both sides', async () => {
      const { anna, ben } = phones;
      await press(ben, 'Auflegen');
      await waitRows(ben, []);
      await waitRows(anna, []);
      assert.deepEqual(await rtpCounters(anna.page), []);
      assert.deepEqual(await rtpCounters(ben.page), []);
    });

    step('DTMF: keys pressed faster than the tones play are all sent, in order', async () => {
      const { anna, ben } = phones;
      await connect(anna, ben, '102');
      const since = Date.now();
      await press(anna, 'Ziffern');
      for (const key of ['4', '2', '7']) await row(anna).getByRole('button', { name: `Taste ${key}`, exact: true }).click();
      const reported = () => anna.page.evaluate((t) => window.__dtmf.filter((d) => d.t >= t).map((d) => d.tone), since);
      // The sender reports an empty tone once its queue has run dry.
      await waitFor(async () => {
        const r = await reported();
        return r.filter(Boolean).length >= 3 && r.at(-1) === '';
      }, { timeoutMs: 5000, what: async () => `the queued tones to play out (reported ${JSON.stringify(await reported())})` });
      const tones = (await reported()).filter(Boolean);
      assert.deepEqual(tones, ['4', '2', '7']);
      await press(anna, 'Auflegen');
      await Promise.all([waitRows(anna, []), waitRows(ben, [])]);
    });

    step('blind transfer: the third party rings, answers and talks to the transferred party; the transferring call ends', async () => {
      const { anna, ben, admin } = phones;
      await connect(anna, ben, '102');
      const since = Date.now();
      await press(anna, 'Weiterleiten');
      await row(anna).getByPlaceholder('NST oder Nummer', { exact: true }).fill('100');
      await press(anna, 'verbinden');
      await waitRows(admin, ['in ringing']);
      const [invite] = await sipSince(admin, 'in', /^INVITE /, since);
      assert.match(invite.text, /^From: .*<sip:102@/m);
      await press(admin, 'Annehmen');
      await waitRows(admin, ['in established']);
      await waitRows(anna, []);
      await Promise.all([waitRtpBothWays(admin.page), waitRtpBothWays(ben.page)]);
      await waitRows(ben, ['out established']);
      await press(admin, 'Auflegen');
      await Promise.all([waitRows(admin, []), waitRows(ben, [])]);
    });

    step('attended transfer: "Verbinden" joins the held party with the consulted one and leaves both calls', async () => {
      const { anna, ben, admin } = phones;
      await connect(anna, ben, '102');
      await press(anna, 'Halten');
      await waitRows(anna, ['out established held']);
      await dial(anna, '100');
      await waitRows(admin, ['in ringing']);
      await press(admin, 'Annehmen');
      await waitRows(anna, ['out established held', 'out established']);
      // The consultation's card joins the two; the held card offers no such button.
      await press(anna, 'Verbinden', 1);
      await waitRows(anna, []);
      await waitRows(ben, ['out established']);
      await waitRows(admin, ['in established']);
      await Promise.all([waitRtpBothWays(admin.page), waitRtpBothWays(ben.page)]);
      await press(ben, 'Auflegen');
      await Promise.all([waitRows(admin, []), waitRows(ben, [])]);
    });

    step('a restarted registrar: the phones register again on the "online" check and calls work', async () => {
      const all = Object.values(phones);
      const stopped = Date.now();
      await tel.kamailio.stop();
      for (const p of all) await p.page.waitForSelector('.topbar-sip:not([data-sip="ok"])', { timeout: 10000 });
      // Past the check 1500 ms after the disconnect, which found no registrar:
      // its attempt to reach the registrar has come and gone on every page.
      for (const p of all) {
        await waitFor(() => p.page.evaluate((t) => window.__sipSockets.some((s) => s.t > t && s.closed), stopped),
          { what: `${p.email}: the check after the disconnect` });
      }
      await tel.restartKamailio();
      for (const p of all) await p.page.evaluate(() => window.dispatchEvent(new Event('online')));
      for (const p of all) await waitRegistered(p.page, 5000);
      const { anna, ben } = phones;
      await connect(anna, ben, '102');
      await press(anna, 'Auflegen');
      await Promise.all([waitRows(anna, []), waitRows(ben, [])]);
    });

    step('a SIP password the registrar refuses leaves the phone connecting, with the banner saying so', async () => {
      // Behind the service's back: the registrar now holds another digest for this account.
      const r = await run('sqlite3', [tel.sipDb, "UPDATE subscriber SET ha1 = '00000000000000000000000000000000', ha1b = '00000000000000000000000000000000' WHERE domain LIKE 'nord.%'"]);
      assert.equal(r.code, 0, r.stderr);
      const clara = await tel.openPhone('clara', 'clara@nord.test');
      await waitFor(async () => (await sipSince(clara, 'in', /^SIP\/2\.0 40[13] /)).length >= 2, { what: 'the registrar refusing the answered challenge' });
      assert.equal((await sipSince(clara, 'in', /^SIP\/2\.0 200 /)).length, 0);
      assert.equal(await clara.page.locator('.banner-sip').innerText(), 'SIP: connecting');
      assert.equal(await clara.page.locator('.topbar-sip').getAttribute('data-sip'), 'wait');
      assert.equal(await clara.page.evaluate(() => window.__sip.registered), false);
    });
  });

  describe('a telephone link handed to the desktop host', { skip: NO_HOST }, () => {
    const s = new Session();
    let host;

    after(async () => {
      if (process.env.CALLS_DEBUG && host) {
        const page = await host.evaluate(`JSON.stringify({ api: typeof window.tavrin, state: window.tavrin?.getCallState?.() ?? null, trace: window.__orvoCall ?? null })`).catch((e) => e.message);
        console.log(`--- host\n${(host.stdout + host.stderr).slice(-4000)}\n${page}`);
      }
      await s.stop();
    });

    step('a second start with "tel:102" places exactly one call from the signed-in host', s.guard(async () => {
      const { ben } = phones;
      await s.start({ server: false });
      s.attach('service.log', () => service.log());
      host = await launchClientHost(s, {
        name: 'caller',
        serviceOrigin: service.origin,
        chromiumFlags: ['--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream', '--allow-loopback-in-peer-connection'],
      });
      await signInHost(host, 'anna@demo.test');
      await waitFor(() => host.evaluate(`document.querySelector('.topbar-sip')?.dataset.sip === 'ok'`), { timeoutMs: 30000, what: 'the host page registered' });

      const since = Date.now();
      // The second start hands the link to the running host and ends.
      const second = spawn(findHostBinary(), ['tel:102'], { env: host.env, stdio: 'ignore' });
      const [code] = await once(second, 'exit');
      assert.equal(code, 0);
      await waitRows(ben, ['in ringing'], 15000);
      const callerRows = () => host.evaluate(`[...document.querySelectorAll('li.call-row')].map((e) => e.dataset.direction + ' ' + e.dataset.state)`);
      await waitFor(async () => JSON.stringify(await callerRows()) === '["out ringing"]', { what: 'the host page ringing out' });
      // Longer than the glue's 2-second poll: a second take of the link would dial again.
      await delay(2500);
      assert.equal((await sipSince(ben, 'in', /^INVITE /, since)).length, 1);
      const dials = await host.evaluate(`(window.__orvoCall ?? []).filter((e) => e.ev === 'dial' && e.t >= ${since}).map((e) => e.to)`);
      assert.equal(dials.length, 1);
      assert.match(dials[0], /^sip:102@/);
      await press(ben, 'Ablehnen');
      await waitRows(ben, []);
      await waitFor(async () => (await callerRows()).length === 0, { what: 'the host page without calls' });
    }));
  });
}

if (!inPrivateNetwork()) {
  const unavailable = privateNetworkUnavailable();
  if (unavailable) describe('calls between signed-in users', { skip: unavailable }, () => {});
  else process.exitCode = await runInPrivateNetwork(import.meta.url);
} else {
  exitOnStopSignals();
  suite();
}
