import assert from 'node:assert/strict';
import { spawn, type ChildProcess } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { after, afterEach, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { Browser, freePort, startService, type LiveSocket, type Running } from './helpers.ts';
import { SipWsClient, type DialogState } from './sip-ws.ts';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const BASE = 'sip.test';
// Where browsers load the web client from (the service's public address in helpers.ts).
const PAGE_ORIGIN = 'http://tavrin.test:8080';
const FEED_SECRET = crypto.randomBytes(18).toString('base64url');

/** Starts the Kamailio start script and resolves once it reports readiness. */
function startKamailio(args: string[]): Promise<{ child: ChildProcess; readyLine: string; stderr: () => string }> {
  const child = spawn(process.execPath, [path.join(root, 'kamailio', 'start.mjs'), ...args], {
    stdio: ['ignore', 'pipe', 'pipe'],
    env: { ...process.env, TAVRIN_SIP_FEED_SECRET: FEED_SECRET },
  });
  let out = '';
  let err = '';
  child.stderr!.on('data', (d) => (err += d));
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`kamailio not ready:\n${out}\n${err}`)), 15_000);
    child.stdout!.on('data', (d) => {
      out += d;
      const line = out.split('\n').find((l) => l.startsWith('kamailio: ready'));
      if (line) {
        clearTimeout(timer);
        resolve({ child, readyLine: line, stderr: () => err });
      }
    });
    child.on('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`start script exited ${code}:\n${out}\n${err}`));
    });
  });
}

function groupAlive(pgid: number): boolean {
  try {
    process.kill(-pgid, 0);
    return true;
  } catch {
    return false;
  }
}

let tmp: string;
let svc: Running;
let kam: Awaited<ReturnType<typeof startKamailio>>;
let wsUrl: string;
let feedPort: number;
let kamailioPid: number;
const clients: SipWsClient[] = [];
const bound: SipWsClient[] = [];

before(async () => {
  tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'tavrin-kam-test-'));
  const sipDb = path.join(tmp, 'subscriber.sqlite');
  const [udp, ws] = [await freePort('udp'), await freePort('tcp')];
  feedPort = await freePort('tcp');
  kam = await startKamailio([
    '--udp-port', String(udp),
    '--ws-port', String(ws),
    '--domain', BASE,
    '--db', sipDb,
    '--origin', PAGE_ORIGIN,
    '--origin', 'http://[::1]:8080',
    '--feed-port', String(feedPort),
  ]);
  kamailioPid = Number(/\(pid (\d+)\)/.exec(kam.readyLine)![1]);
  // The service provisions the accounts after Kamailio is up, as a user
  // created while it runs would be.
  svc = await startService({
    sipDb,
    sipDomain: BASE,
    sipWsPort: ws,
    sipUdpPort: udp,
    // The registrar's whole list every quarter second: a list read wrongly
    // would undo the registrations the tests make.
    sipFeed: { port: feedPort, secret: FEED_SECRET, syncEveryMs: 250 },
  });
  wsUrl = `ws://127.0.0.1:${ws}/ws`;
});

after(async () => {
  for (const c of clients) c.close();
  await svc?.close();
  if (kam && kam.child.exitCode === null) {
    const exited = new Promise((r) => kam.child.once('exit', r));
    kam.child.kill('SIGTERM');
    await exited;
  }
  fs.rmSync(tmp, { recursive: true, force: true });
});

function tenantIdOf(service: Running, slug: string): number {
  return (service.db.prepare('SELECT id FROM tenants WHERE slug = ?').get(slug) as { id: number }).id;
}

async function sipAccount(email: string): Promise<{ username: string; password: string; wss_url: string; domain: string }> {
  const me = await (await new Browser(svc.base).login(email)).get('/api/me');
  return me.body.sip;
}

async function registered(email: string, displayName: string | null = null): Promise<SipWsClient> {
  const sip = await sipAccount(email);
  const ua = await SipWsClient.connect(sip.wss_url, sip.username, sip.password, sip.domain, displayName);
  clients.push(ua);
  const res = await ua.register();
  assert.equal(res.status, 200, `${email}: ${res.firstLine}`);
  bound.push(ua);
  return ua;
}

// A call forks to every binding of the extension: bindings left from an
// earlier test would keep ringing where nobody answers.
afterEach(async () => {
  await Promise.all(bound.splice(0).map((ua) => ua.register(undefined, 0)));
});

// A WebRTC offer as a browser sends it; the proxy must pass it on untouched.
const OFFER = [
  'v=0',
  'o=- 4611731400430051336 2 IN IP4 127.0.0.1',
  's=-',
  't=0 0',
  'a=group:BUNDLE 0',
  'a=msid-semantic: WMS stream',
  'm=audio 9 UDP/TLS/RTP/SAVPF 111 0',
  'c=IN IP4 0.0.0.0',
  'a=rtcp:9 IN IP4 0.0.0.0',
  'a=candidate:1 1 udp 2122260223 127.0.0.1 50000 typ host generation 0',
  'a=ice-ufrag:a1b2',
  'a=ice-pwd:0123456789abcdefghijklmn',
  'a=fingerprint:sha-256 AA:BB:CC:DD:EE:FF:00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF:00:11:22:33:44:55:66:77:88:99',
  'a=setup:actpass',
  'a=mid:0',
  'a=sendrecv',
  'a=rtcp-mux',
  'a=rtpmap:111 opus/48000/2',
  '',
].join('\r\n');
const HOLD_OFFER = OFFER.replace('a=sendrecv', 'a=sendonly');

describe('Kamailio with the service', () => {
  test('the session record points at the running registrar and the company domain', async () => {
    for (const [email, domain] of [
      ['anna@demo.test', `demo.${BASE}`],
      ['clara@nord.test', `nord.${BASE}`],
    ] as const) {
      const sip = await sipAccount(email);
      assert.equal(sip.wss_url, wsUrl);
      assert.equal(sip.domain, domain);
    }
  });

  test('every demo user registers as its extension in its company domain', async () => {
    for (const [email, ext] of [
      ['admin@demo.test', '100'],
      ['anna@demo.test', '101'],
      ['ben@demo.test', '102'],
      ['clara@nord.test', '101'],
    ] as const) {
      const ua = await registered(email);
      assert.equal(ua.user, ext, email);
    }
  });

  test('the same extension in another company is another account', async () => {
    const anna = await sipAccount('anna@demo.test');
    const clara = await sipAccount('clara@nord.test');
    assert.equal(anna.username, clara.username);
    for (const [password, domain] of [
      [clara.password, anna.domain],
      [anna.password, clara.domain],
    ] as const) {
      const ua = await SipWsClient.connect(wsUrl, '101', password, domain);
      clients.push(ua);
      assert.equal((await ua.register()).status, 401, domain);
    }
  });

  test('a wrong password is refused', async () => {
    const sip = await sipAccount('ben@demo.test');
    const ua = await SipWsClient.connect(wsUrl, sip.username, sip.password, sip.domain);
    clients.push(ua);
    const res = await ua.register('not-the-password');
    assert.equal(res.status, 401);
  });

  test('domains that are no company of the service are refused', async () => {
    const sip = await sipAccount('anna@demo.test');
    for (const domain of ['elsewhere.test', BASE, `x.demo.${BASE}`, '127.0.0.1']) {
      const foreign = await SipWsClient.connect(wsUrl, sip.username, sip.password, domain);
      clients.push(foreign);
      assert.equal((await foreign.register()).status, 403, domain);
    }
  });

  test('requests leave neither the company domain nor for other addresses', async () => {
    const anna = await registered('anna@demo.test');
    const clara = await registered('clara@nord.test');
    // Loopback targets that are not the registrar: a broken check sends nothing off the machine.
    for (const target of [`sip:101@nord.${BASE}`, 'sip:someone@127.0.0.2:9', 'sip:x@127.0.0.2:9;alias=127.0.0.2~9~1']) {
      assert.equal((await anna.invite(target)).answer.status, 403, target);
    }
    assert.ok(await clara.nothing((m) => m.method === 'INVITE'));
  });

  // Every softphone sends the display name "Tavrin": the callee sees the
  // caller's name from the service instead.
  test("a dialled extension rings the colleague with the caller's name from the service, extension and SDP unchanged", async () => {
    const anna = await registered('anna@demo.test', 'Tavrin');
    const ben = await registered('ben@demo.test', 'Tavrin');
    const clara = await registered('clara@nord.test');

    const busy = anna.invite('102', OFFER);
    const first = await ben.next((m) => m.method === 'INVITE');
    assert.match(first.firstLine, new RegExp(`^INVITE sip:102@`));
    assert.match(first.headers.get('from')![0]!, new RegExp(`^"Anna Albers" <sip:101@demo\\.${BASE.replace('.', '\\.')}>;tag=`));
    assert.equal(first.body, OFFER);
    ben.reply(first, 486, 'Busy Here');
    assert.equal((await busy).answer.status, 486);

    // Clara is "101" too, but in her own company.
    const back = ben.invite('101');
    const atAnna = await anna.next((m) => m.method === 'INVITE');
    assert.match(atAnna.headers.get('from')![0]!, /^"Ben Brandt" <sip:102@/);
    anna.reply(atAnna, 486, 'Busy Here');
    assert.equal((await back).answer.status, 486);
    assert.ok(await clara.nothing((m) => m.method === 'INVITE'));
  });

  test('caller names are quoted safely; a user without a name is shown by extension', async () => {
    const renameBen = (name: string) => {
      svc.db.prepare("UPDATE users SET name = ? WHERE email = 'ben@demo.test'").run(name);
      svc.ctx.subscribers!.syncFrom(svc.db, BASE);
    };
    const anna = await registered('anna@demo.test');
    const ben = await registered('ben@demo.test', 'Tavrin');
    try {
      for (const [name, from] of [
        ['Ben "Bär" Brändt \\', '"Ben \\"Bär\\" Brändt \\\\" <sip:102@'],
        ['Ben\r\nX-Forged: 1', '"Ben X-Forged: 1" <sip:102@'],
        ['', '<sip:102@'],
      ] as const) {
        renameBen(name);
        const call = ben.invite('101');
        const invite = await anna.next((m) => m.method === 'INVITE');
        assert.ok(invite.headers.get('from')![0]!.startsWith(from), `${JSON.stringify(name)}: ${invite.headers.get('from')}`);
        assert.equal(invite.headers.get('x-forged'), undefined);
        anna.reply(invite, 486, 'Busy Here');
        assert.equal((await call).answer.status, 486);
      }
    } finally {
      renameBen('Ben Brandt');
    }
  });

  test('in-dialog requests of both sides pass the proxy: hold, transfer with its notification, hang-up', async () => {
    // The proxy gave the INVITE another From display name than the caller's own.
    const anna = await registered('anna@demo.test', 'Tavrin');
    const ben = await registered('ben@demo.test', 'Tavrin');
    const call = anna.invite('102', OFFER);
    const invite = await ben.next((m) => m.method === 'INVITE');
    const atBen = ben.accept(invite, OFFER);
    const { answer, dialog } = await call;
    assert.equal(answer.status, 200);
    assert.equal(answer.body, OFFER);
    assert.match(answer.headers.get('contact')![0]!, /;alias=/, 'the proxy did not mark the callee contact');
    assert.ok(answer.headers.get('record-route'), 'the proxy did not record-route');
    await ben.next((m) => m.method === 'ACK');
    const atAnna = dialog!;

    // Hold: re-INVITE with the offer changed only in its direction.
    const hold = anna.request(atAnna, 'INVITE', [], HOLD_OFFER);
    const reinvite = await ben.next((m) => m.method === 'INVITE');
    assert.equal(reinvite.body, HOLD_OFFER);
    ben.reply(reinvite, 200, 'OK', OFFER.replace('a=sendrecv', 'a=recvonly'));
    assert.equal((await hold).status, 200);
    await ben.next((m) => m.method === 'ACK');

    // Blind transfer: REFER from the caller, NOTIFY back from the callee.
    const refer = anna.request(atAnna, 'REFER', [`Refer-To: <sip:100@demo.${BASE}>`, `Referred-By: <sip:101@demo.${BASE}>`]);
    const referAtBen = await ben.next((m) => m.method === 'REFER');
    assert.equal(referAtBen.headers.get('refer-to')![0], `<sip:100@demo.${BASE}>`);
    ben.reply(referAtBen, 202, 'Accepted');
    assert.equal((await refer).status, 202);
    const notify = ben.request(atBen, 'NOTIFY', ['Event: refer', 'Subscription-State: terminated;reason=noresource', 'Content-Type: message/sipfrag']);
    anna.reply(await anna.next((m) => m.method === 'NOTIFY'), 200, 'OK');
    assert.equal((await notify).status, 200);

    // The callee hangs up.
    const bye = ben.request(atBen, 'BYE');
    anna.reply(await anna.next((m) => m.method === 'BYE'), 200, 'OK');
    assert.equal((await bye).status, 200);
  });

  test('an answered call is acknowledged and hung up by the caller', async () => {
    const anna = await registered('anna@demo.test');
    const ben = await registered('ben@demo.test');
    const call = anna.invite('102');
    ben.accept(await ben.next((m) => m.method === 'INVITE'));
    const { answer, hangUp } = await call;
    assert.equal(answer.status, 200);
    await ben.next((m) => m.method === 'ACK');

    const bye = hangUp();
    ben.reply(await ben.next((m) => m.method === 'BYE'), 200, 'OK');
    assert.equal((await bye).status, 200);
  });

  test("a contact alias reaches only connections of the caller's company", async () => {
    const anna = await registered('anna@demo.test');
    const ben = await registered('ben@demo.test');
    const clara = await registered('clara@nord.test');
    const unregistered = await SipWsClient.connect(wsUrl, '102', 'x', `demo.${BASE}`);
    clients.push(unregistered);

    // Ben's contact as the proxy marks it, learnt from a call: what an attended
    // transfer's Refer-To carries.
    const call = anna.invite('102');
    const atBen = ben.accept(await ben.next((m) => m.method === 'INVITE'));
    const { dialog } = await call;
    await ben.next((m) => m.method === 'ACK');
    const benContact = dialog!.target;
    const alias = /;alias=([^;>]+)/.exec(benContact)![1]!;
    const claraContact = benContact.replace(alias, alias.replace(`~${ben.localPort}~`, `~${clara.localPort}~`));
    const annaContact = atBen.target;

    // A new call to the alias: the attended transfer's INVITE with Replaces.
    const replaces = anna.invite(benContact);
    ben.reply(await ben.next((m) => m.method === 'INVITE'), 481, 'Call Does Not Exist');
    assert.equal((await replaces).answer.status, 481);
    assert.equal((await anna.invite(claraContact)).answer.status, 403);

    // Forged in-dialog requests (Route to the proxy, a To tag) reach nobody
    // from another company or from a connection that never registered.
    const forged = (target: string): DialogState => ({ ...dialog!, callId: `forged-${target}`, target });
    for (const [from, target, victim] of [
      [clara, benContact, ben],
      [anna, claraContact, clara],
      [unregistered, annaContact, anna],
    ] as const) {
      assert.equal((await from.request(forged(target), 'BYE')).status, 403, `${from.user}@${from.domain} -> ${target}`);
      assert.ok(await victim.nothing((m) => m.method === 'BYE'));
    }
    // The call itself ends, or the colleagues would see it go on.
    const bye = anna.request(dialog!, 'BYE');
    ben.reply(await ben.next((m) => m.method === 'BYE'), 200, 'OK');
    assert.equal((await bye).status, 200);
  });

  test("WebSocket handshakes from other pages than the service's are refused", async () => {
    const sip = await sipAccount('anna@demo.test');
    const open = (origin?: string) =>
      SipWsClient.connect(wsUrl, sip.username, sip.password, sip.domain, null, origin ? { origin } : {}).then((ua) => {
        clients.push(ua);
        return ua;
      });
    for (const origin of ['http://evil.test', 'http://tavrin.test:8081', 'https://tavrin.test:8080', 'http://tavrinXtest:8080', 'null']) {
      await assert.rejects(open(origin), /HTTP 403/, origin);
    }
    // The service's page, another configured one and no page at all (a SIP tool).
    for (const origin of [PAGE_ORIGIN, 'http://[::1]:8080', undefined]) {
      const ua = await open(origin);
      assert.equal((await ua.register()).status, 200, origin);
      // Unregistered after the test (a binding left behind rings in later calls).
      bound.push(ua);
    }
  });

  test('a source that keeps failing digests is refused, also with the right password; other sources are not', async () => {
    const ben = await sipAccount('ben@demo.test');
    const connect = async (from: string, user = ben.username, password = ben.password) => {
      const ua = await SipWsClient.connect(wsUrl, user, password, ben.domain, null, { from });
      clients.push(ua);
      return ua;
    };
    const guesser = await connect('127.0.0.2');
    const statuses = [];
    for (let i = 0; i < 6; i++) statuses.push((await guesser.register(`guess-${i}`)).status);
    assert.deepEqual(statuses, [401, 401, 401, 401, 401, 403]);
    assert.equal((await guesser.register()).status, 403);
    // A new connection from the same address does not start over.
    assert.equal((await (await connect('127.0.0.2')).register()).status, 403);
    const other = await connect('127.0.0.3');
    assert.equal((await other.register()).status, 200);
    bound.push(other);

    // One address trying many accounts: refused once it has failed often enough over all of them.
    const sprayer = await connect('127.0.0.4');
    const spray = [];
    for (let i = 0; i < 21; i++) {
      const ua = await connect('127.0.0.4', String(200 + i), 'guess');
      spray.push((await ua.register()).status);
    }
    assert.deepEqual(spray, [...Array(20).fill(401), 403]);
    assert.equal((await sprayer.register()).status, 403);
    const third = await connect('127.0.0.5');
    assert.equal((await third.register()).status, 200);
    bound.push(third);
  });

  test("a caller on the company's block list hears busy, in whatever form the number was blocked; other calls ring", async () => {
    const annaWeb = await new Browser(svc.base).login('anna@demo.test');
    const claraWeb = await new Browser(svc.base).login('clara@nord.test');
    // A line that calls with a full number as its user part, like a trunk would.
    svc.ctx.subscribers!.put('03023125101', `demo.${BASE}`, 'trunk-pw', 'Amt');
    const trunk = await SipWsClient.connect(wsUrl, '03023125101', 'trunk-pw', `demo.${BASE}`);
    clients.push(trunk);
    const anna = await registered('anna@demo.test');
    const ben = await registered('ben@demo.test');
    const admin = await registered('admin@demo.test');
    await registered('clara@nord.test');

    const block = async (who: Browser, number: string) => {
      const res = await who.post('/api/calls/blocklist', { number });
      assert.equal(res.status, 200, res.text);
      return res.body.item.id as number;
    };
    /** The caller's final answer, and whether the call reached Anna (who declines it). */
    const callAnna = async (from: SipWsClient) => {
      let settled = false;
      let atAnna = false;
      const call = from.invite('101').finally(() => (settled = true));
      // Short waits, so that no wait outlives the call and takes the next call's INVITE.
      const watch = (async () => {
        while (!settled) {
          const invite = await anna.next((m) => m.method === 'INVITE', 200).catch(() => null);
          if (invite) {
            atAnna = true;
            anna.reply(invite, 603, 'Decline');
          }
        }
      })();
      const answer = (await call).answer.status;
      await watch;
      return { answer, atAnna };
    };

    const benBlock = await block(annaWeb, '102');
    await block(annaWeb, '+49 (0)30 23125-101');
    // Nordlicht KG blocks Alex's extension: a list of another company.
    await block(claraWeb, '100');
    for (const [from, expected] of [
      [ben, { answer: 486, atAnna: false }],
      [trunk, { answer: 486, atAnna: false }],
      [admin, { answer: 603, atAnna: true }],
    ] as const) {
      assert.deepEqual(await callAnna(from), expected, from.user);
    }

    assert.equal((await annaWeb.request('DELETE', `/api/calls/blocklist/${benBlock}`)).status, 200);
    assert.deepEqual(await callAnna(ben), { answer: 603, atAnna: true });
  });

  describe('telephony feed', () => {
    /**
     * What a live channel shows of the company's lines and call board
     * (snapshots and deltas applied), and the deltas in order.
     */
    function watch(live: LiveSocket) {
      const entries: Record<string, string> = {};
      const deltas: string[] = [];
      const board: Record<string, any> = {};
      const boardDeltas: string[] = [];
      let waiters: (() => void)[] = [];
      const apply = (m: any) => {
        if (m.type === 'presence.snapshot') Object.assign(entries, m.entries);
        if (m.type === 'presence.delta') {
          entries[m.ext] = m.state;
          deltas.push(`${m.ext} ${m.state}`);
        }
        if (m.type === 'callboard.snapshot') Object.assign(board, m.entries);
        if (m.type === 'callboard.delta') {
          if (m.entry) board[m.ext] = m.entry;
          else delete board[m.ext];
          boardDeltas.push(`${m.ext} ${m.entry?.state ?? 'gone'}`);
        }
      };
      for (const m of live.messages) apply(m);
      live.ws.on('message', (data) => {
        apply(JSON.parse(data.toString()));
        for (const w of waiters) w();
      });
      return {
        entries,
        deltas,
        board,
        boardDeltas,
        /** Resolves once `done()` holds, checked on every message. */
        until(done: () => boolean, what: string, timeoutMs = 3000): Promise<void> {
          if (done()) return Promise.resolve();
          return new Promise((resolve, reject) => {
            const timer = setTimeout(() => reject(new Error(`${what}; shown ${JSON.stringify(entries)}, deltas ${deltas.join(', ')}`)), timeoutMs);
            const check = () => {
              if (!done()) return;
              clearTimeout(timer);
              waiters = waiters.filter((w) => w !== check);
              resolve();
            };
            waiters.push(check);
          });
        },
      };
    }

    async function openView(email: string) {
      const live = await (await new Browser(svc.base).login(email)).openLive();
      clients.push({ close: () => live.close() } as SipWsClient);
      const view = watch(live);
      await view.until(() => Object.keys(view.entries).length > 0, `${email}: no snapshot`);
      return view;
    }

    test('a real call shows the colleagues of the company ringing, in call and free again; the other company hears nothing', async () => {
      const office = await openView('admin@demo.test');
      const nord = await openView('clara@nord.test');
      const annaLive = await (await new Browser(svc.base).login('anna@demo.test')).openLive();
      const benLive = await (await new Browser(svc.base).login('ben@demo.test')).openLive();
      const claraLive = await (await new Browser(svc.base).login('clara@nord.test')).openLive();
      for (const live of [annaLive, benLive, claraLive]) clients.push({ close: () => live.close() } as SipWsClient);
      await office.until(() => office.entries['101'] === 'offline' && office.entries['102'] === 'offline', 'phones of earlier tests still registered');

      const anna = await registered('anna@demo.test');
      const ben = await registered('ben@demo.test');
      await office.until(() => office.entries['101'] === 'free' && office.entries['102'] === 'free', 'registrations not shown');
      office.deltas.length = 0;

      const call = ben.invite('101', OFFER);
      const invite = await anna.next((m) => m.method === 'INVITE');
      anna.reply(invite, 180, 'Ringing');
      await office.until(() => office.entries['101'] === 'ringing', 'ringing not shown');
      // Anna hears of it wherever her phone rings; the caller is named by the phone system.
      const incoming = await annaLive.next((m) => m.type === 'call.incoming');
      assert.deepEqual(incoming, {
        type: 'call.incoming',
        contact: { display_name: 'Ben Brandt', id: null, organization_name: null },
        phone_e164: null,
        phone_raw: '102',
        subsystem_ref: invite.headers.get('call-id')![0],
      });
      anna.accept(invite, OFFER);
      const { answer, hangUp } = await call;
      assert.equal(answer.status, 200);
      await anna.next((m) => m.method === 'ACK');
      await office.until(() => office.entries['101'] === 'in_call', 'answer not shown');
      // Both parties are on the board, each naming the other; the caller only since the answer.
      const callId = invite.headers.get('call-id')![0]!;
      await office.until(() => office.board['101']?.state === 'talking' && office.board['102']?.state === 'talking', 'board not talking');
      assert.deepEqual(office.boardDeltas, ['101 ringing', '102 talking', '101 talking']);
      const { ringChannel, since } = office.board['101'];
      assert.deepEqual(office.board, {
        101: { state: 'talking', callId, otherNumber: '102', otherName: 'Ben Brandt', ringChannel, since },
        102: { state: 'talking', callId, otherNumber: '101', otherName: 'Anna Albers', ringChannel: office.board['102'].ringChannel, since },
      });
      assert.ok(Math.abs(since - Date.now()) < 5000, `since ${since} is the time of the answer in ms`);
      // A channel opened now gets the same board as its snapshot.
      const lateLive = await (await new Browser(svc.base).login('ben@demo.test')).openLive();
      clients.push({ close: () => lateLive.close() } as SipWsClient);
      assert.deepEqual((await lateLive.next((m) => m.type === 'callboard.snapshot')).entries, office.board);
      const bye = hangUp();
      anna.reply(await anna.next((m) => m.method === 'BYE'), 200, 'OK');
      assert.equal((await bye).status, 200);
      await office.until(() => office.entries['101'] === 'free' && office.entries['102'] === 'free', 'end not shown');
      await office.until(() => Object.keys(office.board).length === 0, 'board not cleared');
      assert.deepEqual(office.deltas, ['102 in_call', '101 ringing', '101 in_call', '102 free', '101 free']);
      assert.deepEqual(office.boardDeltas.slice(3), ['102 gone', '101 gone']);
      const ended = { type: 'call.ended', subsystem_ref: incoming.subsystem_ref };
      assert.deepEqual(await annaLive.next((m) => m.type === 'call.ended'), ended);
      assert.deepEqual(await benLive.next((m) => m.type === 'call.ended'), ended);
      assert.equal(benLive.messages.filter((m) => m.type === 'call.incoming').length, 0, 'the caller is not called');

      // A refused call ends as well; unregistering shows the line offline.
      const refused = ben.invite('101');
      anna.reply(await anna.next((m) => m.method === 'INVITE'), 486, 'Busy Here');
      assert.equal((await refused).answer.status, 486);
      assert.equal((await anna.register(undefined, 0)).status, 200);
      await office.until(() => office.entries['101'] === 'offline', 'unregistering not shown');
      assert.deepEqual(office.deltas.slice(5), ['102 in_call', '102 free', '101 offline']);
      assert.equal(office.boardDeltas.length, 5, `a call refused before ringing is on no board: ${office.boardDeltas.join(', ')}`);

      // Clara's company has a 101 as well: none of this reached her.
      await new Promise((r) => setTimeout(r, 200));
      assert.deepEqual(nord.deltas, []);
      assert.deepEqual(nord.boardDeltas, []);
      assert.deepEqual(nord.entries, { '101': 'offline' });
      assert.deepEqual(claraLive.messages.map((m) => m.type), ['presence.snapshot', 'callboard.snapshot']);
      assert.deepEqual(claraLive.messages[1].entries, {});
    });

    test('a ringing phone reaches the colleagues within a few milliseconds (median over 15 calls)', async (t) => {
      const office = await openView('admin@demo.test');
      const anna = await registered('anna@demo.test');
      const ben = await registered('ben@demo.test');
      await office.until(() => office.entries['101'] === 'free' && office.entries['102'] === 'free', 'registrations not shown');
      const delays: number[] = [];
      for (let i = 0; i < 15; i++) {
        const call = ben.invite('101');
        const invite = await anna.next((m) => m.method === 'INVITE');
        const sent = performance.now();
        anna.reply(invite, 180, 'Ringing');
        await office.until(() => office.entries['101'] === 'ringing', `call ${i}: ringing not shown`);
        delays.push(performance.now() - sent);
        anna.reply(invite, 486, 'Busy Here');
        await call;
        await office.until(() => office.entries['101'] === 'free' && office.entries['102'] === 'free', `call ${i}: end not shown`);
      }
      delays.sort((a, b) => a - b);
      const median = delays[7]!;
      t.diagnostic(`180 sent by the callee → presence delta at a colleague's live channel: median ${median.toFixed(2)} ms, min ${delays[0]!.toFixed(2)} ms, max ${delays[14]!.toFixed(2)} ms`);
      assert.ok(median < 100, `median ${median} ms`);
    });

    test("a service that connects later learns who is registered from the registrar's list", async () => {
      await registered('anna@demo.test');
      await registered('clara@nord.test');
      const late = await startService({
        sipDomain: BASE,
        sipWsPort: 1,
        sipUdpPort: 1,
        sipFeed: { port: feedPort, secret: FEED_SECRET },
      });
      try {
        const want = { demo: { '100': 'offline', '101': 'free', '102': 'offline' }, nord: { '101': 'free' } };
        const deadline = Date.now() + 3000;
        for (;;) {
          const shown = {
            demo: late.ctx.presence.snapshot(tenantIdOf(late, 'demo')),
            nord: late.ctx.presence.snapshot(tenantIdOf(late, 'nord')),
          };
          if (JSON.stringify(shown) === JSON.stringify(want)) break;
          if (Date.now() > deadline) assert.deepEqual(shown, want);
          await new Promise((r) => setTimeout(r, 20));
        }
      } finally {
        await late.close();
      }
    });

    test('the feed port gives nothing to a client without the secret and drops a wrong one', async () => {
      // A client that proved itself and left: its successor must not inherit its admission.
      const admitted = net.connect(feedPort, '127.0.0.1');
      let admittedHeard = '';
      admitted.on('data', (d) => (admittedHeard += d));
      await new Promise((r) => admitted.once('connect', r));
      const sync = `sync ${FEED_SECRET}`;
      admitted.write(`${sync.length}:${sync},`);
      while (!admittedHeard.includes('"regs"')) await new Promise((r) => setTimeout(r, 10));
      admitted.destroy();
      await new Promise((r) => setTimeout(r, 100));

      const silent = net.connect(feedPort, '127.0.0.1');
      const guessing = net.connect(feedPort, '127.0.0.1');
      let heard = '';
      silent.on('data', (d) => (heard += d));
      await Promise.all([silent, guessing].map((s) => new Promise((r) => s.once('connect', r))));
      const dropped = new Promise((r) => guessing.once('close', r));
      const guess = `sync ${FEED_SECRET.slice(0, -1)}x`;
      guessing.write(`${guess.length}:${guess},`);
      await dropped;

      // A registration and a call while the silent client listens.
      const anna = await registered('anna@demo.test');
      const ben = await registered('ben@demo.test');
      const call = ben.invite('101');
      anna.reply(await anna.next((m) => m.method === 'INVITE'), 486, 'Busy Here');
      await call;
      await new Promise((r) => setTimeout(r, 200));
      silent.destroy();
      assert.equal(heard, '');
    });
  });

  test('stopping the script stops every Kamailio process; colleagues then show offline and calls end', async () => {
    // A call in progress, seen by a colleague and by the callee's live channel.
    const officeLive = await (await new Browser(svc.base).login('admin@demo.test')).openLive();
    const annaLive = await (await new Browser(svc.base).login('anna@demo.test')).openLive();
    const anna = await registered('anna@demo.test');
    const ben = await registered('ben@demo.test');
    const call = ben.invite('101');
    const invite = await anna.next((m) => m.method === 'INVITE');
    anna.reply(invite, 180, 'Ringing');
    anna.accept(invite);
    assert.equal((await call).answer.status, 200);
    await officeLive.next((m) => m.type === 'presence.delta' && m.ext === '101' && m.state === 'in_call');
    await annaLive.next((m) => m.type === 'call.incoming');

    assert.ok(groupAlive(kamailioPid));
    const exited = new Promise<number | null>((r) => kam.child.once('exit', (code) => r(code)));
    kam.child.kill('SIGTERM');
    assert.equal(await exited, 0);
    assert.equal(groupAlive(kamailioPid), false, 'Kamailio workers outlived the script');

    // Without the registrar no phone can be reached: nothing it said holds.
    for (const ext of ['101', '102']) {
      await officeLive.next((m) => m.type === 'presence.delta' && m.ext === ext && m.state === 'offline');
    }
    assert.equal((await annaLive.next((m) => m.type === 'call.ended')).subsystem_ref, invite.headers.get('call-id')![0]);
    const fresh = await (await new Browser(svc.base).login('admin@demo.test')).openLive();
    assert.deepEqual((await fresh.next((m) => m.type === 'presence.snapshot')).entries, { '100': 'offline', '101': 'offline', '102': 'offline' });
    for (const live of [officeLive, annaLive, fresh]) live.close();
    // The bindings went with Kamailio.
    bound.length = 0;
  });
});
