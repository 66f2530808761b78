import { describe, expect, it } from 'vitest';
import { callTransition, progressCode, type CallEvent, type CallState } from './call-state';

const session = (phase: Extract<CallEvent, { type: 'session' }>['phase']): CallEvent => ({ type: 'session', phase });
const progress = (code: number): CallEvent => ({ type: 'progress', code });

describe('call state transitions', () => {
  it.each<[CallState, CallEvent, CallState | 'removed']>([
    ['establishing', progress(180), 'ringing'],
    ['establishing', progress(183), 'ringing'],
    ['establishing', progress(189), 'ringing'],
    ['establishing', progress(100), 'establishing'],
    ['establishing', progress(190), 'establishing'],
    ['ringing', progress(180), 'ringing'],
    ['established', progress(180), 'established'],
    ['ringing', session('Establishing'), 'establishing'],
    ['ringing', session('Established'), 'established'],
    ['establishing', session('Established'), 'established'],
    ['established', session('Establishing'), 'established'],
    ['established', session('Terminating'), 'terminated'],
    ['ringing', session('Terminating'), 'terminated'],
    ['terminated', session('Established'), 'terminated'],
    ['terminated', session('Establishing'), 'terminated'],
    ['terminated', session('Terminated'), 'removed'],
    ['ringing', session('Terminated'), 'removed'],
    ['established', session('Terminated'), 'removed'],
    ['establishing', session('Initial'), 'idle'],
  ])('%s + %o → %s', (from, event, to) => {
    expect(callTransition(from, event)).toBe(to);
  });

  it('a provisional response without a code counts as 180', () => {
    expect([progressCode(undefined), progressCode(null), progressCode(0), progressCode(183)]).toEqual([180, 180, 180, 183]);
  });
});
