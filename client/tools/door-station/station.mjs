// A door station that rings someone: Debian's Chromium, headless, with a
// SIP.js page that registers the station's account with the company's
// registrar, calls one number with a steady tone as its microphone, and
// hears the keys sent back on the call. The station's camera is the one the
// service names in its door-station directory. The credentials come from the
// service, read with a company administrator's sign-in, as an installer
// would take them from the telephone system.
/* global window -- the evaluations run in the page */
import fs from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchBrowser } from '../../tests/e2e/lib/browser.mjs';
import { sineWav } from '../../tests/e2e/lib/phone.mjs';

const HERE = path.dirname(fileURLToPath(import.meta.url));
const SIP_LIB = path.dirname(createRequire(path.join(HERE, '..', '..', 'package.json')).resolve('sip.js'));
const PAGE_PATH = '/door-station/';

/** The printed line of each event the station reports. */
export const EVENT_TEXTS = {
  camera: (url) => `Kamera: ${url}`,
  registered: (number) => `Registriert als ${number}`,
  calling: (number) => `Ruft ${number} an`,
  answered: () => 'Angenommen',
  dtmf: (key) => `DTMF empfangen: ${key}`,
  open: () => 'Türöffnungscode erkannt',
  ended: () => 'Aufgelegt',
};

/** Signs in to the service as `email`; the session cookie. */
async function signIn(service, email, password) {
  const res = await fetch(`${service}/api/auth/login`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', Origin: service },
    body: JSON.stringify({ email, password }),
  }).catch((e) => {
    throw new Error(`Dienst unter ${service} nicht erreichbar: ${e.cause?.message ?? e.message}`);
  });
  if (!res.ok) throw new Error(`Anmeldung als ${email} fehlgeschlagen: ${res.status} ${await answerText(res)}`);
  const cookie = res.headers.getSetCookie().map((c) => c.split(';')[0]).join('; ');
  return {
    async get(apiPath) {
      const r = await fetch(service + apiPath, { headers: { Cookie: cookie } });
      if (!r.ok) throw new Error(`${apiPath}: ${r.status} ${await answerText(r)}`);
      return r.json();
    },
    async signOut() {
      await fetch(`${service}/api/auth/logout`, { method: 'POST', headers: { Cookie: cookie, Origin: service } }).catch(() => {});
    },
  };
}

async function answerText(res) {
  const text = await res.text();
  try {
    return JSON.parse(text).error ?? text;
  } catch {
    return text;
  }
}

/** What the station needs from the service: its SIP account and its directory entry. */
export async function fetchStation({ service, station, email, password }) {
  const session = await signIn(service, email, password);
  try {
    const account = await session.get(`/api/calls/intercoms/${encodeURIComponent(station)}/sip-account`);
    const { items } = await session.get('/api/calls/intercoms');
    const entry = items.find((i) => i.number === station) ?? null;
    return { account, entry };
  } finally {
    await session.signOut();
  }
}

/** The page's files: served to the page by the browser itself, on the service's origin. */
function pageFile(pathname) {
  const rest = pathname.slice(PAGE_PATH.length);
  if (rest === '') return { type: 'text/html', file: null };
  if (rest === 'page.js' || rest === 'dtmf.mjs') return { type: 'text/javascript', file: path.join(HERE, rest) };
  if (!rest.startsWith('sip/')) return null;
  const file = path.resolve(SIP_LIB, rest.slice(4));
  if (!file.startsWith(SIP_LIB + path.sep) || !fs.existsSync(file)) return null;
  return { type: 'text/javascript', file };
}

/**
 * Starts the station: it signs in, registers and calls `call`. Options:
 * `service` (origin of the service), `call` (number), `station` (the
 * station's number, 190), `email`/`password` (a company administrator),
 * `ringSeconds` (60), `onEvent(line, kind, detail)` for each event.
 * Returns `events` (the lines so far), `waitForEvent(line, timeoutMs)`,
 * `hangUp()`, `done` (resolves with {keys, opened} when the call has ended,
 * rejects on failure) and `close()`, which ends it all.
 */
export async function startDoorStation({
  service,
  call,
  station = '190',
  email = 'admin@demo.test',
  password = 'demo',
  ringSeconds = 60,
  onEvent = () => {},
}) {
  service = service.replace(/\/+$/, '');
  const { account, entry } = await fetchStation({ service, station, email, password });
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tavrin-door-station-'));
  const wav = sineWav(path.join(dir, 'tone.wav'), { hz: 330, amplitude: 0.1 });
  const browser = await launchBrowser({
    args: [
      '--use-fake-ui-for-media-stream',
      '--use-fake-device-for-media-stream',
      `--use-file-for-fake-audio-capture=${wav}`,
      '--allow-loopback-in-peer-connection',
      '--autoplay-policy=no-user-gesture-required',
      // The page comes from the browser itself, from no network address:
      // Chromium would count it as a public page and refuse its socket to a
      // registrar on this machine or the local network.
      '--disable-features=LocalNetworkAccessChecks',
    ],
  });
  const events = [];
  const waiters = new Set();
  let opened = false;
  const report = (kind, detail) => {
    if (kind === 'open') opened = true;
    const line = EVENT_TEXTS[kind]?.(detail) ?? `${kind} ${detail}`;
    events.push(line);
    for (const w of waiters) w();
    onEvent(line, kind, detail);
  };
  const close = async () => {
    await browser.close().catch(() => {});
    fs.rmSync(dir, { recursive: true, force: true });
  };
  try {
    const origin = new URL(service).origin;
    await browser.context.route(`${origin}${PAGE_PATH}**`, (route) => {
      const found = pageFile(new URL(route.request().url()).pathname);
      if (!found) return route.fulfill({ status: 404, body: '' });
      const body = found.file ? fs.readFileSync(found.file) : '<!doctype html><meta charset="utf-8"><title>Türsprechstelle</title><script type="module" src="page.js"></script>';
      return route.fulfill({ status: 200, contentType: `${found.type}; charset=utf-8`, body });
    });
    await browser.context.exposeFunction('stationEvent', report);
    if (entry?.intercom_video_url) report('camera', entry.intercom_video_url);
    const page = browser.context.pages()[0] ?? (await browser.context.newPage());
    await page.goto(`${origin}${PAGE_PATH}`);
    await page.waitForFunction(() => typeof window.runStation === 'function', null, { timeout: 10000 });
    const done = page
      .evaluate((o) => window.runStation(o), {
        account,
        target: String(call),
        openCode: entry?.intercom_open_code ?? null,
        ringMs: ringSeconds * 1000,
      })
      .then(
        ({ keys }) => ({ keys, opened }),
        (e) => {
          throw new Error(String(e.message).replace(/^page\.evaluate: (Error: )?/, '').split('\n')[0]);
        },
      );
    // A failed start is reported through `done`; nobody need wait on it twice.
    done.catch(() => {});
    return {
      account: { username: account.username, domain: account.domain },
      camera: entry?.intercom_video_url ?? null,
      events,
      done,
      hangUp: () => page.evaluate(() => window.stationHangUp()),
      /** Resolves once `line` has been reported; rejects after `timeoutMs` or when the station failed first. */
      waitForEvent(line, timeoutMs = 15000) {
        return new Promise((resolve, reject) => {
          const check = () => {
            if (!events.includes(line)) return;
            finish();
            resolve();
          };
          const timer = setTimeout(() => {
            finish();
            reject(new Error(`door station: no "${line}" within ${timeoutMs} ms, saw ${JSON.stringify(events)}`));
          }, timeoutMs);
          const finish = () => {
            clearTimeout(timer);
            waiters.delete(check);
          };
          waiters.add(check);
          const ended = (why) => {
            if (events.includes(line)) return check();
            finish();
            reject(new Error(`door station: ${why} before "${line}", saw ${JSON.stringify(events)}`));
          };
          done.then(() => ended('the call ended'), (e) => ended(e.message));
          check();
        });
      },
      close,
    };
  } catch (e) {
    await close();
    throw e;
  }
}
