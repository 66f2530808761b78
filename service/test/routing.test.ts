import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { Browser, startService, type Running } from './helpers.ts';

let svc: Running;
let anna: Browser;
let ben: Browser;
let clara: Browser;
before(async () => {
  svc = await startService();
  anna = await new Browser(svc.base).login('anna@demo.test');
  ben = await new Browser(svc.base).login('ben@demo.test');
  clara = await new Browser(svc.base).login('clara@nord.test');
});
after(() => svc.close());

// Each setting: where it is read, its answer before anything was set, how it
// is set and cleared, the answer then, and bodies that must be refused.
const settings: {
  name: string;
  read: string;
  fresh: unknown;
  set: [method: string, path: string, body?: unknown];
  after: unknown;
  clear?: [method: string, path: string, body?: unknown];
  bad: [method: string, path: string, body?: unknown][];
}[] = [
  {
    name: 'do-not-disturb',
    read: '/api/calls/dnd',
    fresh: { enabled: false },
    set: ['POST', '/api/calls/dnd', { enabled: true }],
    after: { enabled: true },
    clear: ['POST', '/api/calls/dnd', { enabled: false }],
    bad: [['POST', '/api/calls/dnd', { enabled: 'yes' }], ['POST', '/api/calls/dnd', {}]],
  },
  {
    name: 'relay ringing',
    read: '/api/calls/parallel',
    fresh: { enabled: true },
    set: ['POST', '/api/calls/parallel', { enabled: false }],
    after: { enabled: false },
    clear: ['POST', '/api/calls/parallel', { enabled: true }],
    bad: [['POST', '/api/calls/parallel', { enabled: 1 }]],
  },
  {
    name: 'answering machine',
    read: '/api/calls/voicemail-toggle',
    fresh: { enabled: true },
    set: ['POST', '/api/calls/voicemail-toggle', { enabled: false }],
    after: { enabled: false },
    clear: ['POST', '/api/calls/voicemail-toggle', { enabled: true }],
    bad: [['POST', '/api/calls/voicemail-toggle', { enabled: null }]],
  },
  {
    name: 'mobile ringing, masked number',
    read: '/api/calls/mobile-ring',
    fresh: { enabled: false, configured: true, mobile_masked: '+49157 ••• 511' },
    set: ['POST', '/api/calls/mobile-ring', { enabled: true }],
    after: { enabled: true, configured: true, mobile_masked: '+49157 ••• 511' },
    clear: ['POST', '/api/calls/mobile-ring', { enabled: false }],
    bad: [['POST', '/api/calls/mobile-ring', { enabled: 'on' }]],
  },
  {
    name: 'presented number',
    read: '/api/calls/clip',
    fresh: { clip: null },
    set: ['POST', '/api/calls/clip', { clip: '+493023125580' }],
    after: { clip: '+493023125580' },
    clear: ['DELETE', '/api/calls/clip'],
    // Another user's own number, another company's, a number nobody has, no text.
    bad: [
      ['POST', '/api/calls/clip', { clip: '+493023125512' }],
      ['POST', '/api/calls/clip', { clip: '+494066969500' }],
      ['POST', '/api/calls/clip', { clip: '101' }],
      ['POST', '/api/calls/clip', { clip: 5 }],
    ],
  },
  {
    name: 'forwarding always',
    read: '/api/calls/forward',
    fresh: { target: null, type: 'always' },
    set: ['POST', '/api/calls/forward', { target: '102' }],
    after: { target: '102', type: 'always' },
    clear: ['DELETE', '/api/calls/forward'],
    // Own extension, another company's only extension, a number that is no
    // extension, a target with letters, spaces inside, an unknown type.
    bad: [
      ['POST', '/api/calls/forward', { target: '101' }],
      ['POST', '/api/calls/forward', { target: '103' }],
      ['POST', '/api/calls/forward', { target: '190' }],
      ['POST', '/api/calls/forward', { target: 'sip:102@evil' }],
      ['POST', '/api/calls/forward', { target: '0171 123456' }],
      ['POST', '/api/calls/forward', { target: '102', type: 'later' }],
      ['GET', '/api/calls/forward?type=sometimes'],
    ],
  },
  {
    name: 'forwarding on busy, to an external number',
    read: '/api/calls/forward?type=busy',
    fresh: { target: null, type: 'busy' },
    set: ['POST', '/api/calls/forward', { target: '004915799999123', type: 'busy' }],
    after: { target: '004915799999123', type: 'busy' },
    clear: ['DELETE', '/api/calls/forward?type=busy'],
    bad: [['POST', '/api/calls/forward', { target: '+0049', type: 'busy' }]],
  },
  {
    name: 'forwarding on no answer, to a ring group',
    read: '/api/calls/forward?type=noanswer',
    fresh: { target: null, type: 'noanswer' },
    set: ['POST', '/api/calls/forward', { target: '801', type: 'noanswer' }],
    after: { target: '801', type: 'noanswer' },
    clear: ['DELETE', '/api/calls/forward?type=noanswer'],
    bad: [],
  },
  {
    name: 'ring time',
    read: '/api/calls/ringtime',
    fresh: { seconds: null, default_seconds: 25, min: 5, max: 120 },
    set: ['POST', '/api/calls/ringtime', { seconds: 5 }],
    after: { seconds: 5, default_seconds: 25, min: 5, max: 120 },
    clear: ['DELETE', '/api/calls/ringtime'],
    bad: [
      ['POST', '/api/calls/ringtime', { seconds: 4 }],
      ['POST', '/api/calls/ringtime', { seconds: 121 }],
      ['POST', '/api/calls/ringtime', { seconds: 12.5 }],
      ['POST', '/api/calls/ringtime', { seconds: 'zehn' }],
    ],
  },
  {
    name: 'busy-on-busy',
    read: '/api/calls/bob',
    fresh: { enabled: false },
    set: ['POST', '/api/calls/bob', { enabled: true }],
    after: { enabled: true },
    clear: ['DELETE', '/api/calls/bob'],
    bad: [['POST', '/api/calls/bob', { enabled: 'true' }]],
  },
];

describe('routing settings', () => {
  for (const s of settings) {
    test(`${s.name}: default, set, read again, private to the user, cleared, bad input refused`, async () => {
      const read = async (who: Browser) => {
        const res = await who.get(s.read);
        assert.equal(res.status, 200, `${s.read}: ${res.text}`);
        return res.body;
      };
      assert.deepEqual(await read(anna), s.fresh);
      const benBefore = await read(ben);
      const claraBefore = await read(clara);

      const [method, path, body] = s.set;
      const set = await anna.request(method, path, body);
      assert.equal(set.status, 200, set.text);
      assert.deepEqual(await read(anna), s.after);
      // A fresh sign-in of the same user reads the stored value.
      assert.deepEqual(await read(await new Browser(svc.base).login('anna@demo.test')), s.after);
      assert.deepEqual(await read(ben), benBefore);
      assert.deepEqual(await read(clara), claraBefore);

      for (const [badMethod, badPath, badBody] of s.bad) {
        const res = await anna.request(badMethod, badPath, badBody);
        assert.equal(res.status, 400, `${badMethod} ${badPath} ${JSON.stringify(badBody)}: ${res.text}`);
        assert.equal(typeof res.body.error, 'string');
      }
      assert.deepEqual(await read(anna), s.after, 'a refused request changed nothing');

      if (s.clear) {
        const [m, p, b] = s.clear;
        assert.equal((await anna.request(m, p, b)).status, 200);
        assert.deepEqual(await read(anna), s.fresh);
      }
    });
  }

  test('every setting needs a session', async () => {
    const stranger = new Browser(svc.base);
    for (const s of settings) assert.equal((await stranger.get(s.read)).status, 401, s.read);
    assert.equal((await stranger.post('/api/calls/dnd', { enabled: true })).status, 401);
  });

  test('a user without a mobile number on file cannot switch the parallel call on', async () => {
    assert.deepEqual((await ben.get('/api/calls/mobile-ring')).body, { enabled: false, configured: false, mobile_masked: null });
    const res = await ben.post('/api/calls/mobile-ring', { enabled: true });
    assert.equal(res.status, 409);
    assert.equal((await ben.get('/api/calls/mobile-ring')).body.enabled, false);
  });

  test('forwarding types are independent; a second "always" replaces the first', async () => {
    await anna.post('/api/calls/forward', { target: '102', type: 'always' });
    await anna.post('/api/calls/forward', { target: '800', type: 'busy' });
    await anna.post('/api/calls/forward', { target: '100', type: 'always' });
    assert.deepEqual((await anna.get('/api/calls/forward')).body, { target: '100', type: 'always' });
    assert.deepEqual((await anna.get('/api/calls/forward?type=busy')).body, { target: '800', type: 'busy' });
    await anna.request('DELETE', '/api/calls/forward?type=always');
    assert.deepEqual((await anna.get('/api/calls/forward?type=busy')).body, { target: '800', type: 'busy' });
    await anna.request('DELETE', '/api/calls/forward?type=busy');
  });
});

describe('what the user can choose from', () => {
  test("forwarding targets: the company's colleagues and targets by kind in display order, never another company's", async () => {
    const { targets } = (await anna.get('/api/calls/forward-targets')).body;
    assert.deepEqual(targets, [
      { number: '800', label: 'Zentrale', kind: 'operator' },
      { number: '100', label: 'Alex Admin', kind: 'extension' },
      { number: '102', label: 'Ben Brandt', kind: 'extension' },
      { number: '801', label: 'Vertrieb', kind: 'ring_group' },
      { number: '802', label: 'Support-Warteschlange', kind: 'queue' },
      { number: '880', label: 'Ansage Betriebsferien', kind: 'announcement' },
      { number: '890', label: 'KI-Sekretariat', kind: 'ai_secretariat' },
    ]);
    assert.deepEqual((await clara.get('/api/calls/forward-targets')).body, { targets: [] });
  });

  test('own presentable numbers', async () => {
    const { numbers } = (await ben.get('/api/calls/numbers')).body;
    assert.deepEqual(numbers, [
      { e164: '+493023125500', label: 'Zentrale', description: 'Hauptnummer der Demo GmbH' },
      { e164: '+493023125512', label: 'Durchwahl', description: null },
    ]);
    assert.deepEqual(
      (await clara.get('/api/calls/numbers')).body.numbers.map((n: { e164: string }) => n.e164),
      ['+494066969500', '+494066969501'],
    );
  });

  test('recording policy per company', async () => {
    assert.deepEqual((await ben.get('/api/calls/recording-policy')).body, { mode: 'inbound', announce: true });
    assert.deepEqual((await clara.get('/api/calls/recording-policy')).body, { mode: 'none', announce: false });
  });

  test('group log-ins: members log in and out of their own groups only; the ring groups show the members', async () => {
    assert.deepEqual((await anna.get('/api/calls/group-logins')).body, { groups: [{ number: '801', name: 'Vertrieb', logged_in: true }] });
    assert.deepEqual((await ben.get('/api/calls/group-logins')).body.groups, [
      { number: '801', name: 'Vertrieb', logged_in: true },
      { number: '802', name: 'Support-Warteschlange', logged_in: true },
    ]);
    assert.deepEqual((await clara.get('/api/calls/group-logins')).body, { groups: [] });

    const out = await anna.post('/api/calls/group-login', { group: '801', enabled: false });
    assert.equal(out.status, 200, out.text);
    assert.deepEqual((await anna.get('/api/calls/group-logins')).body.groups, [{ number: '801', name: 'Vertrieb', logged_in: false }]);
    assert.equal((await ben.get('/api/calls/group-logins')).body.groups[0].logged_in, true);
    assert.deepEqual((await anna.get('/api/me/ring-groups')).body, {
      groups: [{ number: '801', name: 'Vertrieb', logged_in: false, member_exts: ['101', '102'] }],
      member_exts: ['101', '102'],
      pickup_code: '**',
    });
    await anna.post('/api/calls/group-login', { group: '801', enabled: true });

    // Not a member (the queue), the operator (no log-in), another company's user, bad bodies.
    for (const [who, body, status] of [
      [anna, { group: '802', enabled: false }, 404],
      [anna, { group: '800', enabled: false }, 404],
      [clara, { group: '801', enabled: false }, 404],
      [anna, { group: '801' }, 400],
      [anna, { group: 801, enabled: true }, 400],
    ] as const) {
      assert.equal((await who.post('/api/calls/group-login', body)).status, status, JSON.stringify(body));
    }
    assert.equal((await ben.get('/api/calls/group-logins')).body.groups[1].logged_in, true);
    assert.deepEqual((await clara.get('/api/me/ring-groups')).body, { groups: [], member_exts: [], pickup_code: '**' });
  });
});
