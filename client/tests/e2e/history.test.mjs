// A recorded call and the call history, end to end: Ben calls Anna, she
// answers, records with consent and the call ends; her after-call dialog
// stores the recording, which the service hands back as the 16 kHz mono WAV
// with Ben's tone in it, and summarises it through the stand-in back-end. Both
// call lists show the call; a call Anna missed raises her "Anrufe" badge until
// she opens the list. Kamailio and the stand-in service on loopback, one
// Chromium per user whose fake microphone plays its own tone, inside a private
// network namespace (the file re-runs itself under `unshare -n`).
import { after, afterEach, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { waitFor } from '../../../tests/e2e/lib/proc.mjs';
import { dial, press, recoveringSteps, rowsOf, waitRows } from './lib/call-rows.mjs';
import { exitOnStopSignals, inPrivateNetwork, privateNetworkUnavailable, runInPrivateNetwork } from './lib/netns.mjs';
import { openPhone, rtpCounters, sineWav, waitRegistered, waitRtpBothWays } from './lib/phone.mjs';
import { startTelephony } from './lib/telephony.mjs';

// Anna's microphone plays the harness's 440 Hz tone; Ben's plays this one, so
// that the recording tells the far end from the near one.
const BEN_HZ = 1000;
const ANNA_HZ = 440;
const ANNA = { name: 'Anna Albers', ext: '101' };
const BEN = { name: 'Ben Brandt', ext: '102' };
const WRAP_UP = { name: 'KI-Gesprächsnotiz' };

/** The fields of a 16-bit PCM WAV file and its samples; throws on anything else. */
function readWav(buf) {
  assert.ok(buf.length >= 44, `${buf.length} bytes`);
  assert.equal(buf.toString('latin1', 0, 4), 'RIFF');
  assert.equal(buf.readUInt32LE(4), buf.length - 8, 'RIFF size');
  assert.equal(buf.toString('latin1', 8, 16), 'WAVEfmt ');
  const fmt = {
    chunk: buf.readUInt32LE(16),
    format: buf.readUInt16LE(20),
    channels: buf.readUInt16LE(22),
    rate: buf.readUInt32LE(24),
    byteRate: buf.readUInt32LE(28),
    align: buf.readUInt16LE(32),
    bits: buf.readUInt16LE(34),
  };
  assert.equal(buf.toString('latin1', 36, 40), 'data');
  const dataBytes = buf.readUInt32LE(40);
  assert.equal(dataBytes, buf.length - 44, 'data size');
  const samples = new Float32Array(dataBytes / 2);
  for (let i = 0; i < samples.length; i++) samples[i] = buf.readInt16LE(44 + i * 2) / 32768;
  return { fmt, samples };
}

/** Power of `hz` in `x` (Goertzel), scaled so that a sine of amplitude A gives A²/2. */
function tonePower(x, hz, rate) {
  const w = (2 * Math.PI * hz) / rate;
  const c = 2 * Math.cos(w);
  let s1 = 0;
  let s2 = 0;
  for (let i = 0; i < x.length; i++) {
    const s0 = x[i] + c * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  const re = s1 - s2 * Math.cos(w);
  const im = s2 * Math.sin(w);
  return (2 * (re * re + im * im)) / (x.length * x.length);
}

/** The strongest frequency of `x` in 10 Hz steps from 100 Hz to 4 kHz, leaving out `skip` ± 50 Hz; with each one's share of the signal's power. */
function strongestTone(x, rate, skip = []) {
  const mean = x.reduce((s, v) => s + v * v, 0) / x.length;
  let best = { hz: 0, share: 0 };
  for (let hz = 100; hz <= 4000; hz += 10) {
    if (skip.some((f) => Math.abs(hz - f) <= 50)) continue;
    const share = tonePower(x, hz, rate) / mean;
    if (share > best.share) best = { hz, share };
  }
  return best;
}

const text = (locator) => locator.innerText().then((t) => t.trim());

/** The page's first page of the call list through the service's API. */
async function interactions(p) {
  const res = await p.page.request.get(`${p.origin}/api/interactions?limit=20`);
  assert.equal(res.status(), 200);
  return (await res.json()).interactions;
}

/** The first row of the page's call table once it shows `name`, as {direction, cells}. */
async function firstHistoryRow(p, name) {
  await p.page.locator('.rail-entry[data-nav-id="hist"]').click();
  const first = p.page.locator('table.hist-table tr.hist-row').first();
  await waitFor(async () => (await first.count()) > 0 && (await text(first.locator('td').nth(1))).startsWith(name), {
    timeoutMs: 10000,
    what: `${p.email}: the call list beginning with ${name}`,
  });
  return {
    direction: /\bhist-(in|out|missed)\b/.exec(await first.getAttribute('class'))[1],
    cells: await first.locator('td').evaluateAll((tds) => tds.map((td) => td.innerText.trim())),
  };
}

function suite() {
  let tel;
  let anna;
  let ben;

  before(async () => {
    tel = await startTelephony({ phones: { anna: 'anna@demo.test' } });
    anna = tel.phones.anna;
    const wav = sineWav(path.join(tel.dir, 'ben.wav'), { hz: BEN_HZ });
    ben = await openPhone({ origin: tel.service.origin, email: 'ben@demo.test', sipPort: tel.sipPort, wav });
    tel.phones.ben = ben;
    await waitRegistered(ben.page);
    for (const p of [anna, ben]) p.origin = tel.service.origin;
  });

  after(async () => {
    await tel?.stop();
  });

  // A failed step may leave a call or a dialog behind: such pages start over.
  const step = recoveringSteps({ test, afterEach }, async () => {
    for (const p of [anna, ben]) {
      if ((await rowsOf(p)).length === 0 && (await rtpCounters(p.page)).length === 0 && (await p.page.getByRole('dialog').count()) === 0) continue;
      await p.page.reload();
      await waitRegistered(p.page);
    }
  });

  describe('a recorded call and the call history', () => {
    /** Filled by the first step: the call's talk time and its time from the dialling on, as measured here. */
    const call = { seconds: 0, fromDial: 0, id: null };

    step('Anna records the answered call with consent; at its end the wrap-up stores a 16 kHz mono WAV holding Ben\'s tone', async (t) => {
      const dialled = Date.now();
      await dial(ben, ANNA.ext);
      await waitRows(anna, ['in ringing']);
      await press(anna, 'Annehmen');
      await waitRows(anna, ['in established']);
      await waitRows(ben, ['out established']);
      const answered = Date.now();
      await Promise.all([waitRtpBothWays(anna.page), waitRtpBothWays(ben.page)]);

      await anna.page.getByRole('button', { name: 'Aufnahme', exact: true }).click();
      const consent = anna.page.getByRole('dialog', { name: 'Gespräch aufzeichnen' });
      const startButton = consent.getByRole('button', { name: 'Aufzeichnung starten' });
      assert.equal(await startButton.isDisabled(), true, 'no start before the box is ticked');
      await consent.getByRole('checkbox').check();
      await startButton.click();
      const recordedFrom = Date.now();
      await anna.page.getByRole('button', { name: 'Stopp', exact: true, pressed: true }).waitFor({ timeout: 5000 });
      assert.equal(await consent.count(), 0);

      // Three seconds of Ben's audio received while recording (50 packets a second).
      const rx = async () => (await rtpCounters(anna.page))[0]?.rx ?? 0;
      const from = await rx();
      await waitFor(async () => (await rx()) - from >= 150, { timeoutMs: 10000, what: 'three seconds of received audio' });

      await press(ben, 'Auflegen');
      const ended = Date.now();
      await Promise.all([waitRows(anna, []), waitRows(ben, [])]);
      call.seconds = (ended - answered) / 1000;
      call.fromDial = (ended - dialled) / 1000;

      const wrapUp = anna.page.getByRole('dialog', WRAP_UP);
      await wrapUp.getByRole('button', { name: /^Zusammenfassung/ }).waitFor({ timeout: 15000 });

      const mine = await interactions(anna);
      const recorded = mine.filter((r) => r.recording_url);
      assert.equal(recorded.length, 1, JSON.stringify(mine));
      // The recorded call is the registrar's row of the call, not a second one.
      assert.equal(mine.filter((r) => r.phone_e164 === BEN.ext).length, 1, JSON.stringify(mine));
      call.id = recorded[0].id;

      const res = await anna.page.request.get(`${anna.origin}${recorded[0].recording_url}`);
      assert.equal(res.status(), 200);
      const { fmt, samples } = readWav(await res.body());
      assert.deepEqual(fmt, { chunk: 16, format: 1, channels: 1, rate: 16000, byteRate: 32000, align: 2, bits: 16 });
      const recordedMs = ended - recordedFrom;
      // Audio blocks still under way at either end may add or lose up to a few hundred ms.
      assert.ok(Math.abs(samples.length / 16 - recordedMs) < 1000, `${samples.length / 16000} s recorded over ${recordedMs} ms`);

      // The middle of the recording, past the start and the end of the audio.
      // How loud each side ends up varies with the browsers' audio processing,
      // so the far end's tone is looked for beside the near end's own.
      const middle = samples.subarray(16000, samples.length - 8000);
      const nearHarmonics = [1, 2, 3, 4].map((k) => k * ANNA_HZ);
      const far = strongestTone(middle, 16000, nearHarmonics);
      const nearShare = tonePower(middle, ANNA_HZ, 16000) / (middle.reduce((s, v) => s + v * v, 0) / middle.length);
      t.diagnostic(`far end ${far.hz} Hz, share ${far.share.toFixed(3)}; near end ${ANNA_HZ} Hz, share ${nearShare.toFixed(3)}`);
      assert.ok(Math.abs(far.hz - BEN_HZ) <= 10, `strongest tone besides Anna's own: ${far.hz} Hz (share ${far.share.toFixed(3)}), Ben's is ${BEN_HZ} Hz`);
      assert.ok(far.share > 0.02, `Ben's tone carries ${far.share.toFixed(3)} of the power`);
      // Nothing else stands out. The near end's own share is only reported: the
      // browser's echo cancellation and gain control may turn it down to almost
      // nothing while the far end's tone plays (seen at 0.013 to 0.5).
      const other = strongestTone(middle, 16000, [...nearHarmonics, BEN_HZ, 2 * BEN_HZ, 3 * BEN_HZ]);
      assert.ok(other.share < far.share / 4, `another tone at ${other.hz} Hz carries ${other.share.toFixed(3)}`);
    });

    step('"Zusammenfassung" shows the stand-in\'s note, which the service keeps with the call', async () => {
      const wrapUp = anna.page.getByRole('dialog', WRAP_UP);
      await wrapUp.getByRole('button', { name: /^Zusammenfassung/ }).click();
      const note = wrapUp.locator('.wrapup-done p').first();
      await note.waitFor({ timeout: 15000 });
      const summary = await text(note);
      assert.match(summary, /^\[Stand-in ohne KI\]/);
      const stored = (await interactions(anna)).find((r) => r.id === call.id);
      assert.equal(stored.summary, summary);
      await wrapUp.getByRole('button', { name: 'Schließen', exact: true }).click();
      await waitFor(async () => (await anna.page.getByRole('dialog', WRAP_UP).count()) === 0, { what: 'the wrap-up closed' });
    });

    step('both call lists show the call with its direction, partner and duration', async () => {
      const sides = [
        { p: anna, direction: 'in', number: BEN.ext, name: BEN.name, partner: ANNA.name },
        { p: ben, direction: 'out', number: ANNA.ext, name: ANNA.name, partner: BEN.name },
      ];
      for (const side of sides) {
        const [latest] = await interactions(side.p);
        assert.equal(latest.id, call.id, side.p.email);
        assert.deepEqual(
          { direction: latest.direction, missed: latest.missed, phone: latest.phone_e164 },
          { direction: side.direction, missed: false, phone: side.number },
          side.p.email,
        );
        assert.ok(Math.abs(latest.duration_sec - call.seconds) <= 2, `${side.p.email}: ${latest.duration_sec} s listed, ${call.seconds} s measured`);

        const shown = await firstHistoryRow(side.p, side.name);
        const [, name, number, , , duration, , partner] = shown.cells;
        assert.deepEqual(
          { direction: shown.direction, name, number, partner },
          { direction: side.direction, name: side.name, number: side.number, partner: side.partner },
          side.p.email,
        );
        // The list's duration runs from the call's start, its ringing included.
        const [, m, ss] = /^(\d+):(\d\d)$/.exec(duration) ?? [];
        assert.ok(m !== undefined && Math.abs(Number(m) * 60 + Number(ss) - call.fromDial) <= 2, `${side.p.email}: "${duration}" listed, ${call.fromDial} s measured`);
      }
    });

    step('a call Anna missed raises her "Anrufe" badge until she opens the list', async () => {
      const badge = anna.page.locator('.rail-entry[data-nav-id="hist"] .rail-badge');
      // Away from both views of the call list, which count what they show as seen.
      await anna.page.locator('.rail-entry:not([data-nav-id="hist"]):not([data-nav-id="dash"])').first().click();
      assert.equal(await badge.count(), 0);
      // The list counts calls newer than the moment it was last open, which the
      // service's whole-second start times cannot tell apart within that
      // second: the call starts in a later one.
      const leftList = Date.now();
      await waitFor(() => Math.floor(Date.now() / 1000) > Math.floor(leftList / 1000), { intervalMs: 20, what: 'the next second' });

      await dial(ben, ANNA.ext);
      await waitRows(anna, ['in ringing']);
      await press(ben, 'Auflegen');
      await Promise.all([waitRows(anna, []), waitRows(ben, [])]);

      await waitFor(async () => (await badge.count()) === 1 && (await text(badge)) === '1', { timeoutMs: 10000, what: 'the badge "1" on "Anrufe"' });
      const [latest] = await interactions(anna);
      assert.deepEqual({ direction: latest.direction, missed: latest.missed, phone: latest.phone_e164 }, { direction: 'in', missed: true, phone: BEN.ext });

      const shown = await firstHistoryRow(anna, BEN.name);
      assert.equal(shown.direction, 'missed');
      await waitFor(async () => (await badge.count()) === 0, { timeoutMs: 5000, what: 'the badge gone once the list is open' });
    });
  });
}

if (!inPrivateNetwork()) {
  const unavailable = privateNetworkUnavailable();
  if (unavailable) describe('a recorded call and the call history', { skip: unavailable }, () => {});
  else process.exitCode = await runInPrivateNetwork(import.meta.url);
} else {
  exitOnStopSignals();
  suite();
}
