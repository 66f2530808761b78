// Asks before a call is recorded: the user confirms that the other side knows.
import { useRef, useState } from 'preact/hooks';
import { useDialogKeys } from '../../core/components/use-dialog-keys';
import { RECORDER_TEXTS as T } from './texts';

export interface RecordingConsentDialogProps {
  onConfirm(): void;
  onCancel(): void;
}

export function RecordingConsentDialog({ onConfirm, onCancel }: RecordingConsentDialogProps) {
  const [ticked, setTicked] = useState(false);
  const box = useRef<HTMLInputElement>(null);
  useDialogKeys(box, onCancel);
  return (
    <div class="overlay" onMouseDown={(e) => e.target === e.currentTarget && onCancel()}>
      <div class="dialog recording-consent" role="dialog" aria-modal="true" aria-labelledby="recording-consent-title">
        <h2 id="recording-consent-title">{T.consentTitle}</h2>
        <p>{T.consentText}</p>
        <label class="recording-consent-check">
          <input ref={box} type="checkbox" checked={ticked} onChange={(e) => setTicked(e.currentTarget.checked)} />
          <span>{T.consentCheck}</span>
        </label>
        <div class="dialog-buttons">
          <button type="button" onClick={onCancel}>
            {T.cancel}
          </button>
          <button type="button" class="dialog-primary" disabled={!ticked} onClick={onConfirm}>
            {T.start}
          </button>
        </div>
      </div>
    </div>
  );
}
