// The "Meldungen" view's model: the list, read every minute; what it shows
// unread; the read marks it sends; which rows open another view.
import { createStore, type ReadableStore } from '../../core/store';
import type { NotificationRecord } from './api';
import { levelText, levelTone, timeText } from './notice-format';
import { noticeTarget } from './targets';
import { NO_TITLE } from './view-texts';
import { POLL_MS } from './unread-counter';

export interface NoticesState {
  items: NotificationRecord[];
  /** Until the first answer. */
  loading: boolean;
  /** The first load failed and none has worked since: nothing to show but the failure. */
  failed: boolean;
  /** Ids that were unread when this view first saw them: they stay highlighted while it is open. */
  remembered: ReadonlySet<string>;
}

export interface NoticesDeps {
  notifications(limit: number): Promise<{ notifications?: NotificationRecord[] }>;
  notificationsRead(ids: string[]): Promise<unknown>;
  /** After read marks went out: the badge counts again. */
  refreshUnread(): void;
  /** Whether the user can open a navigation entry now. */
  canOpen(id: string): boolean;
  /** The page's own origin: other sites' addresses point nowhere here. */
  origin: string;
}

export interface NoticeRow {
  id: string;
  title: string;
  body: string;
  tone: ReturnType<typeof levelTone>;
  levelText: string;
  time: string;
  unread: boolean;
  /** The entry a click opens; null for a row that is not clickable. */
  target: string | null;
}

export interface NoticesStore {
  readonly state: ReadableStore<NoticesState>;
  /** Loads now and then a minute after each attempt; returns what stops it. */
  start(): () => void;
  load(): Promise<void>;
  rows(s: NoticesState, now: number): NoticeRow[];
}

export function createNoticesStore(deps: NoticesDeps): NoticesStore {
  const state = createStore<NoticesState>({ items: [], loading: true, failed: false, remembered: new Set() });
  const patch = (p: Partial<NoticesState>) => state.update((s) => ({ ...s, ...p }));
  let loadedOnce = false;
  let timer: ReturnType<typeof setTimeout> | null = null;
  let running = false;

  async function markRead(items: NotificationRecord[]) {
    const remembered = state.get().remembered;
    const fresh = items.filter((n) => !n.read_at && !remembered.has(String(n.id))).map((n) => String(n.id));
    if (fresh.length === 0) return;
    // Remembered before sending: each id is sent once, even if the answer is lost.
    patch({ remembered: new Set([...remembered, ...fresh]) });
    try {
      await deps.notificationsRead(fresh);
    } catch {
      return;
    }
    deps.refreshUnread();
  }

  async function load() {
    if (timer) clearTimeout(timer);
    timer = null;
    try {
      const items = (await deps.notifications(50)).notifications ?? [];
      loadedOnce = true;
      patch({ items, loading: false, failed: false });
      await markRead(items);
    } catch {
      // Later failures keep the list on screen.
      if (!loadedOnce) patch({ loading: false, failed: true });
    } finally {
      if (running) timer = setTimeout(() => void load(), POLL_MS);
    }
  }

  const targetOf = (n: NotificationRecord) => {
    const t = noticeTarget(n.url, deps.origin);
    return t && t !== 'meld' && deps.canOpen(t) ? t : null;
  };

  return {
    state,
    load,
    start() {
      running = true;
      void load();
      return () => {
        running = false;
        if (timer) clearTimeout(timer);
        timer = null;
      };
    },
    rows: (s, now) =>
      s.items.map((n) => ({
        id: String(n.id),
        title: n.title?.trim() || NO_TITLE,
        body: n.body ?? '',
        tone: levelTone(n.level),
        levelText: levelText(n.level),
        time: timeText(n.created_at, now),
        unread: !n.read_at || s.remembered.has(String(n.id)),
        target: targetOf(n),
      })),
  };
}
