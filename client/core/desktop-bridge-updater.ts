// Program updates through the host. The updater code loads only when an
// update is checked for; a failed check is logged and gives null, a failed
// install reaches the caller so the banner can show it.
import type { Host } from './host';
import type * as Updater from './updater';
import type { ProgressCallback, UpdateDescriptor } from './updater';

export interface UpdaterBridge {
  checkForUpdate(): Promise<UpdateDescriptor | null>;
  installUpdateAndRelaunch(update: UpdateDescriptor, onProgress?: ProgressCallback): Promise<void>;
  releaseUpdate(update: UpdateDescriptor): Promise<void>;
}

export interface UpdaterBridgeOptions {
  log: Pick<Console, 'info' | 'warn'>;
  /** Loads the updater code; a seam for tests. */
  loadUpdater?: () => Promise<typeof Updater>;
}

export function createUpdaterBridge(host: Host | null, options: UpdaterBridgeOptions): UpdaterBridge {
  const { log } = options;
  const loadUpdater = options.loadUpdater ?? (() => import('./updater'));
  return {
    async checkForUpdate() {
      log.info(`checkForUpdate: Prüfung gestartet (Desktop: ${host !== null})`);
      if (!host) return null;
      try {
        const updater = await loadUpdater();
        const result = await updater.checkForUpdate(host);
        log.info('checkForUpdate: Ergebnis', result);
        return result;
      } catch (e) {
        log.warn('checkForUpdate fehlgeschlagen', e);
        return null;
      }
    },

    async installUpdateAndRelaunch(update, onProgress) {
      if (!host) return;
      const updater = await loadUpdater();
      await updater.installUpdateAndRelaunch(host, update, onProgress);
    },

    async releaseUpdate(update) {
      if (!host) return;
      const updater = await loadUpdater().catch(() => null);
      if (updater) await updater.releaseUpdate(host, update);
    },
  };
}
