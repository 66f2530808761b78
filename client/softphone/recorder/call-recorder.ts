// Records the current call in the page: copies of the local and the remote
// audio track, each through a gain of 0.9 so that both talking at once does
// not clip, summed into one mono mix that is resampled to the file's 16 kHz block by
// block, so that the hang-up only writes the file. The processing node must be pulled by the graph to run, so
// it feeds a silent gain to the output: nothing is heard twice.
import { PcmCollector, WAV_RATE } from './wav';
import { RECORDER_TEXTS as T } from './texts';

export const BLOCK_SAMPLES = 4096;
export const TRACK_GAIN = 0.9;

interface NodeLike {
  connect(to: NodeLike): unknown;
  disconnect(): void;
}
interface GainNodeLike extends NodeLike {
  readonly gain: { value: number };
}
export interface ProcessorLike extends NodeLike {
  channelCountMode?: string;
  onaudioprocess: ((e: { inputBuffer: { getChannelData(channel: number): Float32Array } }) => void) | null;
}
export interface RecorderContext {
  readonly sampleRate: number;
  readonly destination: NodeLike;
  createGain(): GainNodeLike;
  createMediaStreamSource(stream: MediaStream): NodeLike;
  createScriptProcessor(size: number, inputs: number, outputs: number): ProcessorLike;
  close(): Promise<void>;
}

export interface RecorderDeps {
  /** The page's audio context; null where the browser has none. */
  createContext(): RecorderContext | null;
  streamOf(track: MediaStreamTrack): MediaStream;
  log(text: string, detail?: unknown): void;
  now(): number;
  uuid(): string | null;
}

export interface RecordingRecord {
  interaction_uuid: string;
  started_at: string;
  direction: 'in' | 'out';
}

export interface Recording {
  record: RecordingRecord;
  /** The WAV file; null when no sample was recorded. */
  wav: Blob | null;
}

export interface CallTracksLike {
  localTrack: MediaStreamTrack | null;
  remoteTrack: MediaStreamTrack | null;
}

export class CallRecorder {
  private ctx: RecorderContext | null = null;
  private pcm: PcmCollector | null = null;
  private record: RecordingRecord | null = null;
  private copies: MediaStreamTrack[] = [];

  constructor(private readonly deps: RecorderDeps = browserRecorderDeps()) {}

  get recording(): boolean {
    return this.record !== null;
  }

  /** Starts on the given tracks; false when there is no audio facility. */
  start(tracks: CallTracksLike, direction: 'in' | 'out'): boolean {
    if (this.record) return true;
    let ctx: RecorderContext | null = null;
    try {
      ctx = this.deps.createContext();
    } catch {
      ctx = null;
    }
    if (!ctx) {
      this.deps.log(T.noAudioContext);
      return false;
    }
    const proc = ctx.createScriptProcessor(BLOCK_SAMPLES, 1, 1);
    proc.channelCountMode = 'explicit'; // both sources summed down to the one channel
    for (const track of [tracks.localTrack, tracks.remoteTrack]) {
      if (!track) continue;
      try {
        const copy = track.clone();
        this.copies.push(copy);
        const gain = ctx.createGain();
        gain.gain.value = TRACK_GAIN;
        ctx.createMediaStreamSource(this.deps.streamOf(copy)).connect(gain);
        gain.connect(proc);
      } catch (e) {
        this.deps.log(T.trackFailed, e);
      }
    }
    const pcm = new PcmCollector(ctx.sampleRate);
    this.pcm = pcm;
    proc.onaudioprocess = (e) => {
      if (this.record) pcm.push(e.inputBuffer.getChannelData(0));
    };
    const silent = ctx.createGain();
    silent.gain.value = 0;
    proc.connect(silent);
    silent.connect(ctx.destination);
    this.ctx = ctx;
    this.record = {
      interaction_uuid: this.deps.uuid() ?? String(this.deps.now()),
      started_at: new Date(this.deps.now()).toISOString(),
      direction,
    };
    return true;
  }

  /** Stops and encodes; null when it was not recording. */
  stop(): Recording | null {
    const record = this.record;
    const ctx = this.ctx;
    if (!record || !ctx) return null;
    this.record = null;
    this.ctx = null;
    for (const t of this.copies) t.stop();
    this.copies = [];
    void ctx.close().catch(() => undefined);
    const buf = this.pcm?.toWav() ?? null;
    this.pcm = null;
    return { record, wav: buf ? new Blob([buf], { type: 'audio/wav' }) : null };
  }
}

export function browserRecorderDeps(): RecorderDeps {
  return {
    createContext() {
      const Ctor = (globalThis as { AudioContext?: new (o?: { sampleRate?: number }) => RecorderContext }).AudioContext;
      if (!Ctor) return null;
      // Run the graph at the file's rate where the browser can: a third of the
      // work of the device's 48 kHz, and nothing left to resample.
      try {
        return new Ctor({ sampleRate: WAV_RATE });
      } catch {
        return new Ctor();
      }
    },
    streamOf: (track) => new MediaStream([track]),
    log: (text, detail) => (detail === undefined ? console.warn(text) : console.warn(text, detail)),
    now: () => Date.now(),
    uuid: () => {
      try {
        return globalThis.crypto?.randomUUID?.() ?? null;
      } catch {
        return null;
      }
    },
  };
}
