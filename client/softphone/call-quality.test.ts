import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { QUALITY_INTERVAL_MS, type StatsEntry } from './audio-quality';
import { setup } from './testing/engine-harness';

describe('audio quality monitor', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  /** Counters as the peer connection reports them. */
  const stats = (received: number, sent: number, fractionLost?: number): StatsEntry[] => [
    { type: 'inbound-rtp', kind: 'audio', packetsReceived: received },
    { type: 'outbound-rtp', kind: 'audio', packetsSent: sent },
    ...(fractionLost === undefined ? [] : [{ type: 'remote-inbound-rtp', kind: 'audio', fractionLost }]),
  ];

  async function monitored() {
    const t = setup({ now: () => Date.now() });
    const c = t.incoming();
    c.s.to('Established');
    await vi.advanceTimersByTimeAsync(0);
    const published = vi.fn();
    t.engine.subscribe(published);
    const sample = async (entries: StatsEntry[] | null) => {
      c.s.stats = entries;
      await vi.advanceTimersByTimeAsync(QUALITY_INTERVAL_MS);
    };
    return { ...t, ...c, published, sample };
  }

  it('warns from the second sample on, and logs and publishes only when the warning changes', async () => {
    const t = await monitored();
    await t.sample(stats(0, 150));
    expect(t.call(t.id)?.media).toBeNull();
    await t.sample(stats(0, 300));
    const silent = { rxRate: 0, txRate: 50, farLoss: null, warn: 'kein Ton empfangen' };
    expect(t.call(t.id)?.media).toEqual(silent);
    expect(t.warnings).toEqual([['[Tavrin] Tonqualität', t.id, silent]]);
    expect(t.published).toHaveBeenCalledOnce();

    await t.sample(stats(0, 450));
    expect([t.warnings.length, t.published.mock.calls.length]).toEqual([1, 1]);

    await t.sample(stats(150, 600, 0.12));
    const lossy = { rxRate: 50, txRate: 50, farLoss: 12, warn: 'Gegenseite verliert 12%' };
    expect(t.call(t.id)?.media).toEqual(lossy);
    expect(t.warnings.at(-1)).toEqual(['[Tavrin] Tonqualität', t.id, lossy]);

    await t.sample(stats(300, 750, 0.01));
    expect(t.infos).toEqual([['[Tavrin] Tonqualität', t.id, { rxRate: 50, txRate: 50, farLoss: 1, warn: null }]]);
    expect(t.published).toHaveBeenCalledTimes(3);

    // Fresh rates without a change of warning are kept for the next publication.
    await t.sample(stats(600, 900, 0.01));
    expect(t.published).toHaveBeenCalledTimes(3);
    t.engine.mute();
    expect(t.call(t.id)?.media).toMatchObject({ rxRate: 100, warn: null });
  });

  it('runs only while there are calls', async () => {
    const t = setup({ now: () => Date.now() });
    expect(vi.getTimerCount()).toBe(0);
    const a = t.incoming();
    const b = t.incoming('102');
    expect(vi.getTimerCount()).toBe(1);
    a.s.to('Terminated');
    expect(vi.getTimerCount()).toBe(1);
    b.s.to('Terminated');
    expect(vi.getTimerCount()).toBe(0);
    t.incoming();
    t.engine.clear();
    expect(vi.getTimerCount()).toBe(0);
  });

  it('reads established calls that are not held; failures and calls gone meanwhile are skipped quietly', async () => {
    const t = await monitored();
    const ringing = t.incoming('102');
    const reads = [vi.spyOn(t.s, 'statsEntries'), vi.spyOn(ringing.s, 'statsEntries')] as const;
    await t.sample(null);
    expect(reads.map((r) => r.mock.calls.length)).toEqual([1, 0]);

    let answer: (e: StatsEntry[]) => void = () => undefined;
    reads[0].mockImplementationOnce(() => new Promise((r) => (answer = r)));
    await vi.advanceTimersByTimeAsync(QUALITY_INTERVAL_MS);
    t.s.to('Terminated');
    answer(stats(0, 900));
    await vi.advanceTimersByTimeAsync(QUALITY_INTERVAL_MS);
    expect([t.warnings, t.infos]).toEqual([[], []]);
    expect(reads[0]).toHaveBeenCalledTimes(2);
  });

  it('a held call is not sampled and drops its warning', async () => {
    const t = await monitored();
    await t.sample(stats(0, 150));
    await t.sample(stats(0, 300));
    expect(t.call(t.id)?.media?.warn).toBe('kein Ton empfangen');
    await t.engine.hold();
    const reads = vi.spyOn(t.s, 'statsEntries');
    await t.sample(stats(0, 450));
    expect(reads).not.toHaveBeenCalled();
    expect(t.call(t.id)?.media).toBeNull();
    expect(t.infos).toEqual([['[Tavrin] Tonqualität', t.id, null]]);
    // After resuming, the first sample only stores the counters again.
    await t.engine.unhold();
    await t.sample(stats(0, 600));
    expect(t.call(t.id)?.media).toBeNull();
  });
});
