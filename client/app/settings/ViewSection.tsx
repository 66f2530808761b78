// Settings, "Fenster & Ansicht": the view mode takes effect at once; the
// window sizes are a draft until "Fertig", because a half-typed width applied
// on every keystroke would make the window jump.
import { Fragment } from 'preact';
import { useState } from 'preact/hooks';
import { useSettingsDialog, useSettingsDone } from '../../core/components/SettingsDialog';
import type { DesktopBridge } from '../../core/desktop-bridge';
import type { ViewMode } from '../../core/shell-settings';
import { useStore } from '../../core/store';
import type { WindowModes } from '../../core/window-modes';
import { VIEW_TEXTS as T } from './texts';
import { draftOf, settleSize, settleSizes, type SizeDraft, type SizeField } from './window-size-draft';

export interface ViewSectionProps {
  bridge: DesktopBridge;
  modes: Pick<WindowModes, 'state' | 'setViewMode' | 'setWindowSizes'>;
}

const ROWS: readonly { mode: Exclude<ViewMode, 'mobile'>; label: string; w: SizeField; h: SizeField }[] = [
  { mode: 'full', label: T.full, w: 'fullW', h: 'fullH' },
  { mode: 'compact', label: T.compact, w: 'compactW', h: 'compactH' },
];

export function ViewSection({ bridge, modes }: ViewSectionProps) {
  const state = useStore(modes.state);
  const dialog = useSettingsDialog();
  const [draft, setDraft] = useState<SizeDraft>(() => draftOf(modes.state.get().sizes));
  const host = bridge.isDesktop;

  useSettingsDone(() => void modes.setWindowSizes(settleSizes(draft, modes.state.get().sizes)));

  const edit = (field: SizeField, text: string) => setDraft((d) => ({ ...d, [field]: text }));
  // Leaving a field shows what "Fertig" will store.
  const settle = (field: SizeField) => setDraft((d) => ({ ...d, [field]: String(settleSize(d[field], modes.state.get().sizes[field])) }));
  const takeCurrent = async (w: SizeField, h: SizeField) => {
    const size = await bridge.getWindowSize();
    if (size) setDraft((d) => ({ ...d, [w]: String(size.width), [h]: String(size.height) }));
  };

  return (
    <>
      <section class="settings-section view-mode" aria-labelledby="settings-view-mode">
        <h3 id="settings-view-mode">{T.viewHeading}</h3>
        <div class="settings-choice" role="radiogroup" aria-labelledby="settings-view-mode">
          {ROWS.map((r) => (
            <label key={r.mode}>
              <input type="radio" name="settings-view-mode" checked={state.viewMode === r.mode} onChange={() => void modes.setViewMode(r.mode)} />
              {r.label}
            </label>
          ))}
        </div>
        <p class="settings-hint">{T.viewHint}</p>
      </section>
      <section class="settings-section window-sizes" aria-labelledby="settings-window-sizes">
        <h3 id="settings-window-sizes">{T.sizesHeading}</h3>
        {ROWS.map((r) => (
          <div class="window-size-row" key={r.mode}>
            <span class="window-size-label">{r.label}</span>
            {[r.w, r.h].map((field, i) => (
              <Fragment key={field}>
                {i === 1 ? <span aria-hidden="true">×</span> : null}
                <input
                  type="number"
                  min={280}
                  step={1}
                  aria-label={i === 0 ? T.width(r.label) : T.height(r.label)}
                  value={draft[field]}
                  onInput={(e) => edit(field, (e.currentTarget as HTMLInputElement).value)}
                  onBlur={() => settle(field)}
                />
              </Fragment>
            ))}
            {host ? (
              <button type="button" class="link" title={T.currentTitle} onClick={() => void takeCurrent(r.w, r.h)}>
                {T.current}
              </button>
            ) : null}
          </div>
        ))}
        <p class="settings-hint">{host ? T.sizesHintHost : T.sizesHintBrowser}</p>
        {host ? (
          <p class="settings-hint">
            {T.startupPointerBefore}
            <button type="button" class="link settings-inline-link" onClick={() => dialog?.show('einrichtung')}>
              {T.startupPointerLink}
            </button>
            {T.startupPointerAfter}
          </p>
        ) : null}
      </section>
    </>
  );
}

const MOBILE_CHOICES: readonly { mode: ViewMode; label: string }[] = [
  { mode: 'mobile', label: T.mobile },
  { mode: 'compact', label: T.compact },
  { mode: 'full', label: T.full },
];

/** The mobile settings sheet's view mode: the phone layout is one of the choices there. */
export function ViewModeChoice({ modes }: { modes: Pick<WindowModes, 'state' | 'setViewMode'> }) {
  const state = useStore(modes.state);
  const current = state.viewMode ?? 'full';
  return (
    <section class="settings-section view-mode" aria-labelledby="settings-mobile-view-mode">
      <h3 id="settings-mobile-view-mode">{T.viewHeading}</h3>
      <div class="settings-choice" role="radiogroup" aria-labelledby="settings-mobile-view-mode">
        {MOBILE_CHOICES.map((c) => (
          <label key={c.mode}>
            <input type="radio" name="settings-mobile-view-mode" checked={current === c.mode} onChange={() => void modes.setViewMode(c.mode)} />
            {c.label}
          </label>
        ))}
      </div>
    </section>
  );
}
