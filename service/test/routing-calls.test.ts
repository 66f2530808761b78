// Routing settings applied to real calls by the real Kamailio: the service
// writes the tables, SIP clients place and take the calls.
import assert from 'node:assert/strict';
import { after, afterEach, before, describe, test } from 'node:test';
import type { Browser, LiveSocket } from './helpers.ts';
import { startTelephony, type Telephony } from './kamailio-run.ts';
import type { SipMessage, SipWsClient } from './sip-ws.ts';

let tel: Telephony;
before(async () => {
  tel = await startTelephony();
});
after(() => tel?.stop());

const USERS = ['admin@demo.test', 'anna@demo.test', 'ben@demo.test'];
afterEach(async () => {
  await tel.unregisterAll();
  // Back to plain routing for the next test.
  for (const email of USERS) {
    const web = await tel.web(email);
    for (const type of ['always', 'busy', 'noanswer']) await web.request('DELETE', `/api/calls/forward?type=${type}`);
    await web.post('/api/calls/dnd', { enabled: false });
    await web.request('DELETE', '/api/calls/bob');
    await web.request('DELETE', '/api/calls/clip');
    await web.request('DELETE', '/api/calls/ringtime');
    for (const g of (await web.get('/api/calls/group-logins')).body.groups) {
      await web.post('/api/calls/group-login', { group: g.number, enabled: true });
    }
  }
});

async function set(email: string, method: string, path: string, body?: unknown): Promise<void> {
  const res = await (await tel.web(email)).request(method, path, body);
  assert.equal(res.status, 200, `${method} ${path}: ${res.text}`);
}

const isInvite = (m: SipMessage) => m.method === 'INVITE';
const fromOf = (m: SipMessage) => m.headers.get('from')![0]!;

/** What the live channel of a user shows as ringing, in order. */
async function ringWatch(web: Browser): Promise<{ ringing: string[]; live: LiveSocket }> {
  const live = await web.openLive();
  const ringing: string[] = [];
  live.ws.on('message', (data) => {
    const m = JSON.parse(data.toString());
    if (m.type === 'presence.delta' && m.state === 'ringing') ringing.push(m.ext);
  });
  return { ringing, live };
}

async function until(done: () => boolean, what: () => string, timeoutMs = 2000): Promise<void> {
  const deadline = Date.now() + timeoutMs;
  while (!done()) {
    if (Date.now() > deadline) assert.fail(what());
    await new Promise((r) => setTimeout(r, 20));
  }
}

describe('routing applied to real calls', () => {
  test('do-not-disturb: the caller hears busy and the phone never rings; off again, it rings', async () => {
    const anna = await tel.phone('anna@demo.test');
    const ben = await tel.phone('ben@demo.test');
    await set('anna@demo.test', 'POST', '/api/calls/dnd', { enabled: true });
    assert.equal((await ben.invite('101')).answer.status, 486);
    assert.ok(await anna.nothing(isInvite));

    await set('anna@demo.test', 'POST', '/api/calls/dnd', { enabled: false });
    const call = ben.invite('101');
    anna.reply(await anna.next(isInvite), 603, 'Decline');
    assert.equal((await call).answer.status, 603);
  });

  // Ben calls Anna; each case sets Anna's forwarding, says what her phone
  // does if it rings, and where the call ends up.
  const forwards: {
    name: string;
    setup: [string, string, unknown][];
    targetDnd?: boolean;
    annaReplies: number | null;
    reaches: 'admin' | null;
    final: number;
  }[] = [
    {
      name: '"always" to a colleague rings the colleague, not the user',
      setup: [['POST', '/api/calls/forward', { target: '100' }]],
      annaReplies: null,
      reaches: 'admin',
      final: 603,
    },
    {
      name: '"busy" to the operator takes over when the phone answers busy',
      setup: [['POST', '/api/calls/forward', { target: '800', type: 'busy' }]],
      annaReplies: 486,
      reaches: 'admin',
      final: 603,
    },
    {
      name: '"busy" leaves a declined call alone',
      setup: [['POST', '/api/calls/forward', { target: '800', type: 'busy' }]],
      annaReplies: 603,
      reaches: null,
      final: 603,
    },
    {
      name: '"always" to a colleague on do-not-disturb: busy, nobody rings',
      setup: [['POST', '/api/calls/forward', { target: '100' }]],
      targetDnd: true,
      annaReplies: null,
      reaches: null,
      final: 486,
    },
    {
      name: '"always" to an outside number ends in a clear error (no outside line)',
      setup: [['POST', '/api/calls/forward', { target: '004915799999123' }]],
      annaReplies: null,
      reaches: null,
      final: 480,
    },
  ];
  for (const c of forwards) {
    test(c.name, async () => {
      const anna = await tel.phone('anna@demo.test');
      const ben = await tel.phone('ben@demo.test');
      const admin = await tel.phone('admin@demo.test');
      for (const [method, path, body] of c.setup) await set('anna@demo.test', method, path, body);
      if (c.targetDnd) await set('admin@demo.test', 'POST', '/api/calls/dnd', { enabled: true });
      const view = await ringWatch(await tel.web('ben@demo.test'));
      try {
        const call = ben.invite('101');
        if (c.annaReplies === null) {
          assert.ok(await anna.nothing(isInvite), 'the user rang');
        } else {
          anna.reply(await anna.next(isInvite), c.annaReplies, 'Nope');
        }
        if (c.reaches) {
          const invite = await admin.next(isInvite);
          // Shown to the target as Ben's call.
          assert.match(fromOf(invite), /^"Ben Brandt" <sip:102@/);
          admin.reply(invite, 180, 'Ringing');
          // Colleagues see the phone ring that really rings.
          await until(() => view.ringing.includes('100'), () => `ringing shown: ${view.ringing}`);
          admin.reply(invite, 603, 'Decline');
        } else {
          assert.ok(await admin.nothing(isInvite), 'the target rang');
        }
        const answer = (await call).answer;
        assert.equal(answer.status, c.final, answer.firstLine);
        if (c.final === 480) assert.match(answer.firstLine, /No Outside Line/);
        if (c.annaReplies === null) assert.ok(!view.ringing.includes('101'), `ringing shown: ${view.ringing}`);
      } finally {
        view.live.close();
      }
    });
  }

  test('"noanswer" after a ring time of 5 s: the user rings for about 5 s, then the target', async () => {
    const anna = await tel.phone('anna@demo.test');
    const ben = await tel.phone('ben@demo.test');
    const admin = await tel.phone('admin@demo.test');
    await set('anna@demo.test', 'POST', '/api/calls/ringtime', { seconds: 5 });
    await set('anna@demo.test', 'POST', '/api/calls/forward', { target: '100', type: 'noanswer' });

    // The test client waits 3 s for a final answer: this call takes longer,
    // so its answer is picked from the inbox.
    const gaveUp = ben.invite('101').catch(() => null);
    const atAnna = await anna.next(isInvite);
    anna.reply(atAnna, 180, 'Ringing');
    const ringStart = Date.now();
    // Her phone is told to stop, and stops as a phone does.
    const cancel = await anna.next((m) => m.method === 'CANCEL', 10_000);
    const rang = (Date.now() - ringStart) / 1000;
    anna.reply(cancel, 200, 'OK');
    anna.reply(atAnna, 487, 'Request Terminated');
    assert.ok(rang >= 4 && rang <= 8, `the user rang ${rang} s`);
    const atTarget = await admin.next(isInvite);
    await gaveUp;
    admin.reply(atTarget, 603, 'Decline');
    await ben.next((m) => m.status === 603);
  });

  test('"noanswer" takes the call at once when the user has no phone registered', async () => {
    const ben = await tel.phone('ben@demo.test');
    const admin = await tel.phone('admin@demo.test');
    await set('anna@demo.test', 'POST', '/api/calls/forward', { target: '100', type: 'noanswer' });
    const call = ben.invite('101');
    admin.reply(await admin.next(isInvite, 1500), 603, 'Decline');
    assert.equal((await call).answer.status, 603);
  });

  test('busy-on-busy: on, a second caller hears busy while the user talks; off, the second call rings', async () => {
    const anna = await tel.phone('anna@demo.test');
    const ben = await tel.phone('ben@demo.test');
    const admin = await tel.phone('admin@demo.test');
    await set('anna@demo.test', 'POST', '/api/calls/bob', { enabled: true });

    const first = admin.invite('101');
    anna.accept(await anna.next(isInvite));
    const talk = await first;
    assert.equal(talk.answer.status, 200);

    assert.equal((await ben.invite('101')).answer.status, 486);
    assert.ok(await anna.nothing(isInvite));

    await set('anna@demo.test', 'DELETE', '/api/calls/bob');
    const second = ben.invite('101');
    anna.reply(await anna.next(isInvite), 603, 'Decline');
    assert.equal((await second).answer.status, 603);

    // After the call, busy-on-busy lets calls through again.
    await set('anna@demo.test', 'POST', '/api/calls/bob', { enabled: true });
    const bye = talk.hangUp();
    anna.reply(await anna.next((m) => m.method === 'BYE'), 200, 'OK');
    assert.equal((await bye).status, 200);
    const third = ben.invite('101');
    anna.reply(await anna.next(isInvite), 603, 'Decline');
    assert.equal((await third).answer.status, 603);
  });

  test('a ring group rings every logged-in member at once; a member who logged out stops ringing', async () => {
    const anna = await tel.phone('anna@demo.test');
    const ben = await tel.phone('ben@demo.test');
    const admin = await tel.phone('admin@demo.test');
    const view = await ringWatch(await tel.web('admin@demo.test'));
    try {
      const call = admin.invite('801');
      const [atAnna, atBen] = await Promise.all([anna.next(isInvite), ben.next(isInvite)]);
      anna.reply(atAnna, 180, 'Ringing');
      ben.reply(atBen, 180, 'Ringing');
      // Each member's phone is shown ringing, not the group's number.
      await until(() => view.ringing.includes('101') && view.ringing.includes('102'), () => `ringing shown: ${view.ringing}`);
      assert.ok(!view.ringing.includes('801'));
      anna.reply(atAnna, 486, 'Busy Here');
      ben.reply(atBen, 486, 'Busy Here');
      assert.equal((await call).answer.status, 486);
    } finally {
      view.live.close();
    }

    await set('anna@demo.test', 'POST', '/api/calls/group-login', { group: '801', enabled: false });
    const again = admin.invite('801');
    ben.reply(await ben.next(isInvite), 486, 'Busy Here');
    assert.equal((await again).answer.status, 486);
    assert.ok(await anna.nothing(isInvite));

    // A member on do-not-disturb is not rung for the group either.
    await set('anna@demo.test', 'POST', '/api/calls/group-login', { group: '801', enabled: true });
    await set('ben@demo.test', 'POST', '/api/calls/dnd', { enabled: true });
    const quiet = admin.invite('801');
    anna.reply(await anna.next(isInvite), 486, 'Busy Here');
    assert.equal((await quiet).answer.status, 486);
    assert.ok(await ben.nothing(isInvite));
    await set('ben@demo.test', 'POST', '/api/calls/dnd', { enabled: false });
    await set('anna@demo.test', 'POST', '/api/calls/group-login', { group: '801', enabled: false });

    // With every member logged out the group is unavailable.
    await set('ben@demo.test', 'POST', '/api/calls/group-login', { group: '801', enabled: false });
    assert.equal((await admin.invite('801')).answer.status, 480);
  });

  test(
    "the notice of a call ringing at the callee's extension does not name an anonymous caller",
    async () => {
      const anna = await tel.phone('anna@demo.test');
      const ben = await tel.phone('ben@demo.test');
      await set('anna@demo.test', 'POST', '/api/calls/clip', { clip: 'anonymous' });
      const live = await (await tel.web('ben@demo.test')).openLive();
      try {
        const call = anna.invite('102');
        const invite = await ben.next(isInvite);
        ben.reply(invite, 180, 'Ringing');
        const notice = await live.next((m) => m.type === 'call.incoming');
        ben.reply(invite, 486, 'Busy Here');
        await call;
        assert.equal(notice.contact, null);
        assert.doesNotMatch(`${notice.phone_raw} ${notice.phone_e164}`, /101/);
      } finally {
        live.close();
      }
    },
  );

  // Anna calls Ben: what Ben's phone is shown as the caller.
  const presented: { name: string; clip: string | null; dial: string; from: RegExp }[] = [
    { name: 'the standard number', clip: null, dial: '102', from: /^"Anna Albers" <sip:101@demo\.sip\.test>;tag=/ },
    { name: 'an own number', clip: '+493023125580', dial: '102', from: /^"Anna Albers" <sip:\+493023125580@demo\.sip\.test>;tag=/ },
    { name: 'anonymous', clip: 'anonymous', dial: '102', from: /^"?Anonymous"? <sip:anonymous@anonymous\.invalid>;tag=/ },
    { name: '"*31" for one call', clip: null, dial: '*31102', from: /^"?Anonymous"? <sip:anonymous@anonymous\.invalid>;tag=/ },
    { name: 'the call after "*31" shows the number again', clip: null, dial: '102', from: /^"Anna Albers" <sip:101@/ },
  ];
  test('the presented number: standard, own number, anonymous, "*31" for one call only', async () => {
    const anna: SipWsClient = await tel.phone('anna@demo.test');
    const ben = await tel.phone('ben@demo.test');
    for (const p of presented) {
      if (p.clip) await set('anna@demo.test', 'POST', '/api/calls/clip', { clip: p.clip });
      else await set('anna@demo.test', 'DELETE', '/api/calls/clip');
      const call = anna.invite(p.dial);
      const invite = await ben.next(isInvite);
      assert.match(fromOf(invite), p.from, p.name);
      ben.reply(invite, 486, 'Busy Here');
      assert.equal((await call).answer.status, 486, p.name);
    }
  });
});
