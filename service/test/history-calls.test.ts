// The call history written from real calls through Kamailio: SIP clients
// place and take the calls, the service learns of them from the telephony feed.
import assert from 'node:assert/strict';
import { after, afterEach, before, describe, test } from 'node:test';
import type { Browser } from './helpers.ts';
import { startTelephony, type Telephony } from './kamailio-run.ts';

let tel: Telephony;
before(async () => {
  tel = await startTelephony();
});
after(() => tel?.stop());
afterEach(() => tel.unregisterAll());

type Rec = Record<string, any>;

/** The newest interaction the user sees, once there is one newer than `afterId`. */
async function newest(web: Browser, afterId: number): Promise<Rec> {
  const deadline = Date.now() + 3000;
  for (;;) {
    const [row] = (await web.get('/api/interactions?limit=1')).body.interactions as Rec[];
    if (row && row.id > afterId) return row;
    assert.ok(Date.now() < deadline, 'the call never reached the history');
    await new Promise((r) => setTimeout(r, 25));
  }
}

const lastId = async (web: Browser) => ((await web.get('/api/interactions?limit=1')).body.interactions[0]?.id as number | undefined) ?? 0;

const pick = (r: Rec, keys: string[]) => Object.fromEntries(keys.map((k) => [k, r[k]]));
const KEYS = ['direction', 'missed', 'phone_e164', 'source_ext', 'dest_ext', 'answered_by_ext', 'answered_by_name'];

describe('history of real calls', () => {
  test('an answered call is one interaction that each side sees from its own side, with its length', async () => {
    const [annaWeb, benWeb, claraWeb] = [await tel.web('anna@demo.test'), await tel.web('ben@demo.test'), await tel.web('clara@nord.test')];
    const before = await lastId(annaWeb);
    const claraBefore = await lastId(claraWeb);
    const anna = await tel.phone('anna@demo.test');
    const ben = await tel.phone('ben@demo.test');

    const call = ben.invite('101');
    const invite = await anna.next((m) => m.method === 'INVITE');
    anna.reply(invite, 180, 'Ringing');
    anna.accept(invite);
    const { answer, hangUp } = await call;
    assert.equal(answer.status, 200);
    await anna.next((m) => m.method === 'ACK');
    // A running call is not listed yet: its row is complete at the end.
    await new Promise((r) => setTimeout(r, 1100));
    assert.equal(await lastId(annaWeb), before);
    const bye = hangUp();
    anna.reply(await anna.next((m) => m.method === 'BYE'), 200, 'OK');
    assert.equal((await bye).status, 200);

    const seenByAnna = await newest(annaWeb, before);
    const seenByBen = await newest(benWeb, before);
    assert.equal(seenByAnna.id, seenByBen.id, 'one interaction for the company');
    const common = { source_ext: '102', dest_ext: '101', answered_by_ext: '101', answered_by_name: 'Anna Albers', missed: false };
    assert.deepEqual(pick(seenByAnna, KEYS), { ...common, direction: 'in', phone_e164: '102' });
    assert.deepEqual(pick(seenByBen, KEYS), { ...common, direction: 'out', phone_e164: '101' });
    assert.ok(seenByAnna.duration_sec >= 1 && seenByAnna.duration_sec <= 3, `duration ${seenByAnna.duration_sec}`);
    assert.ok(seenByAnna.ended_at >= seenByAnna.started_at);
    assert.equal((await annaWeb.get('/api/interactions?scope=mine&limit=1')).body.interactions[0].id, seenByAnna.id);
    assert.equal((await (await tel.web('admin@demo.test')).get('/api/interactions?scope=mine&limit=200')).body.interactions.some((r: Rec) => r.id === seenByAnna.id), false);
    assert.equal(await lastId(claraWeb), claraBefore, 'the other company has a 101 too, and saw nothing');

    // Anna recorded the call: her upload joins the registrar's row instead of adding one.
    const posted = await annaWeb.post('/api/interactions', {
      direction: 'in',
      phone: '102',
      started_at: new Date(Date.now() - 1500).toISOString(),
      duration_sec: 1,
      interaction_uuid: 'recorded-real-call',
    });
    assert.equal(posted.body.id, seenByAnna.id);
    assert.equal(await lastId(annaWeb), seenByAnna.id);
  });

  test('a call nobody takes is missed for the callee and outgoing for the caller', async () => {
    const [annaWeb, benWeb] = [await tel.web('anna@demo.test'), await tel.web('ben@demo.test')];
    const before = await lastId(annaWeb);
    const anna = await tel.phone('anna@demo.test');
    const ben = await tel.phone('ben@demo.test');
    const refused = ben.invite('101');
    const invite = await anna.next((m) => m.method === 'INVITE');
    anna.reply(invite, 180, 'Ringing');
    anna.reply(invite, 486, 'Busy Here');
    assert.equal((await refused).answer.status, 486);

    const common = { source_ext: '102', dest_ext: '101', answered_by_ext: null, answered_by_name: null };
    assert.deepEqual(pick(await newest(annaWeb, before), KEYS), { ...common, direction: 'in', missed: true, phone_e164: '102' });
    const seenByBen = await newest(benWeb, before);
    assert.deepEqual(pick(seenByBen, KEYS), { ...common, direction: 'out', missed: false, phone_e164: '101' });
    assert.equal(seenByBen.duration_sec, 0);
  });
});
