// What the main screen shows of a recording: the call card's "Aufnahme"/"Stopp"
// button and, over the page, the consent dialog. The refusal text comes as the
// control's banner for the page's error banner.
import { useStore } from '../../core/store';
import type { RecordingControl } from './recording-control';
import { RecordingConsentDialog } from './RecordingConsentDialog';
import { RECORDER_TEXTS as T } from './texts';

export function RecordButton({ control, disabled }: { control: RecordingControl; disabled?: boolean }) {
  const { phase } = useStore(control);
  const on = phase === 'recording';
  return (
    <button type="button" class={`call-record${on ? ' call-record-on' : ''}`} aria-pressed={on} disabled={disabled} onClick={() => control.toggle()}>
      {on ? T.stopRecording : T.record}
    </button>
  );
}

export function RecordingConsent({ control }: { control: RecordingControl }) {
  const { phase } = useStore(control);
  return phase === 'consent' ? <RecordingConsentDialog onConfirm={() => control.confirm()} onCancel={() => control.cancel()} /> : null;
}
