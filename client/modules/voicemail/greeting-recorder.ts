// Records a greeting from the microphone chosen in the audio settings into the
// same 16 kHz mono WAV the call recorder writes, previews it and uploads it.
// The microphone is held only while recording: stopping, and the view going
// away, release it, and a preview's object address is revoked when another
// replaces it or the view goes.
import { createStore, type ReadableStore } from '../../core/store';
import type { CallTracksLike } from '../../softphone/recorder';
import { errorText } from './mailbox-store';
import { GREETING_TEXTS as T, SLOT_TITLES } from './view-texts';

/** A WAV file of no more than its header holds no sound. */
export const EMPTY_WAV_BYTES = 44;

export type RecorderPhase = 'idle' | 'opening' | 'recording' | 'uploading';

export interface RecorderState {
  phase: RecorderPhase;
  /** Whole seconds since recording began. */
  seconds: number;
  preview: { url: string; wav: Blob } | null;
  slot: string;
  activate: boolean;
  notice: string | null;
  error: string | null;
}

export interface TrackLike {
  stop(): void;
}
export interface StreamLike {
  getAudioTracks(): TrackLike[];
  getTracks(): TrackLike[];
}
export interface WavRecorderLike {
  start(tracks: CallTracksLike, direction: 'in' | 'out'): boolean;
  stop(): { wav: Blob | null } | null;
}

export interface GreetingRecorderDeps {
  getUserMedia(constraints: MediaStreamConstraints): Promise<StreamLike>;
  /** The device id stored in the audio settings; null for the default microphone. */
  microphone(): string | null;
  createRecorder(): WavRecorderLike;
  upload(wav: Blob, opts: { slot: string; title: string; activate: boolean }): Promise<unknown>;
  createObjectURL(blob: Blob): string;
  revokeObjectURL(url: string): void;
  now(): number;
  setInterval(fn: () => void, ms: number): unknown;
  clearInterval(handle: unknown): void;
  /** After an upload: the greeting list reloads. */
  onUploaded(): void;
}

export interface GreetingRecorder {
  readonly state: ReadableStore<RecorderState>;
  start(): Promise<void>;
  stop(): void;
  setSlot(slot: string): void;
  setActivate(on: boolean): void;
  upload(): Promise<void>;
  dispose(): void;
}

export const clockText = (seconds: number) => `${String(Math.floor(seconds / 60)).padStart(2, '0')}:${String(seconds % 60).padStart(2, '0')}`;

export function createGreetingRecorder(deps: GreetingRecorderDeps): GreetingRecorder {
  const state = createStore<RecorderState>({ phase: 'idle', seconds: 0, preview: null, slot: 'unavail', activate: true, notice: null, error: null });
  const patch = (p: Partial<RecorderState>) => state.update((s) => ({ ...s, ...p }));
  let stream: StreamLike | null = null;
  let recorder: WavRecorderLike | null = null;
  let clock: unknown = null;
  let disposed = false;

  function setPreview(next: RecorderState['preview']) {
    const old = state.get().preview;
    if (old && old.url !== next?.url) deps.revokeObjectURL(old.url);
    patch({ preview: next });
  }

  function release() {
    if (clock !== null) deps.clearInterval(clock);
    clock = null;
    const wav = recorder?.stop()?.wav ?? null;
    recorder = null;
    for (const t of stream?.getTracks() ?? []) t.stop();
    stream = null;
    return wav;
  }

  return {
    state,
    async start() {
      if (state.get().phase !== 'idle') return;
      setPreview(null);
      patch({ phase: 'opening', seconds: 0, notice: null, error: null });
      const id = deps.microphone();
      let opened: StreamLike;
      try {
        opened = await deps.getUserMedia({ audio: id ? { deviceId: { exact: id } } : true });
      } catch (e) {
        if (!disposed) patch({ phase: 'idle', error: T.micUnavailable(errorText(e)) });
        return;
      }
      if (disposed) {
        for (const t of opened.getTracks()) t.stop();
        return;
      }
      stream = opened;
      const track = opened.getAudioTracks()[0] ?? null;
      const rec = deps.createRecorder();
      if (!track || !rec.start({ localTrack: track as MediaStreamTrack, remoteTrack: null }, 'out')) {
        release();
        patch({ phase: 'idle', error: T.micUnavailable(track ? T.noAudioProcessing : T.noAudioTrack) });
        return;
      }
      recorder = rec;
      const began = deps.now();
      clock = deps.setInterval(() => patch({ seconds: Math.floor((deps.now() - began) / 1000) }), 1000);
      patch({ phase: 'recording' });
    },
    stop() {
      if (state.get().phase !== 'recording') return;
      const wav = release();
      if (!wav || wav.size <= EMPTY_WAV_BYTES) {
        patch({ phase: 'idle', error: T.emptyRecording });
        return;
      }
      setPreview({ url: deps.createObjectURL(wav), wav });
      patch({ phase: 'idle' });
    },
    setSlot: (slot) => patch({ slot }),
    setActivate: (activate) => patch({ activate }),
    async upload() {
      const { preview, slot, activate, phase } = state.get();
      if (!preview || phase !== 'idle') return;
      patch({ phase: 'uploading', notice: null, error: null });
      try {
        await deps.upload(preview.wav, { slot, title: SLOT_TITLES[slot] ?? T.recordingTitle, activate });
      } catch (e) {
        if (!disposed) patch({ phase: 'idle', error: T.error(errorText(e)) });
        return;
      }
      if (disposed) return;
      setPreview(null);
      patch({ phase: 'idle', notice: T.uploaded(activate) });
      deps.onUploaded();
    },
    dispose() {
      disposed = true;
      release();
      setPreview(null);
    },
  };
}

export function browserRecorderDeps(): Pick<GreetingRecorderDeps, 'getUserMedia' | 'createObjectURL' | 'revokeObjectURL' | 'now' | 'setInterval' | 'clearInterval'> {
  return {
    getUserMedia: (c) => {
      const media = globalThis.navigator?.mediaDevices;
      if (!media?.getUserMedia) return Promise.reject(new Error(T.noMediaDevices));
      return media.getUserMedia(c);
    },
    createObjectURL: (b) => URL.createObjectURL(b),
    revokeObjectURL: (u) => URL.revokeObjectURL(u),
    now: () => Date.now(),
    setInterval: (fn, ms) => globalThis.setInterval(fn, ms),
    clearInterval: (h) => globalThis.clearInterval(h as ReturnType<typeof setInterval>),
  };
}
