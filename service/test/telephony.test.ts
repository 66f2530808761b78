import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { registeredAors } from '../src/sip-feed.ts';
import { CompanyLines, type CallReport } from '../src/telephony.ts';

// Short forms of the registrar's reports: call id, caller, dialled number.
const start = (call: string, from: string, to: string): CallReport => ({ ev: 'start', call, from, to, at: 0 });
const ring = (call: string, from: string, to: string, ext = to): CallReport => ({ ev: 'ring', call, from, to, ext, at: 0 });
const answer = (call: string, from: string, to: string, ext = to): CallReport => ({ ev: 'answer', call, from, to, ext, at: 0 });
const end = (call: string): CallReport => ({ ev: 'end', call, at: 0 });
const unring = (call: string, ext: string): CallReport => ({ ev: 'unring', call, ext, at: 0 });

// Registrations with the time the registrar saw them (default: the step's index).
type Step = CallReport | { reg: string[]; at?: number } | { unreg: string; at?: number } | { rereg: string; at?: number };

function states(lines: CompanyLines, exts: string[]): Record<string, string> {
  return Object.fromEntries(exts.map((e) => [e, lines.lineState(e) ?? 'own']));
}

function run(steps: Step[]): CompanyLines {
  const lines = new CompanyLines();
  steps.forEach((s, i) => {
    if ('reg' in s) lines.setRegistered(s.reg, s.at ?? i);
    else if ('unreg' in s) lines.setOneRegistered(s.unreg, false, s.at ?? i);
    else if ('rereg' in s) lines.setOneRegistered(s.rereg, true, s.at ?? i);
    else lines.apply(s);
  });
  return lines;
}

// "own": nothing from the phone system; the user's own status shows.
const EXTS = ['101', '102', '103', '104'];
const cases: { name: string; steps: Step[]; want: Record<string, string> }[] = [
  { name: 'nothing reported', steps: [], want: { 101: 'own', 102: 'own', 103: 'own', 104: 'own' } },
  {
    name: 'the caller is on the line (busy, not ringing) once the call is placed; the callee only once it rings',
    steps: [start('c1', '102', '101')],
    want: { 101: 'own', 102: 'in_call', 103: 'own', 104: 'own' },
  },
  {
    name: 'ringing',
    steps: [start('c1', '102', '101'), ring('c1', '102', '101')],
    want: { 101: 'ringing', 102: 'in_call', 103: 'own', 104: 'own' },
  },
  {
    name: 'answered',
    steps: [start('c1', '102', '101'), ring('c1', '102', '101'), answer('c1', '102', '101')],
    want: { 101: 'in_call', 102: 'in_call', 103: 'own', 104: 'own' },
  },
  {
    name: 'hung up',
    steps: [start('c1', '102', '101'), ring('c1', '102', '101'), answer('c1', '102', '101'), end('c1')],
    want: { 101: 'own', 102: 'own', 103: 'own', 104: 'own' },
  },
  {
    name: 'cancelled while ringing',
    steps: [start('c1', '102', '101'), ring('c1', '102', '101'), end('c1')],
    want: { 101: 'own', 102: 'own', 103: 'own', 104: 'own' },
  },
  {
    name: 'refused or unreachable before ringing',
    steps: [start('c1', '102', '101'), end('c1')],
    want: { 101: 'own', 102: 'own', 103: 'own', 104: 'own' },
  },
  {
    name: 'a group call rings every member and stays with the one who answers',
    steps: [start('g', '104', '200'), ring('g', '104', '200', '101'), ring('g', '104', '200', '102'), ring('g', '104', '200', '103')],
    want: { 101: 'ringing', 102: 'ringing', 103: 'ringing', 104: 'in_call' },
  },
  {
    name: 'group call answered by one member',
    steps: [start('g', '104', '200'), ring('g', '104', '200', '101'), ring('g', '104', '200', '102'), answer('g', '104', '200', '102')],
    want: { 101: 'own', 102: 'in_call', 103: 'own', 104: 'in_call' },
  },
  {
    name: 'forwarded on no answer or busy: the first phone stops ringing, the target rings',
    steps: [start('f', '102', '101'), ring('f', '102', '101'), unring('f', '101'), ring('f', '102', '101', '103')],
    want: { 101: 'own', 102: 'in_call', 103: 'ringing', 104: 'own' },
  },
  {
    name: 'a stop report for a phone that already answered is ignored',
    steps: [start('f', '102', '101'), ring('f', '102', '101'), answer('f', '102', '101'), unring('f', '101')],
    want: { 101: 'in_call', 102: 'in_call', 103: 'own', 104: 'own' },
  },
  {
    name: 'a late ringing branch of an answered group call rings nobody',
    steps: [start('g', '104', '200'), ring('g', '104', '200', '101'), answer('g', '104', '200', '101'), ring('g', '104', '200', '103')],
    want: { 101: 'in_call', 102: 'own', 103: 'own', 104: 'in_call' },
  },
  {
    name: 'parallel calls: a waiting call keeps a talking line in call',
    steps: [
      start('c1', '102', '101'),
      answer('c1', '102', '101'),
      start('c2', '103', '101'),
      ring('c2', '103', '101'),
    ],
    want: { 101: 'in_call', 102: 'in_call', 103: 'in_call', 104: 'own' },
  },
  {
    name: 'parallel calls: the first call ends, the waiting one still rings',
    steps: [
      start('c1', '102', '101'),
      answer('c1', '102', '101'),
      start('c2', '103', '101'),
      ring('c2', '103', '101'),
      end('c1'),
    ],
    want: { 101: 'ringing', 102: 'own', 103: 'in_call', 104: 'own' },
  },
  {
    name: 'parallel calls: the waiting one is refused, the first goes on',
    steps: [start('c1', '102', '101'), answer('c1', '102', '101'), start('c2', '103', '101'), ring('c2', '103', '101'), end('c2')],
    want: { 101: 'in_call', 102: 'in_call', 103: 'own', 104: 'own' },
  },
  {
    name: 'late and repeated reports of an ended call change nothing',
    steps: [start('c1', '102', '101'), answer('c1', '102', '101'), end('c1'), ring('c1', '102', '101'), answer('c1', '102', '101')],
    want: { 101: 'own', 102: 'own', 103: 'own', 104: 'own' },
  },
  {
    name: 'a ringing report after the answer does not take the line back to ringing',
    steps: [start('c1', '102', '101'), answer('c1', '102', '101'), ring('c1', '102', '101')],
    want: { 101: 'in_call', 102: 'in_call', 103: 'own', 104: 'own' },
  },
  {
    name: 'a call whose start was missed (service started mid-call) is taken from its answer',
    steps: [answer('c1', '102', '101')],
    want: { 101: 'in_call', 102: 'in_call', 103: 'own', 104: 'own' },
  },
  {
    name: 'registrations known: the unregistered are offline',
    steps: [{ reg: ['101', '102'] }],
    want: { 101: 'own', 102: 'own', 103: 'offline', 104: 'offline' },
  },
  {
    name: 'unregistering goes offline, registering again back to the own status',
    steps: [{ reg: ['101', '102'] }, { unreg: '101' }, { rereg: '103' }],
    want: { 101: 'offline', 102: 'own', 103: 'own', 104: 'offline' },
  },
  {
    name: 'a whole list taken before a REGISTER but arriving after it keeps the REGISTER',
    steps: [{ reg: ['101'], at: 1 }, { rereg: '102', at: 5 }, { reg: ['101'], at: 4 }],
    want: { 101: 'own', 102: 'own', 103: 'offline', 104: 'offline' },
  },
  {
    name: 'an unregistering handled before a registering but reported after it changes nothing',
    steps: [{ reg: ['101'], at: 1 }, { rereg: '101', at: 6 }, { unreg: '101', at: 5 }],
    want: { 101: 'own', 102: 'offline', 103: 'offline', 104: 'offline' },
  },
  {
    name: 'a REGISTER before the first whole list counts; the list fills in the others',
    steps: [{ rereg: '103', at: 5 }, { reg: ['101'], at: 4 }],
    want: { 101: 'own', 102: 'offline', 103: 'own', 104: 'offline' },
  },
  {
    name: 'a call beats the registration (a phone that lost its binding mid-call is still talking)',
    steps: [{ reg: ['101', '102'] }, start('c1', '102', '101'), ring('c1', '102', '101'), answer('c1', '102', '101'), { unreg: '101' }],
    want: { 101: 'in_call', 102: 'in_call', 103: 'offline', 104: 'offline' },
  },
];

describe('line states from the registrar reports', () => {
  for (const c of cases) {
    test(c.name, () => {
      assert.deepEqual(states(run(c.steps), EXTS), c.want);
    });
  }

  test('apply names exactly the extensions whose legs changed', () => {
    const lines = new CompanyLines();
    assert.deepEqual([...lines.apply(start('g', '104', '200'))], ['104']);
    assert.deepEqual([...lines.apply(ring('g', '104', '200', '101'))], ['101']);
    assert.deepEqual([...lines.apply(ring('g', '104', '200', '101'))], []);
    assert.deepEqual([...lines.apply(ring('g', '104', '200', '102'))].sort(), ['102']);
    assert.deepEqual([...lines.apply(answer('g', '104', '200', '101'))].sort(), ['101', '102', '104']);
    assert.deepEqual([...lines.apply(end('g'))].sort(), ['101', '104']);
    assert.deepEqual([...lines.apply(end('g'))], []);
  });

  test('registration lists report who changed', () => {
    const lines = new CompanyLines();
    assert.deepEqual([...lines.setRegistered(['101'], 1)], ['101']);
    assert.deepEqual([...lines.setRegistered(['101', '102'], 2)], ['102']);
    assert.deepEqual([...lines.setRegistered(['102'], 3)], ['101']);
    assert.equal(lines.setOneRegistered('102', true, 4), false);
    assert.equal(lines.setOneRegistered('102', false, 5), true);
    lines.apply(start('c', '103', '101'));
    assert.deepEqual([...lines.clear()].sort(), ['103']);
    assert.equal(lines.lineState('103'), null, 'after losing the registrar nothing is known');
  });

  test('legs keep what a call board shows: the other party, its name, and since when', () => {
    const lines = new CompanyLines();
    lines.apply({ ev: 'start', call: 'c', from: '102', to: '200', fromName: 'Ben Brandt', at: 1000 });
    lines.apply({ ev: 'ring', call: 'c', from: '102', to: '200', ext: '101', at: 1100 });
    lines.apply({ ev: 'ring', call: 'c', from: '102', to: '200', ext: '103', at: 1150 });
    assert.deepEqual(lines.legsOf('101'), [
      { ext: '101', side: 'callee', phase: 'ringing', otherNumber: '102', otherName: 'Ben Brandt', since: 1100 },
    ]);
    assert.deepEqual(lines.legsOf('102'), [
      { ext: '102', side: 'caller', phase: 'ringing', otherNumber: '200', otherName: null, since: 1000 },
    ]);
    lines.apply({ ev: 'answer', call: 'c', from: '102', to: '200', ext: '103', at: 2000 });
    assert.deepEqual(lines.legsOf('102'), [
      { ext: '102', side: 'caller', phase: 'talking', otherNumber: '103', otherName: null, since: 2000 },
    ]);
    assert.deepEqual(lines.legsOf('101'), []);
    // A waiting call sorts after the one in progress.
    lines.apply({ ev: 'start', call: 'd', from: '104', to: '103', at: 2500 });
    lines.apply({ ev: 'ring', call: 'd', from: '104', to: '103', ext: '103', at: 2600 });
    assert.deepEqual(
      lines.legsOf('103').map((l) => [l.phase, l.otherNumber]),
      [
        ['talking', '102'],
        ['ringing', '104'],
      ],
    );
  });
});

// Board entries in short: state, call and the other party; null: no entry.
const boardCases: { name: string; steps: Step[]; want: Record<string, string | null> }[] = [
  {
    name: 'the callee rings; the caller has no entry while the far end rings',
    steps: [start('c1', '102', '101'), ring('c1', '102', '101')],
    want: { 101: 'ringing c1 102', 102: null, 103: null, 104: null },
  },
  {
    name: 'answered: both talk, each with the other as the other party',
    steps: [start('c1', '102', '101'), ring('c1', '102', '101'), answer('c1', '102', '101')],
    want: { 101: 'talking c1 102', 102: 'talking c1 101', 103: null, 104: null },
  },
  {
    name: 'hung up: no entries',
    steps: [start('c1', '102', '101'), answer('c1', '102', '101'), end('c1')],
    want: { 101: null, 102: null, 103: null, 104: null },
  },
  {
    name: 'a group call rings at every member',
    steps: [start('g', '104', '200'), ring('g', '104', '200', '101'), ring('g', '104', '200', '102')],
    want: { 101: 'ringing g 104', 102: 'ringing g 104', 103: null, 104: null },
  },
  {
    name: 'a group call answered: the others lose their entry, the caller talks to who answered',
    steps: [start('g', '104', '200'), ring('g', '104', '200', '101'), ring('g', '104', '200', '102'), answer('g', '104', '200', '102')],
    want: { 101: null, 102: 'talking g 104', 103: null, 104: 'talking g 102' },
  },
  {
    name: 'a waiting call: the conversation is shown, not the call waiting beside it',
    steps: [start('c1', '102', '101'), answer('c1', '102', '101'), start('c2', '103', '101'), ring('c2', '103', '101')],
    want: { 101: 'talking c1 102', 102: 'talking c1 101', 103: null, 104: null },
  },
  {
    name: 'an outside caller: the extension rings with the outside number',
    steps: [start('c1', '03023125199', '101'), ring('c1', '03023125199', '101')],
    want: { 101: 'ringing c1 03023125199', 102: null, 103: null, 104: null },
  },
];

describe('call board entries from the registrar reports', () => {
  for (const c of boardCases) {
    test(c.name, () => {
      const lines = run(c.steps);
      const shown = Object.fromEntries(
        EXTS.map((e) => {
          const b = lines.boardEntry(e);
          return [e, b && `${b.state} ${b.callId} ${b.otherNumber}`];
        }),
      );
      assert.deepEqual(shown, c.want);
    });
  }

  test("an entry carries the caller's name, since when, and a ring channel of its own per ringing", () => {
    const lines = new CompanyLines();
    lines.apply({ ev: 'start', call: 'c', from: '102', to: '101', fromName: 'Ben Brandt', at: 1000 });
    lines.apply({ ev: 'ring', call: 'c', from: '102', to: '101', ext: '101', at: 1100 });
    const ringing = lines.boardEntry('101');
    assert.deepEqual(ringing && { ...ringing, ringChannel: typeof ringing.ringChannel }, {
      state: 'ringing',
      callId: 'c',
      otherNumber: '102',
      otherName: 'Ben Brandt',
      ringChannel: 'string',
      since: 1100,
    });
    lines.apply({ ev: 'answer', call: 'c', from: '102', to: '101', ext: '101', at: 2000 });
    assert.equal(lines.boardEntry('101')?.since, 2000);
    assert.equal(lines.boardEntry('101')?.ringChannel, ringing!.ringChannel, 'stable for the call at this extension');
    lines.apply(end('c'));
    lines.apply({ ev: 'start', call: 'd', from: '102', to: '101', at: 3000 });
    lines.apply({ ev: 'ring', call: 'd', from: '102', to: '101', ext: '101', at: 3100 });
    assert.notEqual(lines.boardEntry('101')?.ringChannel, ringing!.ringChannel, 'the next call rings on another channel');
  });
});

describe("the registrar's location list", () => {
  test('addresses of record from the brief and the full form; anything else is no list', () => {
    // As Kamailio 5.6 answers "ul.dump" with "brief".
    const brief = {
      jsonrpc: '2.0',
      result: {
        Domains: [
          {
            Domain: {
              Domain: 'location',
              Size: 1024,
              AoRs: [{ AoR: '102@demo.sip.test' }, { AoR: '101@demo.sip.test' }],
              Stats: { Records: 2, 'Max-Slots': 1 },
            },
          },
        ],
      },
      id: 1,
    };
    assert.deepEqual(registeredAors(brief), ['102@demo.sip.test', '101@demo.sip.test']);
    const full = { result: { Domains: [{ Domain: { AoRs: [{ Info: { AoR: '101@nord.sip.test', Contacts: [] } }] } }] } };
    assert.deepEqual(registeredAors(full), ['101@nord.sip.test']);
    assert.deepEqual(registeredAors({ result: { Domains: [{ Domain: { AoRs: [] } }] } }), []);
    for (const broken of [null, { error: { code: 500 } }, { result: { Domains: [{ Domain: {} }] } }, { result: { Domains: [{ Domain: { AoRs: [{ Aor: 'x' }] } }] } }]) {
      assert.equal(registeredAors(broken), null, JSON.stringify(broken));
    }
  });
});
