// What every small modal dialog does with the keyboard: it takes the focus
// when it opens, and Escape anywhere on the page cancels it.
import type { RefObject } from 'preact';
import { useEffect } from 'preact/hooks';

export function useDialogKeys(focus: RefObject<HTMLElement>, onCancel: () => void): void {
  useEffect(() => {
    focus.current?.focus();
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') onCancel();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [onCancel]);
}
