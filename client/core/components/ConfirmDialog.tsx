import { useRef } from 'preact/hooks';
import { useDialogKeys } from './use-dialog-keys';

export interface ConfirmDialogProps {
  question: string;
  /** What the answer means, under the question. */
  detail?: string;
  confirmLabel: string;
  cancelLabel: string;
  /** While the confirmed work runs: the confirm button is disabled and says so. */
  busyLabel?: string | null;
  onConfirm(): void;
  onCancel(): void;
}

/** A yes/no question over the page; Escape and a click beside it cancel. */
export function ConfirmDialog({ question, detail, confirmLabel, cancelLabel, busyLabel = null, onConfirm, onCancel }: ConfirmDialogProps) {
  const cancel = useRef<HTMLButtonElement>(null);
  useDialogKeys(cancel, onCancel);
  return (
    <div class="overlay" onMouseDown={(e) => e.target === e.currentTarget && onCancel()}>
      <div class="dialog confirm-dialog" role="alertdialog" aria-modal="true" aria-labelledby="confirm-question">
        <p id="confirm-question">{question}</p>
        {detail ? <p>{detail}</p> : null}
        <div class="dialog-buttons">
          <button type="button" class="dialog-primary" disabled={busyLabel !== null} onClick={onConfirm}>
            {busyLabel ?? confirmLabel}
          </button>
          <button type="button" ref={cancel} onClick={onCancel}>
            {cancelLabel}
          </button>
        </div>
      </div>
    </div>
  );
}
