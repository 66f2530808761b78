// The part of the audio processing graph the tones use, small enough for a
// test double; the browser's AudioContext satisfies it.

export interface AudioParamLike {
  value: number;
  setValueAtTime(value: number, time: number): unknown;
  exponentialRampToValueAtTime(value: number, time: number): unknown;
  cancelScheduledValues(time: number): unknown;
}

export interface AudioNodeLike {
  connect(destination: AudioNodeLike): unknown;
  disconnect(): void;
}

export interface OscillatorLike extends AudioNodeLike {
  type: OscillatorType;
  readonly frequency: AudioParamLike;
  onended: (() => void) | null;
  start(when?: number): void;
  stop(when?: number): void;
}

export interface GainLike extends AudioNodeLike {
  readonly gain: AudioParamLike;
}

export interface StreamDestinationLike extends AudioNodeLike {
  readonly stream: MediaStream;
}

export interface AudioContextLike {
  readonly currentTime: number;
  readonly state: string;
  readonly destination: AudioNodeLike;
  resume(): Promise<void>;
  createOscillator(): OscillatorLike;
  createGain(): GainLike;
  createMediaStreamDestination(): StreamDestinationLike;
  /** Chromium 110 and later; absent where the context cannot choose its output. */
  setSinkId?(id: string): Promise<void>;
}

export type AudioContextConstructor = new () => AudioContextLike;

/** The page's AudioContext, or undefined where there is none. */
export function pageAudioContext(): AudioContextConstructor | undefined {
  try {
    return (globalThis as { AudioContext?: unknown }).AudioContext as AudioContextConstructor | undefined;
  } catch {
    return undefined;
  }
}

/** Whether a context of this kind can play on a chosen output device. */
export function canRouteRingOutput(ctor: AudioContextConstructor | undefined = pageAudioContext()): boolean {
  try {
    return typeof (ctor?.prototype as { setSinkId?: unknown } | undefined)?.setSinkId === 'function';
  } catch {
    return false;
  }
}
