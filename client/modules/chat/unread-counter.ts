// The "Chat" badge and whether the company has the chat at all. The total is
// asked at sign-in and again a minute after each answer; a live
// "chat.message" or a read mark asks at once. The service refuses with 400 or
// 403 when the chat is not there for the company or account: then the entry
// goes away and nobody asks again until the next sign-in.
import { createPolledCounter } from '../../core/polled-counter';
import type { ReadableStore } from '../../core/store';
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
  const counter = createPolledCounter<{ data?: { total?: number } }>({
    intervalMs: UNREAD_INTERVAL_MS,
    count: (r) => Number(r.data?.total),
    refused: isRefusal,
  });
  return {
    available: counter.available,
    unread: counter.count,
    start: counter.start,
    refresh: () => void counter.refresh(),
    stop: counter.stop,
  };
}

/** The page's one counter, shared by the descriptor and the view. */
export const chatUnread = createChatUnreadCounter();
