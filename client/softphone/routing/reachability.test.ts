import { describe, expect, it } from 'vitest';
import { readJson, writeJson, writeText } from '../../core/storage';
import { LAST_CLIP_KEY, normalisePresets, PRESETS_KEY, type ForwardPreset } from './local-settings';
import { anyForward, clirOn, createReachability, unsavedForwards, type ReachState } from './reachability';
import { fakeRoutingApi, type ReadAnswers } from './testing/fake-routing-api';

async function loaded(reads: ReadAnswers = {}, opts: { autoSettle?: boolean } = {}) {
  const fake = fakeRoutingApi(reads, opts);
  const reach = createReachability({ api: fake.api, now: () => 1000 });
  await reach.refresh();
  return { ...fake, reach, s: () => reach.state.get() };
}

describe('loading', () => {
  it('reads every field, each request once', async () => {
    const { reach, api, s } = await loaded({ pr: {}, clip: { clip: 'anonymous' }, busy: { target: '202' } });
    expect(s()).toMatchObject({
      dnd: false,
      pr: true, // a missing "enabled" means the app rings along
      ab: true,
      mob: { enabled: false, configured: true, masked: '0171 ••• 89' },
      clip: { clip: 'anonymous' },
      fwd: { always: { target: null }, busy: { target: '202' }, noanswer: { target: null } },
      busy: '',
    });
    expect(s().targets).toHaveLength(3);
    expect(s().groups?.map((g) => g.number)).toEqual(['300', '301']);
    expect([clirOn(s()), anyForward(s())]).toEqual([true, true]);
    expect(api.fwdGet.mock.calls.map((c) => c[0])).toEqual(['always', 'busy', 'noanswer']);
    expect(reach.targetLabel('202')).toBe('Ben Krause');
    expect(reach.targetLabel('0301234')).toBe('0301234');
  });

  it('gives each failed read its default', async () => {
    const fail = new Error('down');
    const { s } = await loaded({ dnd: fail, pr: fail, ab: fail, mob: fail, clip: fail, always: fail, busy: fail, noanswer: fail, targets: fail, groups: fail });
    expect(s()).toEqual<ReachState>({
      dnd: false,
      pr: true,
      ab: true,
      mob: { enabled: false, configured: false, masked: null },
      clip: { clip: null },
      fwd: { always: { target: null }, busy: { target: null }, noanswer: { target: null } },
      targets: [],
      groups: [],
      presets: [],
      busy: '',
    });
  });
});

type Reach = ReturnType<typeof createReachability>;

// [name, busy key, switch, read back, request expected]
const SWITCHES: [string, string, (r: Reach) => Promise<boolean>, (s: ReachState) => unknown, [string, unknown[]]][] = [
  ['dnd on', 'dnd', (r) => r.setDndOn(true), (s) => s.dnd, ['dndSet', [true]]],
  ['relay off', 'pr', (r) => r.setPrOn(false), (s) => s.pr, ['prSet', [false]]],
  ['answering machine off', 'ab', (r) => r.setAbOn(false), (s) => s.ab, ['vmToggleSet', [false]]],
  ['mobile ringing on', 'mob', (r) => r.setMobOn(true), (s) => s.mob?.enabled, ['mobRingSet', [true]]],
  ['a presented number', 'clip', (r) => r.setClipVal('+4930555'), (s) => s.clip?.clip, ['clipSet', ['+4930555']]],
  ['suppression on', 'clip', (r) => r.setClir(true), (s) => s.clip?.clip, ['clipSet', ['anonymous']]],
  ['forward on busy', 'fwd:busy', (r) => r.setFwdTarget('busy', '201'), (s) => s.fwd.busy?.target, ['fwdSet', ['201', 'busy']]],
  ['forward cleared', 'fwd:noanswer', (r) => r.clearFwd('noanswer'), (s) => s.fwd.noanswer?.target, ['fwdClear', ['noanswer']]],
  ['group log-out', 'grp:300', (r) => r.setGroupLogin('300', false), (s) => s.groups?.[0]?.logged_in, ['groupLoginSet', ['300', false]]],
];

describe('optimistic switches', () => {
  it.each(SWITCHES)('%s: shows at once, busy while running, kept on success', async (_n, key, flip, read, [op, args]) => {
    const { reach, next, writes, s } = await loaded({ noanswer: { target: '202' } });
    const before = read(s());
    const done = flip(reach);
    const after = read(s());
    expect(after).not.toEqual(before);
    expect(s().busy).toBe(key);
    expect(reach.disabled(key)).toBe(true);
    expect(await flip(reach)).toBe(false); // a second click while it runs sends nothing
    expect(writes).toHaveLength(1);
    const w = next();
    expect([w.op, w.args]).toEqual([op, args]);
    w.resolve();
    expect(await done).toBe(true);
    expect([read(s()), s().busy, reach.disabled(key)]).toEqual([after, '', false]);
  });

  it.each(SWITCHES)('%s: a failed request restores the previous value', async (_n, key, flip, read) => {
    const { reach, next, s } = await loaded({ noanswer: { target: '202' } });
    const before = read(s());
    const done = flip(reach);
    next().reject();
    expect(await done).toBe(false);
    expect([read(s()), s().busy, reach.disabled(key)]).toEqual([before, '', false]);
  });

  it.each(SWITCHES)('%s: disabled and inert while the value is unknown', async (_n, key, flip) => {
    const fake = fakeRoutingApi();
    const reach = createReachability({ api: fake.api });
    expect(reach.disabled(key)).toBe(true);
    expect(await flip(reach)).toBe(false);
    expect(fake.writes).toEqual([]);
  });

  it('a failure of one switch leaves another that changed meanwhile alone', async () => {
    const { reach, next, s } = await loaded();
    const dnd = reach.setDndOn(true);
    const ab = reach.setAbOn(false);
    expect(s().busy).toBe('ab');
    next().reject();
    await dnd;
    expect([s().dnd, s().ab, s().busy, reach.disabled('ab')]).toEqual([false, false, 'ab', true]);
    next().resolve();
    await ab;
    expect([s().ab, s().busy]).toEqual([false, '']);
  });
});

describe('suppression', () => {
  it.each([
    ['the last chosen number', '+4930555', ['clipSet', ['+4930555']], '+4930555'],
    ['the standard number when none was chosen', null, ['clipClear', []], null],
  ])('off again restores %s', async (_n, chosen, request, shown) => {
    const { reach, writes, s } = await loaded({}, { autoSettle: true });
    if (chosen) await reach.setClipVal(chosen);
    await reach.setClir(true);
    expect(clirOn(s())).toBe(true);
    await reach.setClir(false);
    const last = writes[writes.length - 1]!;
    expect([last.op, last.args]).toEqual(request);
    expect(s().clip).toEqual({ clip: shown });
  });

  it('a number chosen elsewhere is remembered across screens, "anonymous" never is', async () => {
    writeText(LAST_CLIP_KEY, '+4930777');
    const { reach, writes } = await loaded({ clip: { clip: 'anonymous' } }, { autoSettle: true });
    await reach.setClir(true);
    await reach.setClir(false);
    expect(writes.map((w) => w.args[0])).toEqual(['anonymous', '+4930777']);
  });
});

const lunch: ForwardPreset = { id: 'p1', label: 'Mittag', type: 'always', target: '201' };
const meeting: ForwardPreset = { id: 'p2', label: 'Meeting', type: 'always', target: '202' };
const evening: ForwardPreset = { id: 'p3', label: 'Abend', type: 'noanswer', target: '300' };

describe('templates', () => {
  it('switching on a second "always" template turns the first off', async () => {
    writeJson(PRESETS_KEY, [lunch, meeting]);
    const { reach } = await loaded({}, { autoSettle: true });
    await reach.togglePreset(lunch, true);
    expect([reach.presetActive(lunch), reach.presetActive(meeting)]).toEqual([true, false]);
    await reach.togglePreset(meeting, true);
    expect([reach.presetActive(lunch), reach.presetActive(meeting)]).toEqual([false, true]);
  });

  it('deleting the active template clears its forwarding; an inactive one only goes', async () => {
    writeJson(PRESETS_KEY, [lunch, evening]);
    const { reach, writes, s } = await loaded({ always: { target: '201' } }, { autoSettle: true });
    await reach.deletePreset(evening);
    expect(writes).toEqual([]);
    await reach.deletePreset(lunch);
    expect(writes.map((w) => [w.op, w.args])).toEqual([['fwdClear', ['always']]]);
    expect([s().fwd.always, s().presets, readJson(PRESETS_KEY)]).toEqual([{ target: null }, [], []]);
  });

  it('a template whose forwarding could not be cleared is kept', async () => {
    writeJson(PRESETS_KEY, [lunch]);
    const { reach, next, s } = await loaded({ always: { target: '201' } });
    const done = reach.deletePreset(lunch);
    next().reject();
    await done;
    expect([s().presets, s().fwd.always]).toEqual([[lunch], { target: '201' }]);
  });

  it('a forwarding set elsewhere is listed as not saved, and one matching a template is not', async () => {
    writeJson(PRESETS_KEY, [lunch]);
    const { s } = await loaded({ always: { target: '201' }, busy: { target: '0301234' } });
    expect(unsavedForwards(s())).toEqual([{ type: 'busy', target: '0301234' }]);
  });

  it.each<[string, unknown, ForwardPreset[]]>([
    [
      'long label and target are cut to 40 and 32 characters',
      [{ id: 'a', label: 'L'.repeat(50), type: 'busy', target: ' ' + '1'.repeat(40) + ' ' }],
      [{ id: 'a', label: 'L'.repeat(40), type: 'busy', target: '1'.repeat(32) }],
    ],
    [
      'blank targets go, missing fields get their defaults',
      [{ id: 'x', target: '   ' }, { label: '', type: 'sometimes', target: '201' }, null, 'junk'],
      [{ id: 'p1-1000', label: 'Umleitung', type: 'always', target: '201' }],
    ],
    ['anything but a list is no templates', { target: '201' }, []],
  ])('normalising: %s', (_n, raw, want) => {
    expect(normalisePresets(raw, 1000)).toEqual(want);
  });

  it('templates are stored and read back on the next screen', async () => {
    const { reach } = await loaded();
    reach.setPresets([evening, lunch]);
    expect(createReachability({ api: fakeRoutingApi().api }).state.get().presets).toEqual([evening, lunch]);
  });
});
