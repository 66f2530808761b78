// The "Meldungen" badge: the notices not yet read, read again every minute.
import { createPolledCounter } from '../../core/polled-counter';
import type { ReadableStore } from '../../core/store';
import type { NotificationRecord } from './api';

export const POLL_MS = 60_000;

export interface NotificationUnreadCounter {
  /** null until the first answer. */
  readonly unread: ReadableStore<number | null>;
  /** Loads now; the next load follows a minute after this one, whatever it gave. */
  refresh(): Promise<void>;
  /** Begins the loads; returns what ends them. */
  start(): () => void;
}

export const unreadOf = (items: readonly NotificationRecord[]) => items.filter((n) => !n.read_at).length;

export function createUnreadCounter(load: () => Promise<{ notifications?: NotificationRecord[] }>): NotificationUnreadCounter {
  // Errors keep the badge's number; the next load may do better.
  const counter = createPolledCounter<{ notifications?: NotificationRecord[] }>({
    intervalMs: POLL_MS,
    count: (r) => unreadOf(r.notifications ?? []),
  });
  return {
    unread: counter.count,
    refresh: counter.refresh,
    start() {
      counter.start(load);
      return counter.stop;
    },
  };
}
