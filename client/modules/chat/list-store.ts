// The conversation list's view model: who the user is in the chat, the list
// for the chosen filter, reloaded 8 s after each load (30 s while the page is
// hidden), the local search, and whether the chat is there at all. A refusal
// on the first load switches the view off; later failures keep the list.
import { createStore, type ReadableStore } from '../../core/store';
import type { ChatRpcAnswer, ConversationRecord } from './api';
import { isRefusal, offReason } from './chat-errors';
import { matchesSearch } from './conversations';
import { CHAT_TEXTS as T, type ChatFilter } from './view-texts';

export const LIST_RELOAD_MS = 8_000;
export const LIST_RELOAD_HIDDEN_MS = 30_000;

export type ChatPhase = 'load' | 'ok' | 'err' | 'off';

export interface ChatListState {
  phase: ChatPhase;
  /** Why the view is off, or what went wrong when nothing was loaded. */
  reason: string | null;
  /** The own sender id in the chat. */
  me: number | string | null;
  conversations: ConversationRecord[];
  filter: ChatFilter;
  search: string;
}

export interface ChatListDeps {
  chatRpc<T>(action: string, params?: Record<string, unknown>): Promise<ChatRpcAnswer<T>>;
  isHidden(): boolean;
}

export interface ChatListStore {
  readonly state: ReadableStore<ChatListState>;
  start(): Promise<void>;
  reload(): Promise<void>;
  setFilter(filter: ChatFilter): Promise<void>;
  setSearch(search: string): void;
  /** Local changes until the next reload: read marks, drafts, unread counts from a poll. */
  patchConversation(id: number, patch: Partial<ConversationRecord>): void;
  stop(): void;
}

export function createChatListStore(deps: ChatListDeps): ChatListStore {
  const state = createStore<ChatListState>({ phase: 'load', reason: null, me: null, conversations: [], filter: 'alle', search: '' });
  const patch = (p: Partial<ChatListState>) => state.update((s) => ({ ...s, ...p }));
  let timer: ReturnType<typeof setTimeout> | undefined;
  let stopped = false;
  let loadedOnce = false;
  // A filter change while a load runs: only the newest load may write the list.
  let latest = 0;

  const schedule = () => {
    clearTimeout(timer);
    if (stopped || state.get().phase === 'off') return;
    timer = setTimeout(() => void load(), deps.isHidden() ? LIST_RELOAD_HIDDEN_MS : LIST_RELOAD_MS);
  };

  async function load(): Promise<void> {
    clearTimeout(timer);
    const mine = ++latest;
    try {
      if (state.get().me === null) {
        const who = await deps.chatRpc<{ identity_id?: number | string }>('whoami');
        if (mine !== latest || stopped) return;
        patch({ me: who.data?.identity_id ?? null });
      }
      const answer = await deps.chatRpc<ConversationRecord[]>('load_conversations', { filter: state.get().filter });
      if (mine !== latest || stopped) return;
      loadedOnce = true;
      patch({ phase: 'ok', reason: null, conversations: Array.isArray(answer.data) ? answer.data : [] });
    } catch (e) {
      if (mine !== latest || stopped) return;
      if (!loadedOnce && isRefusal(e)) patch({ phase: 'off', reason: offReason(e) });
      else if (!loadedOnce) patch({ phase: 'err', reason: T.unreachable });
    }
    if (mine === latest) schedule();
  }

  return {
    state,
    start: load,
    reload: load,
    async setFilter(filter) {
      if (filter === state.get().filter) return;
      patch({ filter });
      await load();
    },
    setSearch: (search) => patch({ search }),
    patchConversation(id, p) {
      state.update((s) => ({ ...s, conversations: s.conversations.map((c) => (c.id === id ? { ...c, ...p } : c)) }));
    },
    stop() {
      stopped = true;
      clearTimeout(timer);
    },
  };
}

/** The rows the search leaves. */
export const visibleConversations = (s: ChatListState) => (s.search.trim() ? s.conversations.filter((c) => matchesSearch(c, s.search)) : s.conversations);
