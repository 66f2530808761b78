// What the call card's record button does: ask for consent first, record
// only a call that runs through this page, stop on a second press or when the
// call ends, and hand a finished recording on for its wrap-up.
import { createStore, type ReadableStore } from '../../core/store';
import type { CallRecorder, CallTracksLike, Recording } from './call-recorder';
import { RECORDER_TEXTS as T } from './texts';

export type RecordingPhase = 'idle' | 'consent' | 'recording';

export interface RecordingControlState {
  phase: RecordingPhase;
  /** Why recording could not start, until dismissed. */
  banner: string | null;
}

/** A finished recording with what the wrap-up needs of its call. */
export interface FinishedRecording extends Recording {
  number: string;
  /** The call timer's seconds when the recording stopped. */
  seconds: number;
}

export interface RecordingControlDeps {
  recorder: Pick<CallRecorder, 'start' | 'stop'>;
  getCallTracks(): CallTracksLike;
  /** "in" when the current call was an answered incoming one. */
  direction(): 'in' | 'out';
  /** The active display's number (asked when the recording starts). */
  number(): string | null;
  seconds(): number;
  onRecorded(recording: FinishedRecording): void;
}

export interface RecordingControl extends ReadableStore<RecordingControlState> {
  /** The record button. */
  toggle(): void;
  confirm(): void;
  cancel(): void;
  /** The last call ended: a pending consent closes, a running recording stops. */
  callEnded(): void;
  dismissBanner(): void;
}

export function createRecordingControl(deps: RecordingControlDeps): RecordingControl {
  const state = createStore<RecordingControlState>({ phase: 'idle', banner: null });
  const phase = (p: RecordingPhase, banner = state.get().banner) => state.set({ phase: p, banner });
  // Taken when recording starts: by the call's end the display may be gone.
  let number = '';

  function stop() {
    phase('idle');
    const rec = deps.recorder.stop();
    if (rec?.wav) deps.onRecorded({ ...rec, number, seconds: deps.seconds() });
  }

  return {
    get: state.get,
    subscribe: state.subscribe,
    toggle() {
      const p = state.get().phase;
      if (p === 'idle') phase('consent');
      else if (p === 'recording') stop();
    },
    confirm() {
      if (state.get().phase !== 'consent') return;
      const tracks = deps.getCallTracks();
      if (!tracks.localTrack && !tracks.remoteTrack) {
        phase('idle', T.notPossible);
        return;
      }
      number = deps.number() ?? '';
      phase(deps.recorder.start(tracks, deps.direction()) ? 'recording' : 'idle');
    },
    cancel() {
      if (state.get().phase === 'consent') phase('idle');
    },
    callEnded() {
      const p = state.get().phase;
      if (p === 'consent') phase('idle');
      else if (p === 'recording') stop();
    },
    dismissBanner() {
      state.set({ ...state.get(), banner: null });
    },
  };
}
