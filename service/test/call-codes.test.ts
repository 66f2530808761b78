// Outgoing lines, call pickup and the codes the stand-in cannot serve, with
// real calls through the real Kamailio.
import assert from 'node:assert/strict';
import { after, afterEach, before, describe, test } from 'node:test';
import { startTelephony, type Telephony } from './kamailio-run.ts';
import type { SipMessage } from './sip-ws.ts';

let tel: Telephony;
before(async () => {
  tel = await startTelephony();
});
after(() => tel?.stop());
afterEach(() => tel.unregisterAll());

const isInvite = (m: SipMessage) => m.method === 'INVITE';
const header = (m: SipMessage, name: string) => m.headers.get(name)?.[0];

async function until(done: () => boolean, what: () => string, timeoutMs = 2000): Promise<void> {
  const deadline = Date.now() + timeoutMs;
  while (!done()) {
    if (Date.now() > deadline) assert.fail(what());
    await new Promise((r) => setTimeout(r, 20));
  }
}

describe('outgoing lines', () => {
  test('the company lists its lines; the registrar takes the prefix off and names the line', async () => {
    const web = await tel.web('anna@demo.test');
    const res = await web.get('/api/calls/lines');
    assert.equal(res.status, 200);
    assert.deepEqual(res.body, {
      lines: [
        { prefix: '71', label: 'Zentrale' },
        { prefix: '72', label: 'Vertrieb' },
      ],
    });
    assert.deepEqual((await (await tel.web('clara@nord.test')).get('/api/calls/lines')).body, { lines: [] });

    const anna = await tel.phone('anna@demo.test');
    const ben = await tel.phone('ben@demo.test');
    // Dialled on the "Vertrieb" line, anonymously: "*31", prefix, number.
    for (const [dial, line] of [
      ['72102', 'Vertrieb'],
      ['*3171102', 'Zentrale'],
      ['102', undefined],
    ] as const) {
      const call = anna.invite(dial);
      const invite = await ben.next(isInvite);
      assert.match(invite.firstLine, /^INVITE sip:102@/, dial);
      assert.equal(header(invite, 'x-orvo-line'), line, dial);
      ben.reply(invite, 486, 'Busy Here');
      assert.equal((await call).answer.status, 486, dial);
    }
    // A caller cannot mark a call as a pickup (the callee would answer it
    // unasked) or name a line.
    const forged = anna.invite('102', undefined, ['X-Orvo-Pickup: 102', 'X-Orvo-Line: Vertrieb']);
    const atBen = await ben.next(isInvite);
    assert.equal(header(atBen, 'x-orvo-pickup'), undefined);
    assert.equal(header(atBen, 'x-orvo-line'), undefined);
    ben.reply(atBen, 486, 'Busy Here');
    await forged;
    // An outside number on a line: the prefix is gone, the number goes on
    // (and the stand-in has no outside line for it).
    const outside = (await anna.invite('7206811234567')).answer;
    assert.equal(outside.status, 480);
    assert.match(outside.firstLine, /No Outside Line/);
  });
});

describe('codes without a media server', () => {
  test('park and conference codes are refused with a status that says why', async () => {
    const anna = await tel.phone('anna@demo.test');
    for (const [dial, reason] of [
      ['*3', /501 Parking Not Available/],
      ['*9', /501 Conference Not Available/],
      ['*9102', /501 Conference Not Available/],
    ] as const) {
      assert.match((await anna.invite(dial)).answer.firstLine, reason, dial);
    }
  });
});

describe('call pickup', () => {
  test('"**<ext>" takes a call ringing at a colleague: the picker answers, the original phone is cancelled', async () => {
    const anna = await tel.phone('anna@demo.test');
    const ben = await tel.phone('ben@demo.test');
    const admin = await tel.phone('admin@demo.test');
    const live = await (await tel.web('admin@demo.test')).openLive();
    const states: string[] = [];
    live.ws.on('message', (data) => {
      const m = JSON.parse(data.toString());
      if (m.type === 'presence.delta') states.push(`${m.ext}:${m.state}`);
    });
    try {
      const call = admin.invite('101');
      const atAnna = await anna.next(isInvite);
      anna.reply(atAnna, 180, 'Ringing');
      await until(() => states.includes('101:ringing'), () => `states: ${states}`);

      const pick = await ben.invite('**101');
      assert.match(pick.answer.firstLine, /^SIP\/2\.0 487 Picked Up/);
      const callId = header(atAnna, 'call-id');
      assert.equal(header(pick.answer, 'x-orvo-pickup'), callId);
      const atBen = await ben.next(isInvite);
      assert.equal(header(atBen, 'call-id'), callId);
      assert.equal(header(atBen, 'x-orvo-pickup'), '101');
      ben.accept(atBen);

      const talk = await call;
      assert.equal(talk.answer.status, 200);
      const cancel = await anna.next((m) => m.method === 'CANCEL');
      anna.reply(cancel, 200, 'OK');
      anna.reply(atAnna, 487, 'Request Terminated');
      // The feed: the picker is on the call, the original phone is free again.
      await until(
        () => states.includes('102:in_call') && states.lastIndexOf('101:ringing') < states.lastIndexOf('101:free'),
        () => `states: ${states}`,
      );
      const bye = talk.hangUp();
      ben.reply(await ben.next((m) => m.method === 'BYE'), 200, 'OK');
      assert.equal((await bye).status, 200);
    } finally {
      live.close();
    }
  });

  test('"*8" takes a call ringing through one of the own ring groups, not a colleague\'s direct call', async () => {
    const anna = await tel.phone('anna@demo.test');
    const ben = await tel.phone('ben@demo.test');
    const admin = await tel.phone('admin@demo.test');
    const direct = admin.invite('101');
    const atAnna = await anna.next(isInvite);
    anna.reply(atAnna, 180, 'Ringing');
    assert.match((await ben.invite('*8')).answer.firstLine, /^SIP\/2\.0 404 Nothing To Pick Up/);
    anna.reply(atAnna, 486, 'Busy Here');
    assert.equal((await direct).answer.status, 486);

    // The group call rings at both.
    const group = admin.invite('801');
    const [groupAtAnna, groupAtBen] = await Promise.all([anna.next(isInvite), ben.next(isInvite)]);
    anna.reply(groupAtAnna, 180, 'Ringing');
    ben.reply(groupAtBen, 180, 'Ringing');
    await admin.next((m) => m.status === 180);
    await admin.next((m) => m.status === 180);
    const pick = await ben.invite('*8');
    assert.match(pick.answer.firstLine, /^SIP\/2\.0 487 Picked Up/);
    const picked = await ben.next((m) => isInvite(m) && header(m, 'x-orvo-pickup') === '101');
    assert.equal(header(picked, 'call-id'), header(groupAtAnna, 'call-id'));
    ben.accept(picked);
    assert.equal((await group).answer.status, 200);
    // Every other branch is cancelled, Ben's own ringing one among them.
    for (const [phone, invite] of [
      [anna, groupAtAnna],
      [ben, groupAtBen],
    ] as const) {
      phone.reply(await phone.next((m) => m.method === 'CANCEL'), 200, 'OK');
      phone.reply(invite, 487, 'Request Terminated');
    }
  });

  test('nothing ringing, an answered call, another company: the pickup finds nothing', async () => {
    const anna = await tel.phone('anna@demo.test');
    const ben = await tel.phone('ben@demo.test');
    const admin = await tel.phone('admin@demo.test');
    const clara = await tel.phone('clara@nord.test');
    const nothing = /^SIP\/2\.0 404 Nothing To Pick Up/;
    assert.match((await ben.invite('**101')).answer.firstLine, nothing);

    const call = admin.invite('101');
    const atAnna = await anna.next(isInvite);
    anna.reply(atAnna, 180, 'Ringing');
    assert.match((await clara.invite('**101')).answer.firstLine, nothing);
    assert.ok(await clara.nothing(isInvite));
    // Her own call is no pickup either.
    assert.match((await anna.invite('**101')).answer.firstLine, nothing);

    anna.accept(atAnna);
    const talk = await call;
    assert.equal(talk.answer.status, 200);
    assert.match((await ben.invite('**101')).answer.firstLine, nothing);
    assert.ok(await ben.nothing(isInvite));
    const bye = talk.hangUp();
    anna.reply(await anna.next((m) => m.method === 'BYE'), 200, 'OK');
    await bye;
  });
});
