import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { EARLY_MEDIA_CHECKS, EARLY_MEDIA_INTERVAL_MS } from './early-media';
import { withAudio } from './testing/engine-harness';
import { track } from './testing/fake-audio';
import { FakeCallSession } from './testing/fake-call-session';

describe('early media of an outgoing call', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  /** An outgoing call whose INVITE is out and which rings (18x). */
  async function ringingCall() {
    const t = withAudio();
    const engine = t.engine;
    const s = new FakeCallSession();
    s.progressCodes = [183];
    const reads = vi.spyOn(s, 'statsEntries');
    const id = await engine.call('0301', '', { domain: 'demo.test', createSession: () => s });
    return { ...t, s, id, reads, tick: (n = 1) => vi.advanceTimersByTimeAsync(n * EARLY_MEDIA_INTERVAL_MS) };
  }

  it('inbound RTP stops the ringback and plays the far end, once', async () => {
    const t = await ringingCall();
    t.s.trackArrives(track('early'));
    await t.tick(2);
    expect(t.el.playing()).toBeNull();
    t.s.receivePackets(3);
    await t.tick();
    expect(t.traced()).toEqual(['dial', 'progress', 'early-media-flowing', 'call-audio-attached']);
    expect(t.onRingbackStop).toHaveBeenCalledExactlyOnceWith(t.id);
    expect(t.el.playing()).toEqual(['early']);
    // A second track event starts no second watch, and the watch has ended.
    t.s.trackArrives(track('early2'));
    await t.tick(EARLY_MEDIA_CHECKS + 1);
    expect(t.traced().filter((e) => e === 'early-media-flowing')).toHaveLength(1);
    expect(t.reads).toHaveBeenCalledTimes(3);
  });

  it('without inbound RTP it gives up after the last check and the local ringback goes on', async () => {
    const t = await ringingCall();
    t.s.trackArrives();
    t.s.stats = null; // statistics failing for a while change nothing
    await t.tick(3);
    t.s.stats = [{ type: 'inbound-rtp', kind: 'audio', packetsReceived: 0 }, { type: 'inbound-rtp', kind: 'video', packetsReceived: 9 }];
    await t.tick(EARLY_MEDIA_CHECKS * 2);
    expect(t.reads).toHaveBeenCalledTimes(EARLY_MEDIA_CHECKS);
    expect(t.onRingbackStop).not.toHaveBeenCalled();
    expect(t.el.playing()).toBeNull();
  });

  it('a call answered meanwhile plays its audio; a call gone stops the watch', async () => {
    const answered = await ringingCall();
    answered.s.trackArrives(track('far'));
    await answered.tick();
    answered.s.to('Established');
    // Stays before the quality monitor's first statistics read at 3 s.
    await answered.tick(EARLY_MEDIA_CHECKS - 2);
    expect(answered.el.playing()).toEqual(['far']);
    expect(answered.reads).toHaveBeenCalledTimes(1);
    expect(answered.traced()).not.toContain('early-media-flowing');

    const gone = await ringingCall();
    gone.s.trackArrives();
    gone.s.to('Terminated');
    await gone.tick(EARLY_MEDIA_CHECKS);
    expect(gone.reads).not.toHaveBeenCalled();
  });
});
