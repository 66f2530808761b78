// An audio context that records what the tones schedule instead of sounding.
import type { AudioContextConstructor, AudioContextLike, AudioNodeLike, AudioParamLike } from '../audio-graph';

export type Automation = [method: 'set' | 'exp' | 'cancel', value: number | null, time: number];

export class FakeParam implements AudioParamLike {
  readonly events: Automation[] = [];
  constructor(public value: number) {}
  setValueAtTime(value: number, time: number) {
    this.events.push(['set', value, time]);
  }
  exponentialRampToValueAtTime(value: number, time: number) {
    this.events.push(['exp', value, time]);
  }
  cancelScheduledValues(time: number) {
    this.events.push(['cancel', null, time]);
  }
}

class FakeNode implements AudioNodeLike {
  readonly outputs: AudioNodeLike[] = [];
  connect(destination: AudioNodeLike) {
    this.outputs.push(destination);
  }
  disconnect() {
    this.outputs.length = 0;
  }
}

export class FakeOscillator extends FakeNode {
  type: OscillatorType = 'sine';
  readonly frequency = new FakeParam(440);
  onended: (() => void) | null = null;
  startAt: number | null = null;
  stopAt: number | null = null;
  start(when = 0) {
    this.startAt = when;
  }
  stop(when = 0) {
    this.stopAt = when;
  }
}

export class FakeGain extends FakeNode {
  readonly gain = new FakeParam(1);
}

export interface FakeAudioOptions {
  /** Whether contexts can choose their output device; "reject" refuses every device. */
  sinks?: boolean | 'reject';
  state?: 'running' | 'suspended';
  /** The contexts' clock at creation, in seconds. */
  now?: number;
}

export class FakeAudioContext implements AudioContextLike {
  currentTime = 0;
  state: string;
  resumes = 0;
  readonly destination = new FakeNode();
  readonly oscillators: FakeOscillator[] = [];
  readonly gains: FakeGain[] = [];
  readonly streams: MediaStream[] = [];
  /** Every output device asked for, in order. */
  readonly sinkIds: string[] = [];

  constructor(options: FakeAudioOptions) {
    this.state = options.state ?? 'running';
    this.currentTime = options.now ?? 0;
  }
  resume() {
    this.resumes++;
    this.state = 'running';
    return Promise.resolve();
  }
  createOscillator() {
    const o = new FakeOscillator();
    this.oscillators.push(o);
    return o;
  }
  createGain() {
    const g = new FakeGain();
    this.gains.push(g);
    return g;
  }
  createMediaStreamDestination() {
    const stream = { id: `stream-${this.streams.length}` } as MediaStream;
    this.streams.push(stream);
    return Object.assign(new FakeNode(), { stream });
  }
  /** The gain an oscillator plays through. */
  gainOf(osc: FakeOscillator): FakeGain | undefined {
    return this.gains.find((g) => osc.outputs.includes(g));
  }
}

/** A constructor for the tones and the list of contexts it made. */
export function fakeAudio(options: FakeAudioOptions = {}) {
  const contexts: FakeAudioContext[] = [];
  class Plain extends FakeAudioContext {
    constructor() {
      super(options);
      contexts.push(this);
    }
  }
  class WithSinks extends Plain {
    setSinkId(id: string) {
      this.sinkIds.push(id);
      return options.sinks === 'reject' ? Promise.reject(new DOMException('gone', 'NotFoundError')) : Promise.resolve();
    }
  }
  const AudioContext: AudioContextConstructor = options.sinks ? WithSinks : Plain;
  return { AudioContext, contexts };
}
