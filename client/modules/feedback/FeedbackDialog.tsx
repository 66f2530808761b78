// "Fehler melden / Wunsch äußern": the report form over the application,
// with the picture taken when the button was pressed; after sending, the
// ticket number. A click beside it, "×" or Escape closes it (and stops a
// dictation that runs).
import { useEffect, useMemo, useRef } from 'preact/hooks';
import { useDialogKeys } from '../../core/components/use-dialog-keys';
import { useStore } from '../../core/store';
import { canSend, createFeedbackModel, DESCRIPTION_MAX, TITLE_MAX, type FeedbackDeps } from './feedback-store';
import { FEEDBACK_TEXTS as T, type FeedbackType } from './texts';
import './feedback.css';

export interface FeedbackDialogProps {
  /** The window picture, or null when it could not be taken. */
  picture: string | null;
  deps: FeedbackDeps;
  onClose(): void;
}

const TYPES: FeedbackType[] = ['bug', 'feature', 'frage'];

export function FeedbackDialog({ picture, deps, onClose }: FeedbackDialogProps) {
  const model = useMemo(() => createFeedbackModel(deps, picture), [deps, picture]);
  const s = useStore(model.state);
  const title = useRef<HTMLInputElement>(null);
  useDialogKeys(title, onClose);
  useEffect(() => {
    void model.openDictation();
    return () => model.close();
  }, [model]);
  const listening = s.dictation === 'listening';
  return (
    <div class="overlay" onMouseDown={(e) => e.target === e.currentTarget && onClose()}>
      <div class="dialog feedback-dialog" role="dialog" aria-modal="true" aria-labelledby="feedback-head">
        <div class="feedback-head">
          <h2 id="feedback-head">{T.title}</h2>
          <button type="button" class="feedback-x" aria-label={T.close} title={T.close} onClick={onClose}>
            ×
          </button>
        </div>
        {s.sent ? (
          <>
            <p class="feedback-thanks" role="status">
              {s.sent.ticket === null ? (
                T.thanksNoNumber
              ) : (
                <>
                  {T.thanksBefore}
                  <strong>{s.sent.ticket}</strong>
                  {T.thanksAfter}
                </>
              )}
            </p>
            <div class="dialog-buttons">
              <button type="button" class="dialog-primary" onClick={onClose}>
                {T.close}
              </button>
            </div>
          </>
        ) : (
          <form
            onSubmit={(e) => {
              e.preventDefault();
              void model.send();
            }}
          >
            <div class="feedback-types" role="group" aria-label={T.typesLabel}>
              {TYPES.map((t) => (
                <button type="button" key={t} aria-pressed={s.typ === t} onClick={() => model.setType(t)}>
                  {T.types[t]}
                </button>
              ))}
            </div>
            <label class="feedback-field">
              <span>{T.titleLabel}</span>
              <input
                ref={title}
                type="text"
                maxLength={TITLE_MAX}
                value={s.titel}
                placeholder={T.titlePlaceholder(s.typ)}
                onInput={(e) => model.setTitle(e.currentTarget.value)}
              />
            </label>
            <div class="feedback-field">
              <div class="feedback-field-head">
                <label for="feedback-description">{T.descriptionLabel}</label>
                {s.dictation !== 'none' ? (
                  <button
                    type="button"
                    class="feedback-mic"
                    aria-pressed={listening}
                    aria-label={listening ? T.dictateStop : T.dictate}
                    title={listening ? T.dictateStop : T.dictate}
                    onClick={() => model.toggleDictation()}
                  >
                    <span aria-hidden="true">🎤</span>
                  </button>
                ) : null}
                {listening ? <span class="feedback-listening">{T.listening}</span> : null}
              </div>
              <textarea
                id="feedback-description"
                rows={5}
                maxLength={DESCRIPTION_MAX}
                value={s.beschreibung}
                placeholder={T.descriptionPlaceholder}
                onInput={(e) => model.setDescription(e.currentTarget.value)}
              />
            </div>
            {s.picture ? (
              <div class="feedback-picture">
                <img src={s.picture} alt={T.previewAlt} />
                <label>
                  <input type="checkbox" checked={s.attach} onChange={(e) => model.setAttach(e.currentTarget.checked)} />
                  {T.attach}
                </label>
              </div>
            ) : (
              <p class="feedback-note">{T.noPicture}</p>
            )}
            {s.error ? (
              <p class="feedback-error" role="alert">
                {s.error}
              </p>
            ) : null}
            <div class="dialog-buttons">
              <button type="submit" class="dialog-primary" disabled={!canSend(s)}>
                {s.sending ? T.sending : T.send}
              </button>
              <button type="button" onClick={onClose}>
                {T.cancel}
              </button>
            </div>
          </form>
        )}
      </div>
    </div>
  );
}
