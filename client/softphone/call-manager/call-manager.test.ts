import { describe, expect, it, vi } from 'vitest';
import type { ColleagueRecord } from '../../core/presence/api';
import { DEFAULT_TWEAKS, type ShellTweaks } from '../../core/shell-settings';
import { createStore } from '../../core/store';
import type { CallInfo } from '../call-table';
import type { RingGroups } from './api';
import type { BoardEntry, CallBoard } from './board';
import { createCallManager, pickupTarget } from './call-manager';
import { callInfo } from '../testing/call-info';

const call = (id: string, more: Partial<CallInfo> = {}): CallInfo =>
  callInfo({ id, peer: { user: `04011${id.replace(/\D/g, '').padStart(5, '0')}`, name: '' }, startedAt: 1000, ...more });
const ring = (callId: string, otherNumber = '0891234567'): BoardEntry => ({ state: 'ringing', callId, otherNumber, otherName: null, ringChannel: `${callId}/r`, since: '1' });
const talk = (callId: string): BoardEntry => ({ ...ring(callId, '0897777777'), state: 'talking' });

const GROUPS: RingGroups = { groups: [{ number: '600', name: 'Vertrieb', member_exts: ['201', '202', '203'] }], member_exts: ['201', '202', '203'], pickup_code: '#8' };

async function setup(options: { groups?: () => Promise<RingGroups>; scope?: ShellTweaks['callScope'] } = {}) {
  const board = createStore<CallBoard>({});
  const colleagues = createStore<readonly ColleagueRecord[]>([{ id: 2, ext: '202', name: 'Bea Brandt' }]);
  const tweaks = createStore<ShellTweaks>({ ...DEFAULT_TWEAKS, callScope: options.scope ?? 'team' });
  const setTweak = vi.fn(<K extends keyof ShellTweaks>(key: K, value: ShellTweaks[K]) => tweaks.set({ ...tweaks.get(), [key]: value }));
  const loadRingGroups = vi.fn(options.groups ?? (() => Promise.resolve(GROUPS)));
  const manager = createCallManager({ board, colleagues, ownExtension: '201', loadRingGroups, settings: { tweaks, setTweak } });
  const stop = manager.start();
  await Promise.resolve();
  await Promise.resolve();
  const s = () => manager.state.get();
  return { board, tweaks, setTweak, loadRingGroups, manager, stop, s };
}

describe('pickupTarget', () => {
  it.each([
    ['23', '**', { number: '**23', name: 'Heranholen 23' }],
    ['23', '', { number: '**23', name: 'Heranholen 23' }],
    ['NST 2-04', '#8', { number: '#8204', name: 'Heranholen 204' }],
    ['empfang', '**', { number: '*8', name: 'Heranholen' }],
  ])('extension %j with code %j', (ext, code, expected) => {
    expect(pickupTarget(ext, code)).toEqual(expected);
  });
});

describe('the call manager', () => {
  it('opens when calls or pickable rings arrive, closes when none are left, and a collapse holds until the next arrival', async () => {
    const { board, manager, s } = await setup();
    expect(s().open).toBe(false);

    manager.setCalls([call('c1')]);
    expect(s().open).toBe(true);
    manager.collapse();
    expect(s().open).toBe(false);
    board.set({ '204': talk('x') }); // not a team entry: nothing new to take
    expect(s().open).toBe(false);
    board.set({ '202': ring('y') });
    expect(s().open).toBe(true);

    manager.toggle();
    expect(s().open).toBe(false);
    manager.setCalls([]);
    board.set({});
    expect(s().open).toBe(false);
    manager.toggle(); // opened by hand with nothing in it: stays open
    expect(s().open).toBe(true);
    manager.setCalls([call('c2')]);
    manager.setCalls([]);
    expect(s().open).toBe(false);
  });

  it('counts own calls and shown entries in the badge, and offers pickup only for ringing team entries', async () => {
    const { board, manager, s, tweaks } = await setup({ scope: 'all' });
    manager.setCalls([call('c1'), call('c2', { held: true })]);
    board.set({ '202': ring('a'), '204': ring('b'), '205': talk('c') });
    expect(s().badge).toBe(5);
    expect(s().items.map((i) => [i.ext, i.pickup])).toEqual([
      ['202', { number: '#8202', name: 'Heranholen 202' }],
      ['204', null],
      ['205', null],
    ]);
    tweaks.set({ ...tweaks.get(), callScope: 'own' });
    expect(s().badge).toBe(2);
    expect(s().items).toEqual([]);
  });

  it('ignores an entry until its call ends; a new call at that extension shows again', async () => {
    const { board, manager, s } = await setup();
    manager.setCalls([call('c1')]);
    board.set({ '202': ring('a'), '203': ring('b') });
    const key = s().items[0]!.key;
    manager.ignore(key);
    expect(s().items.map((i) => i.ext)).toEqual(['203']);
    board.set({ '202': ring('a'), '203': ring('b') }); // a snapshot with the same ring
    expect(s().items.map((i) => i.ext)).toEqual(['203']);
    board.set({ '202': ring('a2') });
    expect(s().items.map((i) => i.ext)).toEqual(['202']);
  });

  it('ignoring the last pickable ring closes the panel', async () => {
    const { board, manager, s } = await setup();
    board.set({ '202': ring('a') });
    expect(s().open).toBe(true);
    manager.ignore(s().items[0]!.key);
    expect(s()).toMatchObject({ open: false, badge: 0, emptyText: 'Aktuell keine Gespräche.' });
  });

  it('the head shows the first established call not held, else the first established, only while the panel is closed', async () => {
    const { manager, s } = await setup();
    manager.setCalls([call('c1', { state: 'ringing' }), call('c2', { held: true }), call('c3')]);
    expect(s()).toMatchObject({ live: { id: 'c3' }, primaryId: 'c3', open: true, headShowsLive: false });
    manager.collapse();
    expect(s().headShowsLive).toBe(true);
    manager.setCalls([call('c1', { state: 'ringing' }), call('c2', { held: true })]);
    expect(s().live?.id).toBe('c2');
    manager.setCalls([call('c1', { state: 'ringing' })]);
    expect(s()).toMatchObject({ live: null, headShowsLive: false });
  });

  it('the scope goes through the tweak and sets the empty text', async () => {
    const { manager, s, setTweak } = await setup();
    expect(s().emptyText).toBe('Aktuell keine Gespräche.');
    manager.setScope('own');
    expect(setTweak).toHaveBeenCalledWith('callScope', 'own');
    expect(s()).toMatchObject({ scope: 'own', emptyText: 'Aktuell keine eigenen Gespräche.' });
    manager.setCalls([call('c1')]);
    expect(s().emptyText).toBeNull();
  });

  it('without the ring groups nobody is a team member and pickup uses "**"', async () => {
    const { board, manager, s, loadRingGroups } = await setup({ groups: () => Promise.reject(new Error('offline')), scope: 'all' });
    board.set({ '202': ring('a') });
    expect(s().items.map((i) => [i.team, i.pickup])).toEqual([[false, null]]);
    expect(s().open).toBe(false);
    expect(manager.pickupTarget('202')).toEqual({ number: '**202', name: 'Heranholen 202' });
    expect(loadRingGroups).toHaveBeenCalledTimes(1);
  });

  it('stops following its inputs when stopped', async () => {
    const { board, stop, s } = await setup();
    stop();
    board.set({ '202': ring('a') });
    expect(s().items).toEqual([]);
  });
});
