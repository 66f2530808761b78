// Settings, "Fenster & Ansicht", section "Call Manager": whose calls the call
// manager shows (the same switch as in the panel) and whether a door call
// opens its large picture at once.
import { useId } from 'preact/hooks';
import { setTweak, tweaks } from '../../core/shell-state';
import { useStore } from '../../core/store';
import type { TweakStore } from './call-manager';
import { CALL_MANAGER_TEXTS, CALL_SCOPES, SCOPE_SETTINGS_TEXTS as T, scopeText } from './texts';
import './call-manager.css';

export interface ScopeSettingsProps {
  /** The page's own tweaks when absent. */
  settings?: TweakStore;
}

export function ScopeSettings({ settings = { tweaks, setTweak } }: ScopeSettingsProps) {
  const current = useStore(settings.tweaks);
  const id = useId();
  return (
    <section class="settings-section cm-settings" aria-labelledby={`${id}-heading`}>
      <h3 id={`${id}-heading`}>{T.heading}</h3>
      <p class="settings-hint">{T.intro}</p>
      <div class="cm-scope-choice" role="group" aria-label={CALL_MANAGER_TEXTS.scopeGroup}>
        {CALL_SCOPES.map((scope) => (
          <button key={scope.id} type="button" class="cm-scope-option" aria-pressed={current.callScope === scope.id} onClick={() => settings.setTweak('callScope', scope.id)}>
            {scope.label}
          </button>
        ))}
      </div>
      <p class="settings-hint" aria-live="polite">
        {scopeText(current.callScope).hint}
      </p>
      <p class="settings-hint">{T.once}</p>
      <label class="settings-check">
        <input type="checkbox" checked={current.doorcamAutoBig} onChange={(e) => settings.setTweak('doorcamAutoBig', (e.currentTarget as HTMLInputElement).checked)} />
        {T.doorcam}
      </label>
      <p class="settings-hint">{T.doorcamHint}</p>
    </section>
  );
}
