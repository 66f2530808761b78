// The recording part of the greetings: start and stop with a running clock,
// then a preview with its slot and activation before the upload.
import { useEffect, useState } from 'preact/hooks';
import { useStore } from '../../core/store';
import { CallRecorder } from '../../softphone/recorder';
import { microphone } from '../../softphone/tones/audio-settings';
import { voicemailApi } from './api';
import { browserRecorderDeps, clockText, createGreetingRecorder, type GreetingRecorder, type GreetingRecorderDeps } from './greeting-recorder';
import { GREETING_TEXTS as T, RECORDED_SLOTS, SLOT_TITLES } from './view-texts';

export interface GreetingRecorderViewProps {
  onUploaded(): void;
  /** Replaces the browser's media, recorder and upload (tests). */
  deps?: Partial<GreetingRecorderDeps>;
}

function liveDeps(onUploaded: () => void, over: Partial<GreetingRecorderDeps> = {}): GreetingRecorderDeps {
  return {
    ...browserRecorderDeps(),
    microphone,
    createRecorder: () => new CallRecorder(),
    upload: (wav, opts) => voicemailApi.vmUpload(wav, opts),
    onUploaded,
    ...over,
  };
}

export function GreetingRecorderView({ onUploaded, deps }: GreetingRecorderViewProps) {
  const [recorder] = useState<GreetingRecorder>(() => createGreetingRecorder(liveDeps(onUploaded, deps)));
  useEffect(() => () => recorder.dispose(), [recorder]);
  const s = useStore(recorder.state);
  const recording = s.phase === 'recording';

  return (
    <div class="vm-recorder">
      <div class="vm-row">
        <button type="button" disabled={s.phase === 'opening' || s.phase === 'uploading'} onClick={() => (recording ? recorder.stop() : void recorder.start())}>
          {recording ? T.stopRecording(clockText(s.seconds)) : T.startRecording}
        </button>
        {recording ? <span class="vm-recording">{T.recording}</span> : null}
      </div>
      {s.preview ? (
        <div class="vm-preview">
          <audio controls src={s.preview.url} />
          <label>
            {T.slotLabel}{' '}
            <select value={s.slot} onChange={(e) => recorder.setSlot(e.currentTarget.value)}>
              {RECORDED_SLOTS.map((slot) => (
                <option key={slot} value={slot}>
                  {SLOT_TITLES[slot]}
                </option>
              ))}
            </select>
          </label>
          <label>
            <input type="checkbox" checked={s.activate} onChange={(e) => recorder.setActivate(e.currentTarget.checked)} />
            {T.activateNow}
          </label>
          <button type="button" disabled={s.phase !== 'idle'} onClick={() => void recorder.upload()}>
            {T.upload}
          </button>
        </div>
      ) : null}
      {s.notice ? <p class="vm-notice" role="status">{s.notice}</p> : null}
      {s.error ? <p class="vm-error" role="alert">{s.error}</p> : null}
    </div>
  );
}
