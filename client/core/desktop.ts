// The client's one desktop bridge. Boot installs the real one; until then (and
// in tests that install nothing) every member answers with its neutral value.
import { createDesktopBridge, type DesktopBridge } from './desktop-bridge';

export let desktopBridge: DesktopBridge = createDesktopBridge({
  host: null,
  appVersion: null,
  isIOSNative: false,
  pageUrl: () => globalThis.location?.href ?? 'about:blank',
  openWindow: () => null,
});

export function installDesktopBridge(bridge: DesktopBridge): void {
  desktopBridge = bridge;
}
