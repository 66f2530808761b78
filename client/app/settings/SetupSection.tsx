// Settings, "Einrichtung": what a workstation needs once. Starting with
// Windows and becoming the telephony app are host features; in a browser the
// rubric keeps only its introduction and the sections others add.
import { useEffect, useMemo } from 'preact/hooks';
import type { DesktopBridge } from '../../core/desktop-bridge';
import { useStore } from '../../core/store';
import { StartupSetting } from './startup-setting';
import { SETUP_TEXTS as T } from './texts';

export function SetupSection({ bridge }: { bridge: DesktopBridge }) {
  return (
    <>
      <section class="settings-section setup-intro" aria-labelledby="settings-setup">
        <h3 id="settings-setup">{T.heading}</h3>
        <p>{T.intro}</p>
      </section>
      {bridge.isDesktop ? (
        <>
          <StartupSection bridge={bridge} />
          <section class="settings-section telephony-app" aria-labelledby="settings-telephony-app">
            <h3 id="settings-telephony-app">{T.telephonyHeading}</h3>
            <p>{T.telephonyIntro}</p>
            <button type="button" onClick={() => void bridge.openTelephonySettings()}>
              {T.telephonyButton}
            </button>
          </section>
        </>
      ) : null}
    </>
  );
}

function StartupSection({ bridge }: { bridge: DesktopBridge }) {
  const model = useMemo(() => new StartupSetting(bridge), [bridge]);
  useEffect(() => {
    void model.load();
    return () => model.dispose();
  }, [model]);
  const s = useStore(model.state);
  const disabled = !s.loaded || s.busy;
  return (
    <section class="settings-section startup" aria-labelledby="settings-startup">
      <h3 id="settings-startup">{T.startupHeading}</h3>
      <p>{T.startupIntro}</p>
      <label class="settings-check">
        <input
          type="checkbox"
          checked={s.enabled}
          disabled={disabled}
          onChange={(e) => void model.change((e.currentTarget as HTMLInputElement).checked, s.minimized)}
        />
        {T.startupCheckbox}
      </label>
      {s.enabled && s.canChooseMode ? (
        <>
          <div class="settings-choice" role="radiogroup" aria-label={T.startupHeading}>
            {[
              { minimized: false, label: T.startupWindow },
              { minimized: true, label: T.startupTray },
            ].map((o) => (
              <label key={o.label}>
                <input type="radio" name="settings-startup-mode" checked={s.minimized === o.minimized} disabled={disabled} onChange={() => void model.change(true, o.minimized)} />
                {o.label}
              </label>
            ))}
          </div>
          <p class="settings-hint">{s.minimized ? T.startupTrayHint : T.startupWindowHint}</p>
        </>
      ) : null}
      {s.enabled && !s.canChooseMode ? <p class="settings-hint">{T.startupOldHost}</p> : null}
    </section>
  );
}
