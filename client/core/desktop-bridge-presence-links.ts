// The presence shown by the host's tray icon and external links. Links open
// through the host's shell; in a browser they open in a new browsing context,
// and only for the schemes the host would accept.
import type { Host } from './host';
import { noop } from './desktop-bridge-host';

export interface PresenceLinksBridge {
  setPresence(state?: string | null): Promise<void>;
  openExternal(url: string): Promise<void>;
}

export interface PresenceLinksOptions {
  /** The page address, against which relative links are resolved. */
  pageUrl: () => string;
  /** Opens a new browsing context (the browser's window.open). */
  openWindow: (url: string, target: string, features: string) => unknown;
  log: Pick<Console, 'warn'>;
}

// Schemes the host's shell opening accepts; the browser path keeps to the same.
const EXTERNAL_SCHEMES = new Set(['http:', 'https:', 'mailto:', 'tel:']);

export function createPresenceLinksBridge(host: Host | null, options: PresenceLinksOptions): PresenceLinksBridge {
  return {
    async setPresence(state) {
      if (!host) return;
      await host.invoke('set_presence', { state: state || 'offline' }).catch(noop);
    },

    async openExternal(url) {
      if (!url) return;
      let target = url;
      try {
        target = new URL(url, options.pageUrl()).href;
      } catch {
        /* an unparsable address goes on unchanged */
      }
      if (host) {
        try {
          await host.invoke('plugin:shell|open', { path: target });
        } catch {
          options.log.warn('openExternal: Link konnte nicht geöffnet werden (App-Version zu alt?)');
        }
        return;
      }
      let scheme: string | null = null;
      try {
        scheme = new URL(target).protocol;
      } catch {
        scheme = null;
      }
      // A javascript: or data: address would run in a window this page created.
      if (!scheme || !EXTERNAL_SCHEMES.has(scheme)) return;
      try {
        options.openWindow(target, '_blank', 'noopener');
      } catch {
        /* a blocked pop-up is not an error of the caller */
      }
    },
  };
}
