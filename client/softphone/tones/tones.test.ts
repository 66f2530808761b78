import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { replaceStore } from '../../core/storage';
import type { AudioContextConstructor } from './audio-graph';
import { fakeAudio, type Automation, type FakeAudioContext, type FakeOscillator } from './testing/fake-audio-context';
import { createTones } from './tones';

const r = (x: number) => Math.round(x * 1e6) / 1e6;
const rounded = (events: Automation[]) => events.map(([m, v, t]) => [m, v, r(t)]);

/** What one oscillator of a ring plays: frequency, waveform, start, stop and its gain's automation. */
function played(ctx: FakeAudioContext, osc: FakeOscillator) {
  const gain = ctx.gainOf(osc);
  return {
    freq: osc.frequency.value,
    wave: osc.type,
    start: r(osc.startAt!),
    stop: r(osc.stopAt!),
    envelope: rounded(gain?.gain.events ?? []),
    audible: gain?.outputs.includes(ctx.destination) ?? false,
  };
}

afterEach(() => {
  vi.useRealTimers();
});

describe('ringtones', () => {
  const NOW = 7.5;
  it.each([
    ['classic', 'sine', [[660, 0, 0.32], [880, 0.42, 0.32]]],
    ['soft', 'sine', [[520, 0, 0.4], [660, 0.5, 0.4]]],
    ['digital', 'square', [[1000, 0, 0.16], [800, 0.2, 0.16], [1000, 0.4, 0.18]]],
    ['marimba', 'triangle', [[523, 0, 0.18], [659, 0.16, 0.18], [784, 0.32, 0.22]]],
    ['glocke', 'sine', [[1318, 0, 0.6], [988, 0.05, 0.7]]],
  ] as const)('one ring of %s: each tone on its own oscillator with the envelope, from the same start', (id, wave, tones) => {
    const { AudioContext, contexts } = fakeAudio({ now: NOW });
    createTones({ AudioContext }).previewRingtone(id);
    const ctx = contexts[0]!;
    expect(ctx.oscillators.map((o) => played(ctx, o))).toEqual(
      tones.map(([freq, at, dur]) => {
        const [s, e] = [NOW + at, NOW + at + dur];
        return {
          freq,
          wave,
          start: r(s),
          stop: r(e + 0.02),
          envelope: rounded([['set', 0.0001, s], ['exp', 0.22, s + 0.03], ['set', 0.22, e - 0.05], ['exp', 0.0001, e]]),
          audible: true,
        };
      }),
    );
    expect(new Set(ctx.gains).size).toBe(tones.length);
  });

  it('rings at once and then every gap; starting again while ringing adds nothing; stopping ends the loop', () => {
    vi.useFakeTimers();
    localStorage.setItem('tavrin:ringtone', 'digital'); // gap 2000 ms, three tones a ring
    const { AudioContext, contexts } = fakeAudio();
    const tones = createTones({ AudioContext });
    tones.startRinging({ internal: false });
    const rings = () => contexts[0]!.oscillators.length / 3;
    expect(rings()).toBe(1);
    vi.advanceTimersByTime(1999);
    expect(rings()).toBe(1);
    vi.advanceTimersByTime(1);
    expect(rings()).toBe(2);
    tones.startRinging({ internal: false });
    expect(rings()).toBe(2);
    vi.advanceTimersByTime(2000);
    expect(rings()).toBe(3); // one loop, not two
    tones.stopRinging();
    vi.advanceTimersByTime(10_000);
    expect(rings()).toBe(3);
    expect(contexts).toHaveLength(1);
  });

  it('stopping in the middle of a "glocke" ring lets it finish and rings no more; a later start rings again', () => {
    vi.useFakeTimers();
    localStorage.setItem('tavrin:ringtone', 'glocke');
    const { AudioContext, contexts } = fakeAudio();
    const tones = createTones({ AudioContext });
    tones.startRinging({ internal: false });
    const ctx = contexts[0]!;
    vi.advanceTimersByTime(300);
    ctx.currentTime = 0.3;
    tones.stopRinging();
    expect(ctx.oscillators.map((o) => [r(o.stopAt!), ctx.gainOf(o)?.outputs.length])).toEqual([
      [0.62, 1],
      [0.77, 1],
    ]);
    vi.advanceTimersByTime(10_000);
    expect(ctx.oscillators).toHaveLength(2);
    tones.startRinging({ internal: false });
    expect(ctx.oscillators).toHaveLength(4);
    tones.stopRinging();
  });

  it.each([
    ['nothing stored', {}, 'classic', 'classic'],
    ['only the external choice', { 'tavrin:ringtone': 'soft' }, 'soft', 'soft'],
    ['both', { 'tavrin:ringtone': 'soft', 'tavrin:ringtone:intern': 'glocke' }, 'glocke', 'soft'],
    ['only the internal choice', { 'tavrin:ringtone:intern': 'marimba' }, 'marimba', 'classic'],
    ['ids that no longer exist', { 'tavrin:ringtone': 'retro', 'tavrin:ringtone:intern': 'gone' }, 'classic', 'classic'],
  ])('with %s, internal and external callers ring the right melody', (_, stored, intern, extern) => {
    for (const [k, v] of Object.entries(stored)) localStorage.setItem(k, v);
    const firstTone = { classic: 660, soft: 520, marimba: 523, glocke: 1318 } as Record<string, number>;
    for (const [internal, id] of [[true, intern], [false, extern]] as const) {
      const { AudioContext, contexts } = fakeAudio();
      const tones = createTones({ AudioContext });
      expect(tones.ringtoneFor(internal ? 'intern' : 'extern')).toBe(id);
      tones.startRinging({ internal });
      tones.stopRinging();
      expect(contexts[0]!.oscillators[0]!.frequency.value).toBe(firstTone[id]);
    }
  });

  it('the ring context wakes up, plays on the stored ring device and moves at once when it changes', () => {
    localStorage.setItem('tavrin:audioRing', 'desk');
    const { AudioContext, contexts } = fakeAudio({ sinks: true, state: 'suspended' });
    const tones = createTones({ AudioContext });
    tones.setRingDevice('usb'); // before any context: stored only
    expect(contexts).toHaveLength(0);
    tones.previewRingtone('classic');
    const ctx = contexts[0]!;
    expect([ctx.sinkIds, ctx.resumes]).toEqual([['usb'], 1]);
    tones.setRingDevice('desk');
    tones.setRingDevice(null);
    expect(ctx.sinkIds).toEqual(['usb', 'desk', '']);
    expect(localStorage.getItem('tavrin:audioRing')).toBeNull();
  });
});

describe('ringback', () => {
  const burst = (t: number): Automation[] => [
    ['cancel', null, t],
    ['set', 0.0001, t],
    ['exp', 0.13, t + 0.02],
    ['set', 0.13, t + 0.97],
    ['exp', 0.0001, t + 1],
  ];

  it('one second of 425 Hz every 5000 ms on one running oscillator, silenced at once by stop, reused by the next call', () => {
    vi.useFakeTimers();
    const { AudioContext, contexts } = fakeAudio();
    const tones = createTones({ AudioContext });
    const stream = tones.startRingback();
    const ctx = contexts[0]!;
    expect(stream).toBe(ctx.streams[0]);
    const osc = ctx.oscillators[0]!;
    expect([osc.frequency.value, osc.type, osc.startAt, osc.stopAt]).toEqual([425, 'sine', 0, null]);
    const level = ctx.gainOf(osc)!.gain;
    expect(level.value).toBe(0.0001);
    expect(rounded(level.events)).toEqual(rounded(burst(0)));

    ctx.currentTime = 5;
    vi.advanceTimersByTime(4999);
    expect(level.events).toHaveLength(5);
    vi.advanceTimersByTime(1);
    expect(rounded(level.events)).toEqual(rounded([...burst(0), ...burst(5)]));

    expect(tones.startRingback()).toBe(stream); // while running: same stream, no extra burst
    expect(level.events).toHaveLength(10);

    ctx.currentTime = 6.5;
    tones.stopRingback();
    expect(level.events.slice(10)).toEqual([
      ['cancel', null, 6.5],
      ['set', 0.0001, 6.5],
    ]);
    vi.advanceTimersByTime(20_000);
    expect(level.events).toHaveLength(12);

    ctx.currentTime = 30;
    expect(tones.startRingback()).toBe(stream);
    expect(rounded(level.events.slice(12))).toEqual(rounded(burst(30)));
    vi.advanceTimersByTime(5000);
    expect(level.events).toHaveLength(22);
    tones.stopRingback();
    expect([contexts.length, ctx.oscillators.length, ctx.streams.length]).toEqual([1, 1, 1]);
  });
});

describe('key tones', () => {
  it.each([
    ['1', 697, 1209],
    ['5', 770, 1336],
    ['9', 852, 1477],
    ['*', 941, 1209],
    ['0', 941, 1336],
    ['#', 941, 1477],
  ])('"%s" plays %i and %i Hz through one gain', (key, low, high) => {
    const { AudioContext, contexts } = fakeAudio({ now: 2 });
    createTones({ AudioContext }).playKeyTone(key);
    const ctx = contexts[0]!;
    expect(ctx.oscillators.map((o) => [o.frequency.value, o.type, o.startAt, r(o.stopAt!)])).toEqual([
      [low, 'sine', 2, 2.17],
      [high, 'sine', 2, 2.17],
    ]);
    expect(ctx.gains).toHaveLength(1);
    const gain = ctx.gains[0]!;
    expect(ctx.oscillators.every((o) => o.outputs.includes(gain))).toBe(true);
    expect(gain.outputs).toEqual([ctx.destination]);
    expect(rounded(gain.gain.events)).toEqual([
      ['set', 0.0001, 2],
      ['exp', 0.16, 2.012],
      ['exp', 0.0001, 2.16],
    ]);
  });

  it('unknown keys play nothing, and key tones keep their own context', () => {
    const { AudioContext, contexts } = fakeAudio();
    const tones = createTones({ AudioContext });
    for (const key of ['A', '+', '12', '']) tones.playKeyTone(key);
    expect(contexts).toHaveLength(0);
    tones.playKeyTone('7');
    tones.previewRingtone('classic');
    tones.playKeyTone('8');
    expect(contexts.map((c) => c.oscillators.length)).toEqual([4, 2]);
  });
});

describe('failures stay inside', () => {
  let unhandled: unknown[];
  const onUnhandled = (e: unknown) => unhandled.push(e);
  beforeEach(() => {
    unhandled = [];
    process.on('unhandledRejection', onUnhandled);
  });
  afterEach(() => {
    process.off('unhandledRejection', onUnhandled);
  });

  class Refused {
    constructor() {
      throw new DOMException('too many contexts', 'NotSupportedError');
    }
  }

  it.each([
    ['no audio facility', undefined],
    ['a context that cannot be created', Refused as unknown as AudioContextConstructor],
  ])('with %s every operation is a quiet no-op', (_, ctor) => {
    vi.stubGlobal('AudioContext', undefined);
    const tones = createTones({ AudioContext: ctor });
    expect(() => {
      tones.startRinging({ internal: true });
      tones.previewRingtone('glocke');
      tones.playKeyTone('5');
      tones.setRingDevice('desk');
      tones.stopRingback();
      tones.stopRinging();
    }).not.toThrow();
    expect(tones.startRingback()).toBeNull();
  });

  it('a ring device that refuses, a broken graph or broken storage cost the sound at most', async () => {
    localStorage.setItem('tavrin:audioRing', 'gone');
    const { AudioContext, contexts } = fakeAudio({ sinks: 'reject' });
    const tones = createTones({ AudioContext });
    tones.previewRingtone('classic');
    tones.setRingDevice('also-gone');
    await new Promise((done) => setTimeout(done, 0));
    expect(unhandled).toEqual([]);
    expect(contexts[0]!.oscillators).toHaveLength(2); // it rings on the default device

    contexts[0]!.createOscillator = () => {
      throw new DOMException('closed', 'InvalidStateError');
    };
    expect(() => tones.previewRingtone('classic')).not.toThrow();

    const broken = () => {
      throw new DOMException('denied', 'SecurityError');
    };
    replaceStore({ getItem: broken, setItem: broken, removeItem: broken });
    expect([tones.ringtoneFor('intern'), tones.ringtoneFor('extern')]).toEqual(['classic', 'classic']);
    expect(() => {
      tones.setRingtone('soft', 'extern');
      tones.setRingDevice(null);
    }).not.toThrow();
  });
});
