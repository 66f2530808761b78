import type { ComponentChildren } from 'preact';
import { useEffect, useState } from 'preact/hooks';
import { FRAME_TEXTS as T } from './texts';

export interface SettingsRubric {
  id: string;
  label: string;
  content: ComponentChildren;
}

/** "handy" is the pairing code, which lives under "einrichtung". */
export function rubricFor(requested: string | undefined, rubrics: readonly SettingsRubric[]): string {
  const id = requested === 'handy' ? 'einrichtung' : requested;
  return rubrics.some((r) => r.id === id) ? id! : (rubrics[0]?.id ?? '');
}

export interface SettingsDialogProps {
  rubrics: readonly SettingsRubric[];
  initial?: string;
  onClose(): void;
}

/** "Einstellungen": an overlay with one pane per rubric; Escape, a click beside it or "Fertig" closes it. */
export function SettingsDialog({ rubrics, initial, onClose }: SettingsDialogProps) {
  const [current, setCurrent] = useState(() => rubricFor(initial, rubrics));
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') onClose();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [onClose]);
  const shown = rubrics.find((r) => r.id === current);
  return (
    <div class="overlay" onMouseDown={(e) => e.target === e.currentTarget && onClose()}>
      <div class="dialog settings-dialog" role="dialog" aria-modal="true" aria-labelledby="settings-title">
        <h2 id="settings-title">{T.settings}</h2>
        <div class="settings-body">
          <nav class="settings-rubrics">
            {rubrics.map((r) => (
              <button type="button" key={r.id} aria-current={r.id === current ? 'page' : undefined} onClick={() => setCurrent(r.id)}>
                {r.label}
              </button>
            ))}
          </nav>
          <div class="settings-pane">{shown?.content}</div>
        </div>
        <div class="dialog-buttons">
          <button type="button" class="dialog-primary" onClick={onClose}>
            {T.settingsDone}
          </button>
        </div>
      </div>
    </div>
  );
}
