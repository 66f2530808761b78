// The settings dialog "Einstellungen": the rubric list and one pane per
// rubric. The sections inside come from the app and the modules; the dialog
// knows none of them. Only "Fertig" commits what a section keeps as a draft
// (the window sizes); Escape and a click beside it just close.
import './settings-dialog.css';
import { createContext, type ComponentChildren } from 'preact';
import { useCallback, useContext, useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { FRAME_TEXTS as T } from './texts';

export interface SettingsRubric {
  id: string;
  label: string;
  content: ComponentChildren;
}

/** Where the dialog opens when no rubric, or one it does not have, is asked for. */
export const DEFAULT_RUBRIC = 'telefonie';

/** "handy" is the pairing code, which lives under "einrichtung". */
export function rubricFor(requested: string | undefined, rubrics: readonly SettingsRubric[], fallback: string = DEFAULT_RUBRIC): string {
  const id = requested === 'handy' ? 'einrichtung' : requested;
  for (const wanted of [id, fallback]) if (wanted && rubrics.some((r) => r.id === wanted)) return wanted;
  return rubrics[0]?.id ?? '';
}

/** What a section may ask of the open dialog. */
export interface SettingsDialogApi {
  /** Shows another rubric (a pointer such as "steht unter Einrichtung"). */
  show(rubric: string): void;
  /** Runs `commit` when the user closes with "Fertig"; returns the withdrawal. */
  onDone(commit: () => void): () => void;
}

export const SettingsDialogContext = createContext<SettingsDialogApi | null>(null);

export function useSettingsDialog(): SettingsDialogApi | null {
  return useContext(SettingsDialogContext);
}

/** Registers the section's commit for "Fertig"; always calls the latest `commit`. */
export function useSettingsDone(commit: () => void): void {
  const dialog = useSettingsDialog();
  const latest = useRef(commit);
  latest.current = commit;
  useEffect(() => dialog?.onDone(() => latest.current()), [dialog]);
}

const FOCUSABLE = 'button, [href], input, select, textarea, [tabindex]:not([tabindex="-1"])';

function focusables(root: HTMLElement): HTMLElement[] {
  return [...root.querySelectorAll<HTMLElement>(FOCUSABLE)].filter(
    (el) => !(el as HTMLButtonElement).disabled && el.tabIndex >= 0 && !el.closest('[hidden]'),
  );
}

const tabId = (id: string) => `settings-tab-${id}`;
const panelId = (id: string) => `settings-panel-${id}`;

export interface SettingsDialogProps {
  rubrics: readonly SettingsRubric[];
  /** The rubric to open; "handy" opens "einrichtung". */
  initial?: string;
  onClose(): void;
}

/** "Einstellungen": an overlay with one pane per rubric; Escape, a click beside it or "Fertig" closes it. */
export function SettingsDialog({ rubrics, initial, onClose }: SettingsDialogProps) {
  const [current, setCurrent] = useState(() => rubricFor(initial, rubrics));
  // A pane stays mounted once shown: its drafts and its "Fertig" commit survive a switch of rubric.
  const [visited, setVisited] = useState(() => new Set([current]));
  const dialogRef = useRef<HTMLDivElement>(null);
  const tabs = useRef(new Map<string, HTMLButtonElement>());
  const commits = useRef(new Set<() => void>());
  const closing = useRef(false);

  const select = useCallback(
    (id: string, focus = false) => {
      if (!rubrics.some((r) => r.id === id)) return;
      setCurrent(id);
      setVisited((v) => (v.has(id) ? v : new Set([...v, id])));
      if (focus) tabs.current.get(id)?.focus();
    },
    [rubrics],
  );

  const api = useMemo<SettingsDialogApi>(
    () => ({
      show: (id) => select(id, true),
      onDone(commit) {
        commits.current.add(commit);
        return () => commits.current.delete(commit);
      },
    }),
    [select],
  );

  // Focus moves into the dialog and goes back where it came from on close.
  useEffect(() => {
    const before = document.activeElement as HTMLElement | null;
    tabs.current.get(current)?.focus();
    return () => {
      closing.current = true;
      if (before && before.isConnected && typeof before.focus === 'function') before.focus();
    };
  }, []); // on open and close only

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') {
        e.preventDefault();
        onClose();
      }
    };
    // Focus that leaves (a click on the page behind, a script) is brought back,
    // unless it went into a dialog opened over this one (a call's number choice).
    const onFocusIn = (e: FocusEvent) => {
      const dialog = dialogRef.current;
      const target = e.target;
      if (!dialog || closing.current || !(target instanceof Element) || dialog.contains(target)) return;
      if (target.closest('[aria-modal="true"]')) return;
      tabs.current.get(current)?.focus();
    };
    window.addEventListener('keydown', onKey);
    document.addEventListener('focusin', onFocusIn);
    return () => {
      window.removeEventListener('keydown', onKey);
      document.removeEventListener('focusin', onFocusIn);
    };
  }, [onClose, current]);

  const trapTab = (e: KeyboardEvent) => {
    if (e.key !== 'Tab' || !dialogRef.current) return;
    const all = focusables(dialogRef.current);
    if (all.length === 0) return;
    const first = all[0]!;
    const last = all[all.length - 1]!;
    const active = document.activeElement;
    if (e.shiftKey && (active === first || !dialogRef.current.contains(active))) {
      e.preventDefault();
      last.focus();
    } else if (!e.shiftKey && active === last) {
      e.preventDefault();
      first.focus();
    }
  };

  const onRubricKey = (e: KeyboardEvent) => {
    const at = rubrics.findIndex((r) => r.id === current);
    const step: Record<string, number> = { ArrowDown: at + 1, ArrowRight: at + 1, ArrowUp: at - 1, ArrowLeft: at - 1, Home: 0, End: rubrics.length - 1 };
    const next = step[e.key];
    if (next === undefined || rubrics.length === 0) return;
    e.preventDefault();
    select(rubrics[(next + rubrics.length) % rubrics.length]!.id, true);
  };

  const done = () => {
    for (const commit of [...commits.current]) commit();
    onClose();
  };

  return (
    <div class="overlay" onMouseDown={(e) => e.target === e.currentTarget && onClose()}>
      <div ref={dialogRef} class="dialog settings-dialog" role="dialog" aria-modal="true" aria-labelledby="settings-title" onKeyDown={trapTab}>
        <h2 id="settings-title">{T.settings}</h2>
        <SettingsDialogContext.Provider value={api}>
          <div class="settings-body">
            <div class="settings-rubrics" role="tablist" aria-orientation="vertical" aria-labelledby="settings-title" onKeyDown={onRubricKey}>
              {rubrics.map((r) => (
                <button
                  type="button"
                  role="tab"
                  key={r.id}
                  id={tabId(r.id)}
                  ref={(el) => {
                    if (el) tabs.current.set(r.id, el);
                    else tabs.current.delete(r.id);
                  }}
                  aria-selected={r.id === current}
                  aria-controls={visited.has(r.id) ? panelId(r.id) : undefined}
                  tabIndex={r.id === current ? 0 : -1}
                  onClick={() => select(r.id)}
                >
                  {r.label}
                </button>
              ))}
            </div>
            {rubrics.map((r) =>
              visited.has(r.id) ? (
                <div key={r.id} class="settings-pane" role="tabpanel" id={panelId(r.id)} aria-labelledby={tabId(r.id)} hidden={r.id !== current}>
                  {r.content}
                </div>
              ) : null,
            )}
          </div>
        </SettingsDialogContext.Provider>
        <div class="dialog-buttons">
          <button type="button" class="dialog-primary" onClick={done}>
            {T.settingsDone}
          </button>
        </div>
      </div>
    </div>
  );
}
