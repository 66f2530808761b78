import { describe, expect, it, vi } from 'vitest';
import { presenceObserver, ringGroupPickupCode } from './page-presence';

describe('ringGroupPickupCode', () => {
  it.each([
    ['the ring groups give one', async () => ({ pickup_code: '#8' }), '#8'],
    ['the ring groups give none', async () => ({ groups: [] }), '**'],
    ['the ring groups give an empty one', async () => ({ pickup_code: '' }), '**'],
    ['the request fails', async () => Promise.reject(new Error('/api/me/ring-groups → 500')), '**'],
  ])('when %s the code is %s', async (_what, load, code) => {
    const p = ringGroupPickupCode(load);
    expect(p.code()).toBe('**');
    await p.load();
    expect(p.code()).toBe(code);
  });

  it('asks once, and again only after a failure', async () => {
    const load = vi.fn().mockRejectedValueOnce(new Error('down')).mockResolvedValue({ pickup_code: '*9' });
    const p = ringGroupPickupCode(load);
    await p.load();
    await p.load();
    await p.load();
    expect([load.mock.calls.length, p.code()]).toEqual([2, '*9']);
  });
});

it('presenceObserver hands the phone’s displays on as flags', () => {
  const setCalls = vi.fn();
  const o = presenceObserver({ setCalls });
  const display = { name: 'Ben', company: '', initials: 'B', bg: '', number: '201' };
  o.changed({ snapshot: { calls: [], summary: { sessionState: 'idle', held: false, muted: false } }, screen: { incoming: display, active: null, timer: 0, notice: null, banner: null }, registered: true });
  expect(setCalls).toHaveBeenCalledWith({ incoming: true, active: false });
});
