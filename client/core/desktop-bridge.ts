// The one object through which the client reaches the desktop host. Outside
// the host every member resolves to a neutral value and does nothing else;
// inside it, host failures are swallowed: callers never see an exception.
// Each resource has its own part; this file only puts them together.
import type { Host } from './host';
import type * as Updater from './updater';
import { createBubbleBridge, type BubbleBridge } from './desktop-bridge-bubble';
import { createCameraBridge, type CameraBridge } from './desktop-bridge-camera';
import { createPresenceLinksBridge, type PresenceLinksBridge } from './desktop-bridge-presence-links';
import { createSettingsBridge, type SettingsBridge } from './desktop-bridge-settings';
import { createUpdaterBridge, type UpdaterBridge } from './desktop-bridge-updater';
import { createWindowBridge, windowCommands, type WindowBridge } from './desktop-bridge-window';

export type { UpdateDescriptor, ProgressCallback } from './updater';
export type { StartupState } from './desktop-bridge-settings';

export interface DesktopBridge extends PresenceLinksBridge, UpdaterBridge, CameraBridge, SettingsBridge, WindowBridge, BubbleBridge {
  readonly isDesktop: boolean;
  readonly appVersion: string | null;
  readonly isIOSNative: boolean;
}

export interface BridgeEnvironment {
  host: Host | null;
  appVersion: string | null;
  isIOSNative: boolean;
  /** The page address, against which relative links are resolved. */
  pageUrl: () => string;
  /** Opens a new browsing context (the browser's window.open). */
  openWindow: (url: string, target: string, features: string) => unknown;
  log?: Pick<Console, 'info' | 'warn' | 'error'>;
  /** Loads the updater code; a seam for tests. */
  loadUpdater?: () => Promise<typeof Updater>;
}

export function createDesktopBridge(env: BridgeEnvironment): DesktopBridge {
  const { host } = env;
  const log = env.log ?? console;
  const commands = windowCommands(host);
  return {
    isDesktop: host !== null,
    appVersion: host !== null ? env.appVersion : null,
    isIOSNative: env.isIOSNative,
    ...createPresenceLinksBridge(host, { pageUrl: env.pageUrl, openWindow: env.openWindow, log }),
    ...createUpdaterBridge(host, { log, loadUpdater: env.loadUpdater }),
    ...createCameraBridge(host),
    ...createSettingsBridge(host),
    ...createWindowBridge(commands),
    ...createBubbleBridge(commands),
  };
}
