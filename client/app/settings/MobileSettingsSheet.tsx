// The mobile layout's settings: one short sheet with what a phone user
// changes on the way (view mode, ringtones, notification devices, the
// version and the recording notice) instead of the desktop dialog's rubrics.
import type { ComponentChildren } from 'preact';
import { useEffect, useRef } from 'preact/hooks';
import { MOBILE_SETTINGS_TEXTS as T } from './texts';

export interface MobileSection {
  order: number;
  key: string;
  content: ComponentChildren;
}

export function MobileSettingsSheet({ sections, onClose }: { sections: readonly MobileSection[]; onClose(): void }) {
  const sheet = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const back = document.activeElement as HTMLElement | null;
    sheet.current?.focus();
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') onClose();
    };
    window.addEventListener('keydown', onKey);
    return () => {
      window.removeEventListener('keydown', onKey);
      back?.focus?.();
    };
  }, [onClose]);
  const sorted = [...sections].sort((a, b) => a.order - b.order);
  return (
    <div class="more-backdrop" onMouseDown={(e) => e.target === e.currentTarget && onClose()}>
      <div class="mobile-sheet mobile-settings" role="dialog" aria-modal="true" aria-labelledby="mobile-settings-title" tabIndex={-1} ref={sheet}>
        <h2 id="mobile-settings-title">{T.title}</h2>
        {sorted.map((s) => (
          <div key={s.key}>{s.content}</div>
        ))}
        <button type="button" class="mobile-settings-done" onClick={onClose}>
          {T.done}
        </button>
      </div>
    </div>
  );
}
