// The door intercom in the desktop host, end to end: the door station
// command (client/tools/door-station) registers the demo station and calls
// Anna, whose host shows the station's camera through its relay; she answers,
// opens the door with the station's code and hangs up, after which no stream
// is left open at the camera. Then the "Kameras" view in the same host.
// Kamailio and the stand-in run on loopback in a private network namespace
// (the file re-runs itself under `unshare -n`).
import { execFileSync } from 'node:child_process';
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { startDoorStation } from '../../tools/door-station/station.mjs';
import { NO_HOST } from '../../../tests/e2e/lib/host.mjs';
import { waitFor } from '../../../tests/e2e/lib/proc.mjs';
import { Session } from '../../../tests/e2e/lib/session.mjs';
import { hostPress } from './lib/call-rows.mjs';
import { launchClientHost, signInHost } from './lib/client-host.mjs';
import { exitOnStopSignals, inPrivateNetwork, privateNetworkUnavailable, runInPrivateNetwork } from './lib/netns.mjs';
import { DEMO_PASSWORD } from './lib/service.mjs';
import { SERVICE_PORT, startTelephony } from './lib/telephony.mjs';

const CALL_FLAGS = ['--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream', '--allow-loopback-in-peer-connection'];
const delay = (ms) => new Promise((r) => setTimeout(r, ms));

/**
 * The service's established connections: peer address → bytes sent so far.
 * Seen from the camera's side, a stream is a connection that keeps sending.
 */
function serviceSockets() {
  const out = execFileSync('ss', ['-Htni', 'state', 'established', `( sport = :${SERVICE_PORT} )`], { encoding: 'utf8' });
  const sent = new Map();
  let peer = null;
  for (const line of out.split('\n')) {
    if (!line.trim()) continue;
    if (!/^\s/.test(line)) {
      peer = line.trim().split(/\s+/).at(-1);
      sent.set(peer, 0);
    } else if (peer) {
      sent.set(peer, Number(/bytes_sent:(\d+)/.exec(line)?.[1] ?? 0));
    }
  }
  return sent;
}

/**
 * Peers the service kept sending to over 2.5 seconds (more than `bytes` in at
 * least three of five half-second spans): the running streams. Requests of a
 * page come in bursts; a camera stream flows on, if slower on a busy machine.
 */
async function streamingPeers(bytes = 1000) {
  const samples = [serviceSockets()];
  for (let i = 0; i < 5; i++) {
    await delay(500);
    samples.push(serviceSockets());
  }
  const last = samples.at(-1);
  return [...last.keys()].filter((peer) => {
    const spans = samples.slice(1).filter((s, i) => (s.get(peer) ?? 0) - (samples[i].get(peer) ?? Infinity) > bytes);
    return spans.length >= 3;
  });
}

/** The call card of the host page: its kind, name, door camera and door message. */
const CARD = `(() => {
  const card = document.querySelector('.cm-slot-primary .call-card') ?? document.querySelector('.cm-panel .call-card');
  if (!card) return null;
  const canvas = card.querySelector('.doorcam canvas.doorcam-picture');
  let frame = null;
  if (canvas && canvas.width > 0) {
    // A digest of the painted pixels: the test picture differs from frame to frame.
    const d = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let h = 0;
    let lit = 0;
    for (let i = 0; i < d.length; i += 4) {
      h = (Math.imul(h, 31) + d[i] + d[i + 1] * 7 + d[i + 2] * 13) >>> 0;
      if (d[i] + d[i + 1] + d[i + 2] > 60) lit++;
    }
    frame = { size: canvas.width + 'x' + canvas.height, digest: h, lit };
  }
  return {
    kind: card.dataset.kind,
    name: card.querySelector('.call-card-name')?.textContent ?? null,
    badge: card.querySelector('.doorcam-badge')?.textContent.trim() ?? null,
    frame,
    img: !!card.querySelector('.doorcam img'),
    message: card.querySelector('.doorcam-message')?.textContent ?? null,
  };
})()`;

/** Distinct painted frames of the card's door camera, until `n` differ. */
async function movingFrames(host, n = 3) {
  const digests = new Set();
  let last;
  await waitFor(async () => {
    last = await host.evaluate(CARD);
    if (last?.frame?.lit > 0) digests.add(last.frame.digest);
    return digests.size >= n;
  }, { timeoutMs: 15000, intervalMs: 150, what: () => `${n} different door camera frames, saw ${digests.size}, last ${JSON.stringify(last)}` });
  return last;
}

function suite() {
  let tel;
  let service;
  const s = new Session();
  let host;
  let station;

  before(async () => {
    tel = await startTelephony();
    ({ service } = tel);
    await s.start({ server: false });
    s.attach('service.log', () => service.log());
    s.attach('kamailio.log', () => tel.kamailio.log());
    s.attach('door-station.log', () => (station ? station.events.join('\n') : ''));
    host = await launchClientHost(s, { name: 'anna', serviceOrigin: service.origin, chromiumFlags: CALL_FLAGS });
    await signInHost(host, 'anna@demo.test');
    await waitFor(() => host.evaluate('window.__sip?.registered === true'), { timeoutMs: 20000, what: "Anna's host registered" });
  });

  after(async () => {
    await station?.close();
    await s.stop();
    await tel?.stop();
  });

  test('the door station rings Anna: its camera through the relay, the open code as DTMF, no stream left after the call', s.guard(async (t) => {
    station = await startDoorStation({ service: service.origin, call: '101', password: DEMO_PASSWORD });
    try {
      await doorCall(t);
    } finally {
      // A failed step leaves no call ringing on into the next test.
      await station.hangUp().catch(() => {});
      await Promise.race([station.done.catch(() => {}), delay(5000)]);
      await station.close();
    }
  }));

  async function doorCall(t) {
    await station.waitForEvent('Ruft 101 an');
    assert.deepEqual(station.events.slice(0, 3), [`Kamera: ${station.camera}`, 'Registriert als 190', 'Ruft 101 an']);
    assert.match(station.camera, /\/api\/cameras\/[\w-]+\/stream\?fps=5$/);

    // Ringing: the card names the station, and its picture moves.
    let seen;
    const ringing = await waitFor(async () => {
      seen = await host.evaluate(CARD);
      // The camera joins the card once the station is looked up and its relay started.
      return seen?.kind === 'incoming' && seen.badge !== null && seen;
    }, { timeoutMs: 15000, what: () => `the ringing card with the door camera, saw ${JSON.stringify(seen)}` });
    assert.deepEqual([ringing.name, ringing.badge], ['Haustür', 'Haustür']);
    const shown = await movingFrames(host);
    // Painted on the canvas that only frames of the host's relay reach.
    assert.equal(shown.img, false);
    t.diagnostic(`door camera frames ${shown.frame.size}`);

    await hostPress(host, 'Annehmen');
    await station.waitForEvent('Angenommen');
    await waitFor(async () => (await host.evaluate(CARD))?.kind === 'established', { what: 'the card of the conversation' });
    await movingFrames(host);
    const streams = await streamingPeers();
    assert.equal(streams.length, 1, `one camera stream while the card shows it: ${JSON.stringify(streams)}`);

    const pressed = await host.evaluate(`(() => {
      const b = document.querySelector('.call-card .doorcam-open');
      b?.click();
      return !!b;
    })()`);
    assert.ok(pressed, 'no "Tür öffnen" on the card');
    await station.waitForEvent('Türöffnungscode erkannt');
    assert.ok(station.events.includes('DTMF empfangen: 1'), JSON.stringify(station.events));
    assert.equal((await host.evaluate(CARD)).message, 'Türcode gesendet');
    // The code went on the call: the service's door opener was not asked.
    assert.doesNotMatch(service.log(), /Tür geöffnet: /);

    await hostPress(host, 'Auflegen');
    const end = await station.done;
    assert.deepEqual(end, { keys: ['1'], opened: true });
    assert.equal(station.events.at(-1), 'Aufgelegt');
    await waitFor(() => !serviceSockets().has(streams[0]), { timeoutMs: 5000, what: `the camera connection ${streams[0]} closed` });
    assert.deepEqual(await streamingPeers(), []);
  }

  test('the "Kameras" view lists the demo cameras with the offline mark, and a camera\'s detail view shows it live', s.guard(async () => {
    await host.evaluate(`document.querySelector('[data-nav-id="cams"]').click()`);
    const tiles = await waitFor(() => host.evaluate(`(() => {
      const tiles = [...document.querySelectorAll('.cams-tile')];
      return tiles.length > 0 && tiles.map((t) => t.querySelector('.cams-tile-name').textContent + (t.querySelector('.cams-offline') ? ' !' : ''));
    })()`), { what: 'the camera tiles' });
    assert.deepEqual(tiles, ['Haustür', 'Lager', 'Parkplatz', 'Hof !']);

    await host.evaluate(`[...document.querySelectorAll('.cams-tile')].find((t) => t.title === 'Lager').click()`);
    const detail = await waitFor(() => host.evaluate(`(() => {
      const d = document.querySelector('.cams-detail');
      const live = d?.querySelector('.cams-live');
      const img = d?.querySelector('.cams-detail-picture img');
      return d && img?.naturalWidth > 0 && { live: live?.getAttribute('aria-pressed'), label: live?.textContent.trim(), src: img.getAttribute('src') };
    })()`), { what: 'the detail view with a picture' });
    assert.deepEqual([detail.live, detail.label], ['true', 'Bewegtbild an']);
    assert.match(detail.src, /\/stream\?_t=\d+$/);
    // Live: what the picture element shows keeps changing.
    const DIGEST = `(() => {
      const img = document.querySelector('.cams-detail-picture img');
      const c = document.createElement('canvas');
      c.width = img.naturalWidth;
      c.height = img.naturalHeight;
      const g = c.getContext('2d');
      g.drawImage(img, 0, 0);
      const d = g.getImageData(0, 0, c.width, c.height).data;
      let h = 0;
      for (let i = 0; i < d.length; i += 4) h = (Math.imul(h, 31) + d[i] + d[i + 1] * 7 + d[i + 2] * 13) >>> 0;
      return h;
    })()`;
    const seen = new Set();
    await waitFor(async () => seen.add(await host.evaluate(DIGEST)).size >= 3, { timeoutMs: 10000, intervalMs: 150, what: () => `3 different pictures in the detail view, saw ${seen.size}` });

    // Back to the grid: the detail view's stream ends with it.
    await host.evaluate(`[...document.querySelectorAll('.cams-detail button')].find((b) => b.textContent.trim() === 'Alle Kameras').click()`);
    await waitFor(() => host.evaluate(`!document.querySelector('.cams-detail') && !!document.querySelector('.cams-grid')`), { what: 'the grid again' });
    await waitFor(async () => (await streamingPeers()).length === 0, { timeoutMs: 10000, intervalMs: 0, what: 'no camera stream after leaving the detail view' });
  }));
}

if (!inPrivateNetwork()) {
  const unavailable = privateNetworkUnavailable();
  if (unavailable) describe('the door intercom in the desktop host', { skip: unavailable }, () => {});
  else process.exitCode = await runInPrivateNetwork(import.meta.url);
} else {
  exitOnStopSignals();
  describe('the door intercom in the desktop host', { skip: NO_HOST }, suite);
}
