// The "Mailbox" badge: the number of new messages. The list is read once at
// sign-in, each live "voicemail.new" adds one, and every load of the list by
// the view sets the exact number again, so that a missed or doubled event
// lasts only until the mailbox is next opened.
import { createStore, type ReadableStore } from '../../core/store';
import type { VoicemailMessage } from './api';

/** New messages: those still in the inbox folder. */
export const inboxCount = (items: readonly Pick<VoicemailMessage, 'folder'>[]) => items.filter((m) => m.folder === 'INBOX').length;

export interface InboxBadge {
  readonly count: ReadableStore<number | null>;
  /** Reads the list once; a failure leaves the badge as it is. */
  start(load: () => Promise<{ items?: VoicemailMessage[] }>): void;
  raise(): void;
  /** The exact number from a list just loaded. */
  loaded(items: readonly Pick<VoicemailMessage, 'folder'>[]): void;
  clear(): void;
}

export function createInboxBadge(): InboxBadge {
  const count = createStore<number | null>(null);
  // A start whose answer arrives after a newer load or a sign-out must not overwrite it.
  let generation = 0;
  return {
    count,
    start(load) {
      const mine = ++generation;
      load().then(
        (r) => {
          if (mine === generation) count.set(inboxCount(r.items ?? []));
        },
        () => undefined,
      );
    },
    raise: () => count.update((n) => (n ?? 0) + 1),
    loaded(items) {
      generation++;
      count.set(inboxCount(items));
    },
    clear() {
      generation++;
      count.set(null);
    },
  };
}

/** The page's one badge, shared by the descriptor and the view. */
export const inboxBadge = createInboxBadge();
