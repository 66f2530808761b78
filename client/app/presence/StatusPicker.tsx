// The own status picker: a button with the status dot that opens a menu of
// the four choices (the current one checked). Escape or a click beside it
// closes the menu; the arrow keys move through it.
import { useEffect, useRef, useState } from 'preact/hooks';
import { statusDotClass } from '../../core/presence/own-status';
import { PRESENCE_TEXTS as T, STATUS_CHOICES, type OwnStatus } from '../../core/presence/texts';
import { useStore, type ReadableStore } from '../../core/store';
import './presence.css';
import { pure } from '../../core/components/pure';

export interface StatusPickerProps {
  status: ReadableStore<OwnStatus>;
  onChoose(status: OwnStatus): void;
  /** "pill": the compact top bar (first word only); "mobile": the mobile top bar; "full": the full layout and the panel. */
  variant?: 'pill' | 'mobile' | 'full';
}

function choiceOf(status: OwnStatus) {
  return STATUS_CHOICES.find((c) => c.id === status) ?? STATUS_CHOICES[0]!;
}

function StatusPickerParts({ status, onChoose, variant = 'full' }: StatusPickerProps) {
  const current = useStore(status);
  const [open, setOpen] = useState(false);
  const root = useRef<HTMLDivElement>(null);
  const button = useRef<HTMLButtonElement>(null);
  const menu = useRef<HTMLDivElement>(null);
  const choice = choiceOf(current);
  const label = variant === 'full' ? choice.label : (choice.label.split(' ')[0] ?? choice.label);

  useEffect(() => {
    if (!open) return;
    const items = () => [...(menu.current?.querySelectorAll<HTMLElement>('[role="menuitemradio"]') ?? [])];
    items().find((i) => i.getAttribute('aria-checked') === 'true')?.focus();
    const close = (refocus: boolean) => {
      setOpen(false);
      if (refocus) button.current?.focus();
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') {
        e.preventDefault();
        close(true);
      } else if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
        e.preventDefault();
        const list = items();
        const at = list.indexOf(document.activeElement as HTMLElement);
        const next = (at + (e.key === 'ArrowDown' ? 1 : -1) + list.length) % list.length;
        list[next]?.focus();
      }
    };
    const onDown = (e: MouseEvent) => {
      if (!root.current?.contains(e.target as Node)) close(false);
    };
    window.addEventListener('keydown', onKey);
    window.addEventListener('mousedown', onDown);
    return () => {
      window.removeEventListener('keydown', onKey);
      window.removeEventListener('mousedown', onDown);
    };
  }, [open]);

  return (
    <div class={`status-picker status-picker-${variant}`} ref={root}>
      <button
        type="button"
        ref={button}
        class="status-pill"
        title={variant === 'mobile' ? T.mobilePillTitle : T.pillTitle}
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={() => setOpen(!open)}
      >
        <span class={`pres-dot ${statusDotClass(current)}`} aria-hidden="true" />
        <span class="status-pill-label">{label}</span>
      </button>
      {open ? (
        <div class="status-menu" role="menu" ref={menu} aria-label={T.pillTitle}>
          {STATUS_CHOICES.map((c) => (
            <button
              type="button"
              key={c.id}
              role="menuitemradio"
              aria-checked={c.id === current}
              class="status-choice"
              onClick={() => {
                onChoose(c.id);
                setOpen(false);
                button.current?.focus();
              }}
            >
              <span class="pres-dot" style={{ background: c.colour }} aria-hidden="true" />
              <span class="status-choice-text">
                <span class="status-choice-label">{c.label}</span>
                {c.note ? <span class="status-choice-note">{c.note}</span> : null}
              </span>
              <span class="status-check" aria-hidden="true">
                {c.id === current ? '✓' : ''}
              </span>
            </button>
          ))}
        </div>
      ) : null}
    </div>
  );
}

// Drawn again by their own stores; the main screen hands them the same props on every call change.
export const StatusPicker = pure(StatusPickerParts);
