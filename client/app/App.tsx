import { useEffect } from 'preact/hooks';
import { config } from '../core/config';
import type { DesktopBridge } from '../core/desktop-bridge';
import { applyTheme, theme } from '../core/shell-state';
import { useStore } from '../core/store';
import { TitleBar } from '../core/components/TitleBar';
import { UpdateBanner } from '../core/components/UpdateBanner';
import type { UpdateFlow } from '../core/update-flow';

export type SessionPhase = 'loading' | 'signed-out';

export interface AppProps {
  bridge: DesktopBridge;
  updates: UpdateFlow;
  session: SessionPhase;
}

/** What this build can do until sign-in arrives: say so, and name both versions. */
function NotYetAvailable({ bridge }: { bridge: DesktopBridge }) {
  return (
    <main class="placeholder">
      <h1>Orvo Tavrin</h1>
      <p>Die Anmeldung ist in dieser Version der Oberfläche noch nicht enthalten.</p>
      <p class="placeholder-versions">
        Oberfläche {config.uiVersion} (Stand {config.buildDate})
        <br />
        {bridge.isDesktop ? `Desktop-App ${bridge.appVersion ?? 'älter als 0.1.3'}` : 'Im Browser geöffnet — ohne Desktop-App'}
      </p>
    </main>
  );
}

export function App({ bridge, updates, session }: AppProps) {
  const currentTheme = useStore(theme);
  useEffect(() => applyTheme(document.body, currentTheme), [currentTheme]);
  useEffect(() => updates.start(), [updates]);

  return (
    <div class="app">
      <TitleBar bridge={bridge} />
      {session === 'loading' ? null : (
        <>
          <UpdateBanner flow={updates} />
          <NotYetAvailable bridge={bridge} />
        </>
      )}
    </div>
  );
}
