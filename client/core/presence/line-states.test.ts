import { describe, expect, it, vi } from 'vitest';
import { LiveEventHub } from '../live/live-events';
import { createLineStates, lineClass, lineLabel, translateLineState } from './line-states';

describe('translation of the service values', () => {
  it.each([
    ['free', 'free', 'Frei', 'pres-free'],
    ['in_call', 'busy', 'Im Gespräch', 'pres-busy'],
    ['ringing', 'ring', 'Klingelt', 'pres-ring'],
    ['offline', 'offline', 'Offline', 'pres-offline'],
    ['dormant', 'free', 'Frei', 'pres-free'],
    // Values without a translation stay and are shown if the table knows them.
    ['away', 'away', 'Abwesend', 'pres-away'],
    ['wrap', 'wrap', 'Nachbearbeitung', 'pres-wrap'],
    ['busy', 'busy', 'Im Gespräch', 'pres-busy'],
    ['ring', 'ring', 'Klingelt', 'pres-ring'],
    ['on_hold', 'on_hold', null, 'pres-offline'],
    ['constructor', 'constructor', null, 'pres-offline'],
  ])('%s is shown as %s', (server, state, label, cls) => {
    const shown = translateLineState(server);
    expect([shown, lineLabel(shown), lineClass(shown)]).toEqual([state, label, cls]);
  });

  it('shows the sleeping state only where it is set directly', () => {
    expect([lineLabel('dormant'), lineClass('dormant')]).toEqual(['Frei (schläft)', 'pres-dormant']);
  });
});

describe('line states from the live channel', () => {
  function setup(colleagues = ['201', '202']) {
    const hub = new LiveEventHub();
    const lines = createLineStates(hub, (ext) => colleagues.includes(ext));
    const stop = lines.start();
    const changes = vi.fn();
    lines.subscribe(changes);
    return { hub, lines, stop, changes };
  }

  it('a snapshot replaces the map, translated, and a delta patches one extension', () => {
    const t = setup();
    t.hub.dispatch({ type: 'presence.snapshot', entries: { '201': 'ringing', '202': 'in_call', '999': 'free' } });
    t.hub.dispatch({ type: 'presence.snapshot', entries: { '201': 'free', '202': 'dormant', '203': 42 } });
    t.hub.dispatch({ type: 'presence.delta', ext: '201', state: 'in_call' });
    expect(t.lines.get()).toEqual({ '201': 'busy', '202': 'free' });
  });

  it('a delta for an extension outside the colleague list and the snapshot changes nothing', () => {
    const t = setup();
    t.hub.dispatch({ type: 'presence.snapshot', entries: { '201': 'free' } });
    const before = t.lines.get();
    t.changes.mockClear();
    t.hub.dispatch({ type: 'presence.delta', ext: '777', state: 'ringing' });
    t.hub.dispatch({ type: 'presence.delta', ext: '201', state: 'free' }); // same state again
    t.hub.dispatch({ type: 'presence.delta', ext: '201' });
    expect(t.lines.get()).toBe(before);
    expect(t.changes).not.toHaveBeenCalled();
  });

  it('a delta for a colleague missing from the snapshot, or for an extension only the snapshot knows, is taken', () => {
    const t = setup(['202']);
    t.hub.dispatch({ type: 'presence.snapshot', entries: { '300': 'free' } });
    t.hub.dispatch({ type: 'presence.delta', ext: '202', state: 'ringing' });
    t.hub.dispatch({ type: 'presence.delta', ext: '300', state: 'offline' });
    expect(t.lines.get()).toEqual({ '202': 'ring', '300': 'offline' });
  });

  it('stops listening when stopped', () => {
    const t = setup();
    t.stop();
    t.hub.dispatch({ type: 'presence.snapshot', entries: { '201': 'free' } });
    expect(t.lines.get()).toEqual({});
  });
});
