// The "Chat" badge and whether the company has the chat at all. The total is
// asked at sign-in and again a minute after each answer; a live
// "chat.message" or a read mark asks at once. The service refuses with 400 or
// 403 when the chat is not there for the company or account: then the entry
// goes away and nobody asks again until the next sign-in.
import { createStore, type ReadableStore } from '../../core/store';
import { isRefusal } from './chat-errors';

export const UNREAD_INTERVAL_MS = 60_000;

export interface ChatUnreadCounter {
  /** Unknown until the first answer, false after a refusal. */
  readonly available: ReadableStore<boolean | undefined>;
  readonly unread: ReadableStore<number | null>;
  start(load: () => Promise<{ data?: { total?: number } }>): void;
  refresh(): void;
  /** Sign-out: no more asking, nothing known. */
  stop(): void;
}

export function createChatUnreadCounter(): ChatUnreadCounter {
  const available = createStore<boolean | undefined>(undefined);
  const unread = createStore<number | null>(null);
  let load: (() => Promise<{ data?: { total?: number } }>) | null = null;
  let timer: ReturnType<typeof setTimeout> | undefined;
  // Only the newest request's answer counts and schedules the next one, so a
  // refresh while a request runs neither applies an older total nor starts a second loop.
  let latest = 0;

  const ask = () => {
    if (!load || available.get() === false) return;
    clearTimeout(timer);
    timer = undefined;
    const mine = ++latest;
    const next = () => {
      if (mine === latest && load) timer = setTimeout(ask, UNREAD_INTERVAL_MS);
    };
    load().then(
      (r) => {
        if (mine !== latest) return;
        available.set(true);
        unread.set(Math.max(0, Number(r.data?.total) || 0));
        next();
      },
      (e: unknown) => {
        if (mine !== latest) return;
        if (isRefusal(e)) {
          available.set(false);
          unread.set(null);
          return;
        }
        next();
      },
    );
  };

  return {
    available,
    unread,
    start(fn) {
      load = fn;
      ask();
    },
    refresh: ask,
    stop() {
      load = null;
      latest++;
      clearTimeout(timer);
      timer = undefined;
      available.set(undefined);
      unread.set(null);
    },
  };
}

/** The page's one counter, shared by the descriptor and the view. */
export const chatUnread = createChatUnreadCounter();
