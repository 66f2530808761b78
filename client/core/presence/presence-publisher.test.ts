import { describe, expect, it } from 'vitest';
import { createStore } from '../store';
import { hostValue, serviceValue, statusDotClass, type CallDisplays } from './own-status';
import { publishPresence } from './presence-publisher';
import type { OwnStatus } from './texts';

const NO_CALL: CallDisplays = { incoming: false, active: false };

function setup(sinks: { setMyPresence?: (s: string) => Promise<unknown>; setHostPresence?: (s: string) => Promise<unknown> | void } = {}) {
  const status = createStore<OwnStatus>('available');
  const calls = createStore<CallDisplays>(NO_CALL);
  const service: string[] = [];
  const host: string[] = [];
  const stop = publishPresence(status, calls, {
    setMyPresence: (s) => (service.push(s), sinks.setMyPresence?.(s) ?? Promise.resolve()),
    setHostPresence: (s) => (host.push(s), sinks.setHostPresence?.(s)),
  });
  return { status, calls, service, host, stop };
}

describe('values', () => {
  it.each([
    ['available', 'free', 'pres-free'],
    ['busy', 'busy', 'pres-ring'],
    ['away', 'away', 'pres-away'],
    ['offline', 'offline', 'pres-offline'],
    ['dnd', 'free', 'pres-busy'],
    ['forward', 'free', 'pres-wrap'],
    ['toString', 'free', 'pres-offline'],
  ])('%s goes to the service as %s and shows %s', (status, service, dot) => {
    expect([serviceValue(status), statusDotClass(status)]).toEqual([service, dot]);
  });

  it.each<[CallDisplays, string]>([
    [NO_CALL, 'busy'],
    [{ incoming: true, active: false }, 'ringing'],
    [{ incoming: false, active: true }, 'in_call'],
    [{ incoming: true, active: true }, 'in_call'],
  ])('with calls %j the host shows %s', (calls, value) => {
    expect(hostValue('busy', calls)).toBe(value);
  });
});

describe('publishPresence', () => {
  it('tells the host "ringing", then "in_call" after answering, then the own status after hanging up', () => {
    const p = setup();
    p.status.set('busy');
    p.calls.set({ incoming: true, active: false });
    p.calls.set({ incoming: false, active: true });
    p.calls.set(NO_CALL);
    expect(p.host).toEqual(['available', 'busy', 'ringing', 'in_call', 'busy']);
  });

  it('sends the status to the service once at start and on each change, and the call displays do not', () => {
    const p = setup();
    p.calls.set({ incoming: true, active: false });
    p.status.set('away');
    p.status.set('offline');
    p.calls.set(NO_CALL);
    expect(p.service).toEqual(['free', 'away', 'offline']);
  });

  it('does not tell the host a value it already shows, and a status change during a call leaves the call showing', () => {
    const p = setup();
    p.calls.set({ incoming: false, active: true });
    p.calls.set({ incoming: true, active: true }); // a second call rings in
    p.status.set('busy');
    p.calls.set(NO_CALL);
    expect(p.host).toEqual(['available', 'in_call', 'busy']);
  });

  it('drops failures of the service and the host, and the next change sends again', async () => {
    const p = setup({
      setMyPresence: () => Promise.reject(new Error('/api/me/presence → 500')),
      setHostPresence: () => {
        throw new Error('host gone');
      },
    });
    p.status.set('busy');
    await Promise.resolve();
    expect(p.service).toEqual(['free', 'busy']);
    expect(p.host).toEqual(['available', 'busy']);
  });

  it('stops following after stop', () => {
    const p = setup();
    p.stop();
    p.status.set('busy');
    p.calls.set({ incoming: true, active: false });
    expect([p.service, p.host]).toEqual([['free'], ['available']]);
  });
});

