// Ringtone loop, ringback and key tones. Each has its own audio context,
// created on first use and kept for the page: the ring context can be moved
// to another device without touching the others. A tone that cannot play is
// silently left out; the call goes on without it.
import type { AudioContextConstructor, AudioContextLike, AudioParamLike } from './audio-graph';
import { pageAudioContext } from './audio-graph';
import { ringDevice, ringtoneFor, setRingtone, storeRingDevice, type RingtoneKind } from './audio-settings';
import { dtmfPair, KEY_TONE, melodyById, RING_ENVELOPE, RINGBACK, type Melody } from './melodies';

export interface Tones {
  startRinging(o: { internal: boolean }): void;
  stopRinging(): void;
  previewRingtone(id: string): void;
  /** The stream that carries the ringback, or null where audio is unavailable. */
  startRingback(): MediaStream | null;
  stopRingback(): void;
  playKeyTone(key: string): void;
  ringtoneFor(kind: RingtoneKind): string;
  setRingtone(id: string, kind: RingtoneKind): void;
  /** Stores the ring output (null: system default) and moves the ringing there at once. */
  setRingDevice(id: string | null): void;
}

type Timer = ReturnType<typeof setInterval>;

/** Seams for tests; each falls back to the page's own. */
export interface TonesEnv {
  AudioContext?: AudioContextConstructor;
  setInterval?(fn: () => void, ms: number): Timer;
  clearInterval?(timer: Timer): void;
}

function quietly(fn: () => void): void {
  try {
    fn();
  } catch {
    // No sound; nothing else depends on it.
  }
}

function wake(ctx: AudioContextLike): void {
  quietly(() => {
    // Contexts made before a user gesture start suspended.
    if (ctx.state === 'suspended') void ctx.resume().catch(() => undefined);
  });
}

function route(ctx: AudioContextLike, id: string | null): void {
  quietly(() => {
    if (typeof ctx.setSinkId === 'function') void ctx.setSinkId(id ?? '').catch(() => undefined);
  });
}

/** One ring: every tone on its own oscillator and gain, all timed from the same start. */
function scheduleRing(ctx: AudioContextLike, melody: Melody): void {
  quietly(() => {
    const E = RING_ENVELOPE;
    const t0 = ctx.currentTime;
    for (const tone of melody.tones) {
      const start = t0 + tone.at;
      const end = start + tone.dur;
      const osc = ctx.createOscillator();
      const gain = ctx.createGain();
      osc.type = melody.wave;
      osc.frequency.value = tone.freq;
      const g = gain.gain;
      g.setValueAtTime(E.floor, start);
      g.exponentialRampToValueAtTime(E.peak, start + E.attack);
      g.setValueAtTime(E.peak, Math.max(start + E.attack, end - E.release));
      g.exponentialRampToValueAtTime(E.floor, end);
      osc.connect(gain);
      gain.connect(ctx.destination);
      osc.onended = () =>
        quietly(() => {
          osc.disconnect();
          gain.disconnect();
        });
      osc.start(start);
      osc.stop(end + E.tail);
    }
  });
}

function scheduleBurst(ctx: AudioContextLike, g: AudioParamLike): void {
  quietly(() => {
    const R = RINGBACK;
    const t = ctx.currentTime;
    g.cancelScheduledValues(t);
    g.setValueAtTime(R.floor, t);
    g.exponentialRampToValueAtTime(R.peak, t + R.attack);
    g.setValueAtTime(R.peak, t + R.burst - R.release);
    g.exponentialRampToValueAtTime(R.floor, t + R.burst);
  });
}

export function createTones(env: TonesEnv = {}): Tones {
  // Looked up at use, not here: the page singleton exists before any test stubs them.
  const every = (fn: () => void, ms: number): Timer => (env.setInterval ? env.setInterval(fn, ms) : setInterval(fn, ms));
  const cancel = (t: Timer) => (env.clearInterval ? env.clearInterval(t) : clearInterval(t));

  function open(): AudioContextLike | null {
    try {
      const Ctor = env.AudioContext ?? pageAudioContext();
      return Ctor ? new Ctor() : null;
    } catch {
      return null; // e.g. the browser's limit of contexts
    }
  }

  let ringCtx: AudioContextLike | null = null;
  let ringTimer: Timer | null = null;

  function ringContext(): AudioContextLike | null {
    if (!ringCtx) {
      ringCtx = open();
      const device = ringDevice();
      if (ringCtx && device) route(ringCtx, device);
    }
    if (ringCtx) wake(ringCtx);
    return ringCtx;
  }

  let ringback: { ctx: AudioContextLike; level: AudioParamLike; stream: MediaStream } | null = null;
  let ringbackCtx: AudioContextLike | null = null;
  let ringbackTimer: Timer | null = null;

  function ringbackGraph() {
    if (ringback) return ringback;
    ringbackCtx ??= open();
    const ctx = ringbackCtx;
    if (!ctx) return null;
    try {
      const osc = ctx.createOscillator();
      osc.type = 'sine';
      osc.frequency.value = RINGBACK.freq;
      const gain = ctx.createGain();
      gain.gain.value = RINGBACK.floor;
      const out = ctx.createMediaStreamDestination();
      osc.connect(gain);
      gain.connect(out);
      osc.start();
      ringback = { ctx, level: gain.gain, stream: out.stream };
      return ringback;
    } catch {
      return null;
    }
  }

  let keyCtx: AudioContextLike | null = null;

  return {
    startRinging({ internal }) {
      if (ringTimer !== null) return;
      const ctx = ringContext();
      if (!ctx) return;
      const melody = melodyById(ringtoneFor(internal ? 'intern' : 'extern'));
      scheduleRing(ctx, melody);
      ringTimer = every(() => {
        const c = ringContext();
        if (c) scheduleRing(c, melody);
      }, melody.gap);
    },

    stopRinging() {
      // A ring already scheduled plays to its end.
      if (ringTimer !== null) cancel(ringTimer);
      ringTimer = null;
    },

    previewRingtone(id) {
      const ctx = ringContext();
      if (ctx) scheduleRing(ctx, melodyById(id));
    },

    startRingback() {
      const graph = ringbackGraph();
      if (!graph) return null;
      wake(graph.ctx);
      if (ringbackTimer === null) {
        scheduleBurst(graph.ctx, graph.level);
        ringbackTimer = every(() => scheduleBurst(graph.ctx, graph.level), RINGBACK.period);
      }
      return graph.stream;
    },

    stopRingback() {
      if (ringbackTimer !== null) cancel(ringbackTimer);
      ringbackTimer = null;
      const graph = ringback;
      if (!graph) return;
      quietly(() => {
        const t = graph.ctx.currentTime;
        graph.level.cancelScheduledValues(t);
        graph.level.setValueAtTime(RINGBACK.floor, t);
      });
    },

    playKeyTone(key) {
      const pair = dtmfPair(key);
      if (!pair) return;
      keyCtx ??= open();
      const ctx = keyCtx;
      if (!ctx) return;
      wake(ctx);
      quietly(() => {
        const K = KEY_TONE;
        const t = ctx.currentTime;
        const gain = ctx.createGain();
        gain.gain.setValueAtTime(K.floor, t);
        gain.gain.exponentialRampToValueAtTime(K.peak, t + K.attack);
        gain.gain.exponentialRampToValueAtTime(K.floor, t + K.end);
        gain.connect(ctx.destination);
        for (const freq of pair) {
          const osc = ctx.createOscillator();
          osc.type = 'sine';
          osc.frequency.value = freq;
          osc.connect(gain);
          osc.onended = () =>
            quietly(() => {
              osc.disconnect();
              gain.disconnect();
            });
          osc.start(t);
          osc.stop(t + K.stop);
        }
      });
    },

    ringtoneFor,
    setRingtone,

    setRingDevice(id) {
      storeRingDevice(id);
      if (ringCtx) route(ringCtx, id);
    },
  };
}

/** The page's tones; no audio context exists before the first sound. */
export const tones: Tones = createTones();
