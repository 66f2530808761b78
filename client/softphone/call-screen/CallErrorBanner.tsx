// The main screen's error banner for the phone: a dial or recording error
// stays over the page until the user confirms it.
import './call-screen.css';
import { CALL_TEXTS as T } from './texts';

export function CallErrorBanner({ text, onDismiss }: { text: string | null; onDismiss(): void }) {
  if (!text) return null;
  return (
    <div class="banner banner-error" role="alert">
      <span class="banner-text">{text}</span>
      <button type="button" class="banner-close" onClick={onDismiss}>
        {T.dismissBanner}
      </button>
    </div>
  );
}
