import { describe, expect, it } from 'vitest';
import { LiveEventHub } from '../../core/live/live-events';
import { createCallBoard } from './board';

function setup() {
  const live = new LiveEventHub({ warn: () => undefined });
  const board = createCallBoard(live);
  const stop = board.start();
  return { live, board, stop, exts: () => Object.keys(board.entries.get()).sort() };
}

describe('the call board', () => {
  it('a snapshot replaces everything, a delta sets or removes one extension', () => {
    const { live, board, exts } = setup();
    live.dispatch({ type: 'callboard.snapshot', entries: { '202': { state: 'ringing', callId: 'a', otherNumber: '0401', ringChannel: 'a/202', since: 5 } } });
    live.dispatch({ type: 'callboard.delta', ext: '203', entry: { state: 'talking', callId: 'b', otherNumber: '0402', otherName: null } });
    expect(exts()).toEqual(['202', '203']);
    expect(board.entries.get()['202']).toEqual({ state: 'ringing', callId: 'a', otherNumber: '0401', otherName: null, ringChannel: 'a/202', since: '5' });

    live.dispatch({ type: 'callboard.delta', ext: '202', entry: null });
    live.dispatch({ type: 'callboard.delta', ext: '203' });
    expect(exts()).toEqual([]);

    // After a lost channel the service's next snapshot is the whole truth: what ended meanwhile goes.
    live.dispatch({ type: 'callboard.delta', ext: '204', entry: { state: 'talking', callId: 'c' } });
    live.reopened();
    live.dispatch({ type: 'callboard.snapshot', entries: { '205': { state: 'ringing', callId: 'd' } } });
    expect(exts()).toEqual(['205']);
  });

  it('skips malformed entries and keeps odd extension names as plain keys', () => {
    const { live, board, exts } = setup();
    live.dispatch({ type: 'callboard.snapshot', entries: JSON.parse('{"__proto__": {"state": "ringing"}, "202": null, "203": "x", "204": {"state": 3}}') });
    expect(exts()).toEqual(['204', '__proto__']);
    expect(Object.getPrototypeOf(board.entries.get())).toBe(Object.prototype);
    live.dispatch({ type: 'callboard.snapshot', entries: null });
    expect(exts()).toEqual([]);
  });

  it('stops following the events when stopped', () => {
    const { live, stop, exts } = setup();
    stop();
    live.dispatch({ type: 'callboard.delta', ext: '202', entry: { state: 'ringing' } });
    expect(exts()).toEqual([]);
  });
});
