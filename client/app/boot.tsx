// Boot, in this order: host detection, the companion page object, the desktop
// bridge, the companion glue, the service worker (browser only), the
// installed-app window size, the root render.
import { render } from 'preact';
import { App } from './App';
import type { MainScreenServices } from './MainScreen';
import { ApiError, apiRequest, jsonBody, sessionApi } from '../core/api';
import { authApi } from '../core/api/session';
import { config } from '../core/config';
import { createOrvoRelay, isCompanionApp, nativeShell, waitForShell, type NativeShell, type OrvoRelayObject } from '../core/companion';
import type { CallApi, CompanionDeps } from '../core/companion-glue';
import { createDesktopBridge, type DesktopBridge } from '../core/desktop-bridge';
import { detectHost, versionFromSearch, type HostGlobals } from '../core/host';
import { registerServiceWorker } from '../core/service-worker';
import { UpdateFlow } from '../core/update-flow';
import { liveUrl } from '../core/live/live-channel';
import { liveEvents } from '../core/live/live-events';
import { Session } from '../core/session/session';
import { createSoftphone } from '../softphone/softphone';
import { createSipUserAgent } from '../softphone/sip-user-agent';
import { companionSipPlugin, nativeCallChannel } from '../softphone/native-sip';
import { IncomingCallNotifier, installCallApi, startDesktopGlue } from '../softphone/integrations';
import { applyCallOutput, microphoneConstraint, registerCallAudioElement, tones } from '../softphone/tones';
import { INSTALLED_APP_WINDOW } from '../core/window-geometry';
import { callerNames, colleagueList, contactsStore } from '../modules/contacts';
import { historyStore } from '../modules/history';
import { WindowModes, pageWindowEnvironment } from '../core/window-modes';

declare global {
  interface Window {
    OrvoRelay?: OrvoRelayObject;
    OrvoRelayShell?: NativeShell;
    __orvodebug?: DesktopBridge;
    __markCallsSeen?: () => void;
  }
}

/** The companion glue's requests to the service, through the API client. */
export const companionServiceCalls: Pick<CompanionDeps, 'post' | 'me'> = {
  post: (path, body) => apiRequest(path, jsonBody('POST', body)),
  // Without a session (an error answer) there is no record; a request that
  // failed on its way is the caller's to log.
  me: () =>
    sessionApi.me().then(
      (record) => record as unknown as Record<string, unknown>,
      (e: unknown) => {
        if (e instanceof ApiError && (e.status < 200 || e.status > 299)) return null;
        throw e;
      },
    ),
};

async function startCompanionGlue(win: Window, shell: () => NativeShell | null): Promise<void> {
  const found = await waitForShell(shell);
  if (!found || !isCompanionApp(win.navigator.userAgent, found)) return;
  const { CompanionGlue } = await import('../core/companion-glue');
  await new CompanionGlue({
    shell: found,
    ...companionServiceCalls,
    callApi: () => (win as unknown as { tavrin?: CallApi }).tavrin ?? null,
    sipDomain: config.sipDomain,
  }).start();
}

function runsAsInstalledApp(win: Window): boolean {
  try {
    return ['standalone', 'window-controls-overlay'].some((m) => win.matchMedia(`(display-mode: ${m})`).matches);
  } catch {
    return false;
  }
}

/** The address book and the colleagues for the signed-in user; both go with the sign-out. */
function startContacts(): () => void {
  const stop = contactsStore.start();
  void colleagueList.load();
  // A failed colleague load is tried again when the live channel is back.
  const offReopen = liveEvents.onReopen(() => void colleagueList.load());
  return () => {
    offReopen();
    stop();
    colleagueList.clear();
  };
}

export function boot(win: Window = window): DesktopBridge {
  const host = detectHost(win as unknown as HostGlobals);
  const appVersion = host ? versionFromSearch(win.location.search) : null;

  const shell = () => nativeShell(win);
  const relay = createOrvoRelay(win.navigator.userAgent, shell);
  win.OrvoRelay = relay;

  const bridge = createDesktopBridge({
    host,
    appVersion,
    isIOSNative: relay.isNative && relay.platform === 'ios',
    pageUrl: () => win.location.href,
    openWindow: (url, target, features) => win.open(url, target, features),
  });
  win.__orvodebug = bridge;
  // The badge follows at once, not only with the next load of the list.
  win.__markCallsSeen = () => historyStore.markSeen();

  void startCompanionGlue(win, shell).catch((e: unknown) => console.warn('[OrvoRelay] Start fehlgeschlagen', e));

  // The call API exists before sign-in so that the host glue and the
  // companion app find it; it stays inert until the main screen is up.
  const callApi = installCallApi(win as unknown as { tavrin?: unknown });
  if (host) startDesktopGlue({ host, win: win as unknown as { tavrin?: unknown } });

  if (!host) registerServiceWorker(win.navigator.serviceWorker, () => win.location.reload());

  if (runsAsInstalledApp(win) && (win.outerWidth > 500 || win.outerHeight > 800)) {
    try {
      win.resizeTo(INSTALLED_APP_WINDOW.width, INSTALLED_APP_WINDOW.height);
    } catch {
      /* the browser decides */
    }
  }

  const session = new Session({
    auth: authApi,
    location: win.location,
    replaceAddress: (url) => {
      try {
        win.history.replaceState(win.history.state, '', url);
      } catch {
        /* the address stays; the session does not depend on it */
      }
    },
  });
  // The far end plays on one element for the page's life; it is not in the
  // document, so the output-device choice has to know it by registration.
  const farEnd = Object.assign(win.document.createElement('audio'), { autoplay: true });
  registerCallAudioElement(farEnd);
  const nativePlugin = companionSipPlugin(win as unknown as Parameters<typeof companionSipPlugin>[0]);
  const services: MainScreenServices = {
    liveUrl: liveUrl(win.location),
    connectLive: (url) => new WebSocket(url),
    liveEvents,
    pageEvents: win,
    windowModes: () => new WindowModes(pageWindowEnvironment(win, bridge, relay.isNative)),
    loadModules: sessionApi.modules,
    createPairingQr: authApi.createPairingQr,
    // The softphone knows no module: the caller's contact comes from the contacts module here,
    // from the page's own lists first and from the service's name lookup second.
    resolveCaller: (number) => callerNames.lookUp(number),
    callersSeen: (numbers) => callerNames.seen(numbers),
    startContacts,
    softphone: {
      create: (events) =>
        createSoftphone({
          // New calls take the microphone chosen in the settings at that moment.
          factory: (settings) => createSipUserAgent({ ...settings, microphone: microphoneConstraint }),
          stunServers: config.stunServers,
          audioElement: () => farEnd,
          applyOutput: applyCallOutput,
          tones,
          native: nativePlugin,
          ...events,
        }),
      defaults: { wssUrl: config.sipWssUrl, domain: config.sipDomain },
      insideCompanionApp: relay.isNative,
    },
    tones,
    callApi,
    nativeCalls: relay.isNative ? nativeCallChannel(nativePlugin) : undefined,
    notifier: relay.isNative ? undefined : new IncomingCallNotifier({ focus: () => bridge.bringToFront() }),
  };

  const root = win.document.getElementById('root');
  if (root) render(<App bridge={bridge} updates={new UpdateFlow(bridge)} session={session} services={services} />, root);
  void session.start();
  return bridge;
}
