// The "Meldungen" badge: the notices not yet read, read again every minute.
import { createStore, type ReadableStore } from '../../core/store';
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
  const unread = createStore<number | null>(null);
  let timer: ReturnType<typeof setTimeout> | null = null;
  let running = false;
  // An answer that arrives after a newer request was sent, or after the stop, is old news.
  let generation = 0;

  async function refresh() {
    const mine = ++generation;
    if (timer) clearTimeout(timer);
    timer = null;
    try {
      const r = await load();
      if (mine === generation) unread.set(unreadOf(r.notifications ?? []));
    } catch {
      // The badge keeps its number; the next load may do better.
    } finally {
      if (running && mine === generation) timer = setTimeout(() => void refresh(), POLL_MS);
    }
  }

  return {
    unread,
    refresh,
    start() {
      running = true;
      void refresh();
      return () => {
        running = false;
        generation++;
        if (timer) clearTimeout(timer);
        timer = null;
        unread.set(null);
      };
    },
  };
}
