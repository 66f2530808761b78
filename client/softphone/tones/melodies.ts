// The tones are synthesised, never played from files: the melodies, the
// envelopes and the frequency pairs are the whole of their sound.

/** One tone of a ring: frequency in Hz, start and duration in seconds within the ring. */
export interface MelodyTone {
  readonly freq: number;
  readonly at: number;
  readonly dur: number;
}

export interface Melody {
  readonly id: string;
  /** What the settings show. */
  readonly name: string;
  readonly wave: OscillatorType;
  /** Milliseconds from the start of one ring to the start of the next. */
  readonly gap: number;
  readonly tones: readonly MelodyTone[];
}

export const MELODIES: readonly Melody[] = [
  {
    id: 'classic',
    name: 'Klassisch',
    wave: 'sine',
    gap: 2400,
    tones: [
      { freq: 660, at: 0, dur: 0.32 },
      { freq: 880, at: 0.42, dur: 0.32 },
    ],
  },
  {
    id: 'soft',
    name: 'Dezent',
    wave: 'sine',
    gap: 2600,
    tones: [
      { freq: 520, at: 0, dur: 0.4 },
      { freq: 660, at: 0.5, dur: 0.4 },
    ],
  },
  {
    id: 'digital',
    name: 'Digital',
    wave: 'square',
    gap: 2000,
    tones: [
      { freq: 1000, at: 0, dur: 0.16 },
      { freq: 800, at: 0.2, dur: 0.16 },
      { freq: 1000, at: 0.4, dur: 0.18 },
    ],
  },
  {
    id: 'marimba',
    name: 'Marimba',
    wave: 'triangle',
    gap: 2200,
    tones: [
      { freq: 523, at: 0, dur: 0.18 },
      { freq: 659, at: 0.16, dur: 0.18 },
      { freq: 784, at: 0.32, dur: 0.22 },
    ],
  },
  {
    id: 'glocke',
    name: 'Glocke',
    wave: 'sine',
    gap: 3000,
    tones: [
      { freq: 1318, at: 0, dur: 0.6 },
      { freq: 988, at: 0.05, dur: 0.7 },
    ],
  },
];

export const DEFAULT_MELODY = 'classic';

/** A stored id that no longer exists rings the default melody. */
export function melodyById(id: string | null | undefined): Melody {
  return MELODIES.find((m) => m.id === id) ?? MELODIES.find((m) => m.id === DEFAULT_MELODY)!;
}

/** Every level is a gain; times in seconds. Exponential ramps cannot reach 0, hence the floor. */
export const RING_ENVELOPE = {
  floor: 0.0001,
  peak: 0.22,
  attack: 0.03,
  /** The fall starts this long before the tone's end. */
  release: 0.05,
  /** The oscillator stops this long after the tone's end. */
  tail: 0.02,
} as const;

export const RINGBACK = {
  freq: 425,
  floor: 0.0001,
  peak: 0.13,
  attack: 0.02,
  release: 0.03,
  /** Seconds of tone in each period. */
  burst: 1,
  /** Milliseconds from one burst to the next. */
  period: 5000,
} as const;

export const KEY_TONE = {
  floor: 0.0001,
  peak: 0.16,
  attack: 0.012,
  /** The level is back at the floor here. */
  end: 0.16,
  stop: 0.17,
} as const;

const ROWS = [697, 770, 852, 941] as const;
const COLUMNS = [1209, 1336, 1477] as const;
const KEYPAD = ['123', '456', '789', '*0#'] as const;

/** The key's row and column frequencies, or null for a key the keypad does not have. */
export function dtmfPair(key: string): readonly [number, number] | null {
  if (key.length !== 1) return null;
  for (let r = 0; r < KEYPAD.length; r++) {
    const c = KEYPAD[r]!.indexOf(key);
    if (c >= 0) return [ROWS[r]!, COLUMNS[c]!];
  }
  return null;
}
