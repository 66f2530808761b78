import { useEffect } from 'preact/hooks';
import type { DesktopBridge } from '../core/desktop-bridge';
import { SignInForm } from '../core/session/SignInForm';
import { useSession } from '../core/session/use-session';
import type { Session } from '../core/session/session';
import { applyTheme, theme } from '../core/shell-state';
import { useStore } from '../core/store';
import { TitleBar } from '../core/components/TitleBar';
import { UpdateBanner } from '../core/components/UpdateBanner';
import type { UpdateFlow } from '../core/update-flow';
import { MainScreen, type MainScreenServices } from './MainScreen';
import type { ScannerDeps } from '../core/session/qr-scanner';

export interface AppProps {
  bridge: DesktopBridge;
  updates: UpdateFlow;
  session: Session;
  services: MainScreenServices;
  /** Tests decide whether QR sign-in is offered and what the camera sees. */
  qrOffered?: () => Promise<boolean>;
  scannerDeps?: ScannerDeps;
}

/** While the session loads: the title bar only; signed in: the main screen; otherwise the sign-in form. */
export function App({ bridge, updates, session, services, qrOffered, scannerDeps }: AppProps) {
  const currentTheme = useStore(theme);
  const { loading, me } = useSession(session);
  useEffect(() => applyTheme(document.body, currentTheme), [currentTheme]);
  // The update check runs whether or not anyone is signed in: an old program may be why nobody can.
  useEffect(() => updates.start(), [updates]);

  if (!loading && me) {
    return (
      <div class="app">
        <MainScreen bridge={bridge} updates={updates} session={session} me={me} services={services} />
      </div>
    );
  }
  return (
    <div class="app">
      <TitleBar bridge={bridge} />
      {loading ? null : (
        <>
          <UpdateBanner flow={updates} />
          <SignInForm session={session} qrOffered={qrOffered} scannerDeps={scannerDeps} />
        </>
      )}
    </div>
  );
}
