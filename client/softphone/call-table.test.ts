import { describe, expect, it } from 'vitest';
import type { CallState } from './call-state';
import { CallTable, callSummary, primaryCall, type CallInfo } from './call-table';

function call(id: string, state: CallState, held = false, muted = false): CallInfo {
  return { id, direction: 'in', state, peer: { user: '', name: '' }, line: '', held, muted, startedAt: null, media: null };
}

describe('primary call', () => {
  it.each<[string, CallInfo[], string | null]>([
    ['an established call over a ringing one', [call('c1', 'ringing'), call('c2', 'established')], 'c2'],
    ['a ringing call over a held one', [call('c1', 'established', true), call('c2', 'ringing')], 'c2'],
    ['ringing over establishing', [call('c1', 'establishing'), call('c2', 'ringing')], 'c2'],
    ['establishing over held', [call('c1', 'established', true), call('c2', 'establishing')], 'c2'],
    ['a held call when nothing else is left', [call('c1', 'terminated'), call('c2', 'established', true)], 'c2'],
    ['the first of equals', [call('c1', 'established'), call('c2', 'established')], 'c1'],
    ['none for ending calls only', [call('c1', 'terminated'), call('c2', 'idle')], null],
    ['none without calls', [], null],
  ])('%s', (_, calls, id) => {
    expect(primaryCall(calls)?.id ?? null).toBe(id);
  });

  it.each<[CallInfo[], ReturnType<typeof callSummary>]>([
    [[], { sessionState: 'idle', held: false, muted: false }],
    [[call('c1', 'established', true, true)], { sessionState: 'held', held: true, muted: true }],
    [[call('c1', 'established', true), call('c2', 'ringing')], { sessionState: 'ringing', held: false, muted: false }],
    [[call('c1', 'established', false, true)], { sessionState: 'established', held: false, muted: true }],
  ])('summary of %o', (calls, summary) => {
    expect(callSummary(calls)).toEqual(summary);
  });
});

describe('CallTable', () => {
  it('numbers calls c1, c2, … without reusing ids, and starts them by direction', () => {
    const t = new CallTable<{ tag: string }>();
    const a = t.add({ tag: 'a' }, 'in', { user: '101', name: 'Anna' }, 'Zentrale');
    const b = t.add({ tag: 'b' }, 'out', { user: '0301' });
    t.remove(a.id);
    t.clear();
    const c = t.add({ tag: 'c' }, 'out', {});
    expect([a.id, b.id, c.id]).toEqual(['c1', 'c2', 'c3']);
    expect([a.state, b.state]).toEqual(['ringing', 'establishing']);
    expect(b.peer).toEqual({ user: '0301', name: '' });
    expect(a.line).toBe('Zentrale');
    expect(new CallTable().add({}, 'in', {}).id).toBe('c1');
  });

  it('publishes copies without the session, in table order, that later changes do not touch', () => {
    const t = new CallTable<{ secret: string }>();
    t.add({ secret: 's1' }, 'in', { user: '101' });
    t.add({ secret: 's2' }, 'out', { user: '102' });
    t.update('c1', { state: 'established', startedAt: 5 });
    const published = t.list();
    t.update('c1', { held: true, peer: { user: '103', name: 'X' } });
    expect(published.map((c) => [c.id, c.state, c.held, c.peer.user])).toEqual([
      ['c1', 'established', false, '101'],
      ['c2', 'establishing', false, '102'],
    ]);
    expect(JSON.stringify(published)).not.toContain('secret');
    expect(t.primary()?.id).toBe('c2');
  });

  it('ignores updates of a vanished call', () => {
    const t = new CallTable<object>();
    expect(t.update('c9', { held: true })).toBeUndefined();
    expect(t.size).toBe(0);
  });
});
