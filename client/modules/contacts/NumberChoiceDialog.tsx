// Which of a contact's numbers to call. Escape or a click beside the dialog
// cancels, like the "Abbrechen" button.
import { useRef } from 'preact/hooks';
import { useDialogKeys } from '../../core/components/use-dialog-keys';
import { PHONE_LABELS, labelText } from './labels';
import { CHOICE_TEXTS } from './texts';
import './contacts.css';

export interface NumberChoice {
  label?: string | null;
  number?: string | null;
  e164?: string | null;
}

export interface NumberChoiceDialogProps<P extends NumberChoice = NumberChoice> {
  /** The contact's name; "Rufnummer wählen" without one. */
  name?: string | null;
  choices: readonly P[];
  onChoose(choice: P): void;
  onCancel(): void;
}

export function NumberChoiceDialog<P extends NumberChoice>({ name, choices, onChoose, onCancel }: NumberChoiceDialogProps<P>) {
  const first = useRef<HTMLButtonElement>(null);
  useDialogKeys(first, onCancel);
  const title = name?.trim() || CHOICE_TEXTS.title;
  return (
    <div class="overlay" onMouseDown={(e) => e.target === e.currentTarget && onCancel()}>
      <div class="dialog number-choice" role="dialog" aria-modal="true" aria-labelledby="number-choice-title">
        <h2 id="number-choice-title">{title}</h2>
        <ul class="number-choice-list">
          {choices.map((c, i) => (
            <li key={i}>
              <button type="button" ref={i === 0 ? first : undefined} onClick={() => onChoose(c)}>
                {c.label ? <span class="number-choice-label">{labelText(PHONE_LABELS, c.label)}</span> : null}
                <span class="number-choice-number">{c.number || c.e164}</span>
              </button>
            </li>
          ))}
        </ul>
        <div class="dialog-buttons">
          <button type="button" onClick={onCancel}>
            {CHOICE_TEXTS.cancel}
          </button>
        </div>
      </div>
    </div>
  );
}
