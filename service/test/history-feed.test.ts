// Calls the real Kamailio of the stand-in cannot place (a door station, an
// outside caller into a ring group), told to the service by a scripted
// telephony feed on loopback: what reaches the history.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import net from 'node:net';
import { after, before, describe, test } from 'node:test';
import { DEMO_CAMERA_PICTURE } from '../src/intercoms.ts';
import { netstring, NetstringReader } from '../src/sip-feed.ts';
import { Browser, startService, type Running } from './helpers.ts';

const SECRET = 'feed-secret';
let svc: Running;
let feed: net.Server;
let kamailio: net.Socket | null = null;
let anna: Browser;
let ben: Browser;
let clara: Browser;

before(async () => {
  const synced = new Promise<void>((resolve) => {
    feed = net.createServer((socket) => {
      const reader = new NetstringReader();
      socket.on('data', (chunk) => {
        for (const m of reader.push(chunk)) {
          if (m !== `sync ${SECRET}`) continue;
          kamailio = socket;
          socket.write(netstring(JSON.stringify({ ev: 'regs', dump: { result: { Domains: [] } } })));
          resolve();
        }
      });
    });
  });
  await new Promise<void>((r) => feed.listen(0, '127.0.0.1', r));
  svc = await startService({ sipFeed: { port: (feed.address() as net.AddressInfo).port, secret: SECRET } });
  await synced;
  anna = await new Browser(svc.base).login('anna@demo.test');
  ben = await new Browser(svc.base).login('ben@demo.test');
  clara = await new Browser(svc.base).login('clara@nord.test');
});
after(async () => {
  await svc.close();
  kamailio?.destroy();
  feed.close();
});

let calls = 0;
/** Reports one call of the demo company in Kamailio's words; `steps` after the start, each [event, extension]. */
function call(from: string, to: string, steps: ['ring' | 'answer', string][], dom = 'demo.sip.test', shown?: string, line?: string): void {
  const id = `feed-call-${++calls}`;
  let t = Date.now() / 1000;
  const send = (m: Record<string, unknown>) => kamailio!.write(netstring(JSON.stringify({ call: id, dom, from, to, t: String((t += 2)), ...m })));
  send({ ev: 'start', ...(shown ? { shown } : {}), ...(line ? { line } : {}) });
  for (const [ev, ext] of steps) send({ ev, ext });
  send({ ev: 'end' });
}

async function newest(b: Browser, afterId: number): Promise<Record<string, any>> {
  const deadline = Date.now() + 2000;
  for (;;) {
    const [row] = (await b.get('/api/interactions?limit=1')).body.interactions;
    if (row && row.id > afterId) return row;
    assert.ok(Date.now() < deadline, 'the call never reached the history');
    await new Promise((r) => setTimeout(r, 20));
  }
}
const lastId = async (b: Browser) => ((await b.get('/api/interactions?limit=1')).body.interactions[0]?.id as number | undefined) ?? 0;
const get = (b: Browser, url: string) => fetch(svc.base + url, { headers: { cookie: b.cookieHeader } });

describe('history from the telephony feed', () => {
  test('a door call keeps the door camera picture; only its company sees it', async () => {
    const before = await lastId(anna);
    call('190', '101', [['ring', '101'], ['answer', '101']]);
    const row = await newest(anna, before);
    assert.deepEqual([row.direction, row.phone_e164, row.door_shots, row.missed, row.duration_sec], ['in', '190', 1, false, 2]);
    const shot = await get(anna, `/api/interactions/${row.id}/doorshot/1`);
    assert.equal(shot.status, 200);
    assert.equal(shot.headers.get('content-type'), 'image/jpeg');
    assert.ok(Buffer.from(await shot.arrayBuffer()).equals(fs.readFileSync(DEMO_CAMERA_PICTURE)));
    assert.equal((await get(anna, `/api/interactions/${row.id}/doorshot/2`)).status, 404);
    assert.equal((await get(clara, `/api/interactions/${row.id}/doorshot/1`)).status, 404);
  });

  test('an outside call to a ring group: its line, who took it, or missed for the first member it rang', async () => {
    const cases: { steps: ['ring' | 'answer', string][]; want: Record<string, unknown> }[] = [
      {
        steps: [['ring', '101'], ['ring', '102'], ['answer', '102']],
        want: { direction: 'in', missed: false, dest_ext: '102', answered_by_ext: '102', answered_by_name: 'Ben Brandt' },
      },
      { steps: [['ring', '101'], ['ring', '102']], want: { direction: 'in', missed: true, dest_ext: '101', answered_by_ext: null, answered_by_name: null } },
    ];
    for (const { steps, want } of cases) {
      const before = await lastId(ben);
      call('+49 30 901820', '801', steps);
      const row = await newest(ben, before);
      const { direction, missed, dest_ext, answered_by_ext, answered_by_name } = row;
      assert.deepEqual({ direction, missed, dest_ext, answered_by_ext, answered_by_name }, want);
      assert.equal(row.line_name, 'Vertrieb');
      assert.equal(row.phone_e164, '+49 30 901820');
      assert.equal(row.source_ext, null);
    }
    // A call of the other company's domain stays there.
    const before = await lastId(anna);
    call('+49 30 5550000', '101', [['ring', '101']], 'nord.sip.test');
    const nordRow = await newest(clara, 0);
    assert.equal(nordRow.phone_e164, '+49 30 5550000');
    assert.equal(await lastId(anna), before);
  });

  test('a call placed through an outgoing line keeps the line for both sides; without one an extension call has none', async () => {
    for (const [line, want] of [
      ['Zentrale', 'Zentrale'],
      [undefined, null],
    ] as const) {
      const before = await lastId(anna);
      call('102', '101', [['ring', '101'], ['answer', '101']], 'demo.sip.test', undefined, line);
      assert.equal((await newest(anna, before)).line_name, want, `called, ${line}`);
      assert.equal((await newest(ben, before)).line_name, want, `caller, ${line}`);
    }
  });

  test('a caller who hides or replaces his number: only he sees his extension', async () => {
    for (const [shown, phone] of [
      ['anonymous', null],
      ['+49 30 23125 501', '+49 30 23125 501'],
    ] as const) {
      const before = await lastId(anna);
      call('102', '101', [['ring', '101'], ['answer', '101']], 'demo.sip.test', shown);
      const called = await newest(anna, before);
      assert.deepEqual([called.direction, called.phone_e164, called.source_ext, called.answered_by_ext], ['in', phone, null, '101'], shown);
      const admin = await new Browser(svc.base).login('admin@demo.test');
      assert.deepEqual([(await newest(admin, before)).phone_e164, (await newest(admin, before)).source_ext], [phone, null], shown);
      const caller = await newest(ben, before);
      assert.deepEqual([caller.direction, caller.phone_e164, caller.source_ext], ['out', '101', '102'], shown);
      // Nor does a search by the caller's name or extension find it.
      for (const q of ['brandt', '102']) {
        assert.equal((await anna.get(`/api/interactions?q=${q}`)).body.interactions.some((r: { id: number }) => r.id === called.id), false, q);
      }
    }
  });
});
