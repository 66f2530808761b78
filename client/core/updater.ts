// The page side of the host's updater. Loaded on demand: most starts never
// find an update, and the shell's first screen does not need this code.
import type { Host, Unlisten } from './host';

export interface UpdateDescriptor {
  rid: number;
  currentVersion?: string;
  version: string;
  date?: string | null;
  body?: string | null;
  rawJson?: unknown;
}

/** Download progress: a fraction in [0, 1], or null while the total is unknown. */
export type ProgressCallback = (fraction: number | null) => void;

type DownloadEvent =
  | { event: 'Started'; data?: { contentLength?: number | null } }
  | { event: 'Progress'; data?: { chunkLength?: number } }
  | { event: 'Finished'; data?: unknown };

/** Adds up the host's download messages into the fraction the banner shows. */
export class ProgressCounter {
  private total = 0;
  private received = 0;

  /** Returns the fraction after this message, or undefined for a message that changes nothing. */
  take(message: unknown): number | null | undefined {
    if (!message || typeof message !== 'object') return undefined;
    const m = message as DownloadEvent;
    if (m.event === 'Started') {
      const total = Number(m.data?.contentLength);
      this.total = Number.isFinite(total) && total > 0 ? total : 0;
      this.received = 0;
    } else if (m.event === 'Progress') {
      const chunk = Number(m.data?.chunkLength);
      if (Number.isFinite(chunk) && chunk > 0) this.received += chunk;
    } else if (m.event === 'Finished') {
      return this.total > 0 ? 1 : null;
    } else {
      return undefined;
    }
    return this.fraction();
  }

  fraction(): number | null {
    return this.total > 0 ? Math.min(1, this.received / this.total) : null;
  }
}

export function isUpdateDescriptor(v: unknown): v is UpdateDescriptor {
  if (!v || typeof v !== 'object') return false;
  const d = v as Record<string, unknown>;
  return typeof d['version'] === 'string' && typeof d['rid'] === 'number';
}

export async function checkForUpdate(host: Host): Promise<UpdateDescriptor | null> {
  const result = await host.invoke('plugin:updater|check', {});
  return isUpdateDescriptor(result) ? result : null;
}

// Channel ids are chosen by the page; a random start keeps ids of a reloaded
// page apart from any the host may still deliver for the previous one.
let nextChannel = Math.floor(Math.random() * 1e6) + 1;

/**
 * Downloads and installs through the host, reporting progress, then restarts
 * the program. Rejects with the host's error; the caller shows it.
 */
export async function installUpdateAndRelaunch(host: Host, update: UpdateDescriptor, onProgress?: ProgressCallback): Promise<void> {
  const channel = nextChannel++;
  const counter = new ProgressCounter();
  // The listener must exist before the host starts sending on the channel.
  const unlisten: Unlisten = await host.listen(`channel://${channel}`, (e) => {
    const fraction = counter.take(e.payload);
    if (fraction !== undefined && onProgress) {
      try {
        onProgress(fraction);
      } catch (err) {
        console.error(err);
      }
    }
  });
  try {
    await host.invoke('plugin:updater|download_and_install', { onEvent: channel, rid: update.rid });
  } finally {
    unlisten();
  }
  await host.invoke('plugin:resources|close', { rid: update.rid }).catch(() => undefined);
  await host.invoke('plugin:process|restart', {});
}

/** Lets the host drop a descriptor the page no longer needs. */
export function releaseUpdate(host: Host, update: UpdateDescriptor): Promise<void> {
  return host.invoke('plugin:resources|close', { rid: update.rid }).then(
    () => undefined,
    () => undefined,
  );
}
