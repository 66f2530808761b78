// The softphone's in-page call recording, for the call card's record button.
export { CallRecorder, browserRecorderDeps, BLOCK_SAMPLES, TRACK_GAIN } from './call-recorder';
export type { CallTracksLike, Recording, RecordingRecord, RecorderContext, RecorderDeps } from './call-recorder';
export { createRecordingControl } from './recording-control';
export type { FinishedRecording, RecordingControl, RecordingControlDeps, RecordingControlState, RecordingPhase } from './recording-control';
export { RecordingConsentDialog } from './RecordingConsentDialog';
export type { RecordingConsentDialogProps } from './RecordingConsentDialog';
export { RECORDER_TEXTS } from './texts';
export { blocksToWav, encodeWav, resampleTo16k, WAV_RATE } from './wav';
export { recordingObserver } from './recording-observer';
export type { RecordingObserver } from './recording-observer';
export { RecordButton, RecordingConsent } from './RecordingControls';
