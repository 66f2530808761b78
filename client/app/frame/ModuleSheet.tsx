// A module's view as a sheet over the tab layouts' page (the cameras): the
// tab underneath stays selected, and the sheet closes with its button, the
// backdrop or Escape.
import type { ComponentChildren } from 'preact';
import { useRef } from 'preact/hooks';
import { useDialogKeys } from '../../core/components/use-dialog-keys';
import { FRAME_TEXTS as T } from '../texts';

export function ModuleSheet({ label, onClose, children }: { label: string; onClose(): void; children: ComponentChildren }) {
  const close = useRef<HTMLButtonElement>(null);
  useDialogKeys(close, onClose);
  return (
    <div class="more-backdrop" onMouseDown={(e) => e.target === e.currentTarget && onClose()}>
      <div class="mobile-sheet module-sheet" role="dialog" aria-modal="true" aria-label={label}>
        <div class="module-sheet-head">
          <h2>{label}</h2>
          <button ref={close} type="button" class="module-sheet-close" onClick={onClose}>
            {T.closeSheet}
          </button>
        </div>
        {children}
      </div>
    </div>
  );
}
