import { describe, expect, it } from 'vitest';
import type { CallScope } from '../../core/shell-settings';
import type { BoardEntry, CallBoard } from './board';
import { filterBoard, sameParty, type BoardFilterInput } from './board-filter';
import { readRingGroups } from './ring-groups';

const ringing = (callId: string, otherNumber: string, more: Partial<BoardEntry> = {}): BoardEntry => ({
  state: 'ringing',
  callId,
  otherNumber,
  otherName: null,
  ringChannel: `${callId}/x`,
  since: '1000',
  ...more,
});
const talking = (callId: string, otherNumber: string, more: Partial<BoardEntry> = {}) => ringing(callId, otherNumber, { state: 'talking', ...more });

// The user is 201, in "Vertrieb" with 202 and 203; 204 and 205 are in another group.
const GROUPS = readRingGroups({
  groups: [
    { number: '600', name: 'Vertrieb', logged_in: true, member_exts: ['201', '202', '203'] },
    { number: '601', name: 'Zentrale', logged_in: true, member_exts: ['201', '203'] },
  ],
  member_exts: ['201', '202', '203'],
  pickup_code: '**',
});
const COLLEAGUES = [
  { id: 2, ext: '202', name: 'Bea Brandt' },
  { id: 3, ext: '203', display_extension: '203', name: 'Cem Cakir' },
  { id: 4, ext: '204', name: 'Dora Dietz' },
];

function shown(board: CallBoard, scope: CallScope, more: Partial<BoardFilterInput> = {}) {
  return filterBoard({ board, scope, ownExtension: '201', ownCalls: [], ringGroups: GROUPS, colleagues: COLLEAGUES, ...more }).map((i) => i.ext);
}

describe('the call board filter', () => {
  // A call to the group "Vertrieb" rings at 201 (the user's phone rings too: an own call), 202 and 203.
  const atUser = { ownCalls: [{ peer: { user: '+4930111222333', name: '' } }] };
  const groupCall: CallBoard = {
    '201': ringing('g1', '+4930111222333'),
    '202': ringing('g1', '+4930111222333'),
    '203': ringing('g1b', '030111222333'), // the same caller, reported on another leg id
  };

  it.each<[string, CallBoard, CallScope, Partial<BoardFilterInput>, string[]]>([
    ['a group call ringing at the user and colleagues shows no colleague card', groupCall, 'team', atUser, []],
    ['… also in scope "all"', groupCall, 'all', atUser, []],
    ['before the own phone rings, the other leg of the call is still skipped by its id', groupCall, 'team', {}, ['203']],
    [
      'the same call id as the own extension\'s entry is skipped even with another number',
      { '201': talking('c9', '0301234567'), '202': talking('c9', '0401111111'), '203': talking('c9', '') },
      'all',
      {},
      [],
    ],
    ['a colleague whose other party is the user\'s extension is the user\'s conversation', { '204': talking('c4', '201'), '205': talking('c4b', '+49 30 555 0201') }, 'all', {}, ['205']],
    ['a colleague talking to one of the user\'s own calls\' peers is the same conversation', { '204': talking('c7', '+49 89 7654321') }, 'all', { ownCalls: [{ peer: { user: '0897654321', name: '' } }] }, []],
    ['scope "team" hides another group\'s ringing call', { '204': ringing('c5', '0401234567') }, 'team', {}, []],
    ['scope "all" shows it', { '204': ringing('c5', '0401234567') }, 'all', {}, ['204']],
    ['scope "team" hides a member\'s talking call', { '202': talking('c6', '0401234567') }, 'team', {}, []],
    ['scope "team" shows a member\'s ringing call that does not ring at the user', { '202': ringing('c6', '0401234567') }, 'team', {}, ['202']],
    ['scope "own" shows nothing', { '202': ringing('c6', '0401234567'), '204': talking('c8', '0401234568') }, 'own', {}, []],
    ['without an own extension nothing is taken for the user\'s', { '201': ringing('c1', '0401234567') }, 'all', { ownExtension: '' }, ['201']],
    ['ringing calls come first, then the extensions in order', { '210': talking('a', '1'), '204': talking('b', '2'), '99': ringing('c', '3') }, 'all', {}, ['99', '204', '210']],
  ])('%s', (_name, board, scope, more, expected) => {
    expect(shown(board, scope, more)).toEqual(expected);
  });

  it.each<[string, string, boolean]>([
    ['101', '101', true],
    ['101', '2101', false],
    ['101', '+49 30 1234101', false],
    ['+49 30 1234567', '030 1234567', true],
    ['+49 30 1234567', '+49 40 1234567', true], // the rule sees seven digits only
    ['01234567', '1234568', false],
    ['anonymous', 'anonymous', false],
    ['', '', false],
  ])('"%s" and "%s" are the same party: %s', (a, b, same) => {
    expect(sameParty(a, b)).toBe(same);
    expect(sameParty(b, a)).toBe(same);
  });

  it('a short peer number skips only the colleague talking to exactly that extension', () => {
    const board: CallBoard = { '204': talking('a', '101'), '205': talking('b', '2101'), '206': talking('c', '') };
    expect(shown(board, 'all', { ownCalls: [{ peer: { user: '101', name: '' } }], ownExtension: '999' })).toEqual(['205', '206']);
  });

  it('names the colleague, the groups of team entries, the status and the ignore key', () => {
    const board: CallBoard = {
      '203': ringing('c1', '0401234567', { otherName: 'Firma Ost', ringChannel: 'c1/203' }),
      '204': talking('c2', '0891234567', { ringChannel: '', since: '1717' }),
      '207': talking('c3', ''),
    };
    const items = filterBoard({ board, scope: 'all', ownExtension: '201', ownCalls: [], ringGroups: GROUPS, colleagues: COLLEAGUES });
    expect(items.map(({ ext, name, team, groupLine, status, key }) => ({ ext, name, team, groupLine, status, key }))).toEqual([
      { ext: '203', name: 'Cem Cakir', team: true, groupLine: 'Vertrieb, Zentrale', status: 'klingelt · Firma Ost', key: '203|c1/203' },
      { ext: '204', name: 'Dora Dietz', team: false, groupLine: null, status: 'spricht mit · 0891234567', key: '204|1717' },
      { ext: '207', name: 'NST 207', team: false, groupLine: null, status: 'spricht mit · Unbekannt', key: '207|c3/x' },
    ]);
  });
});
