// The open conversation's view model: its messages, polled 8 s after each
// poll (30 s while the page is hidden) and joined by id so that nothing shows
// twice; older pages; the composer with the saved draft; read marks; and
// sending, files, reactions and deletions. Only one conversation is open; its
// typed text is kept as a draft when another opens or the view closes.
import { createStore, type ReadableStore } from '../../core/store';
import type { ChatMessageRecord, ChatRpcAnswer, ChatUploadAnswer, ConversationRecord } from './api';
import { errorText } from './chat-errors';
import { CHAT_TEXTS as T } from './view-texts';

export const PAGE_SIZE = 50;
export const POLL_MS = 8_000;
export const POLL_HIDDEN_MS = 30_000;

export interface ThreadState {
  conversation: ConversationRecord | null;
  messages: ChatMessageRecord[];
  members: number;
  /** The page before the oldest shown message may hold more. */
  hasMore: boolean;
  loading: boolean;
  loadingOlder: boolean;
  /** The composer's text, and the draft the service has for it. */
  text: string;
  savedDraft: string;
  reply: ChatMessageRecord | null;
  sending: boolean;
}

/**
 * How the view should scroll after a change: to the end, to the end only when
 * the reader was already near it, or keep the reader's place above older messages.
 */
export interface ScrollRequest {
  seq: number;
  mode: 'end' | 'if-near' | 'keep';
}

export interface ThreadDeps {
  chatRpc<T>(action: string, params?: Record<string, unknown>): Promise<ChatRpcAnswer<T>>;
  chatUpload(file: File | Blob, conversationId: number): Promise<ChatUploadAnswer>;
  isHidden(): boolean;
  /** The open conversation was read up to its newest message. */
  onRead(conversationId: number): void;
  /** The poll's unread counts per conversation (the open one already read). */
  onUnreadCounts(counts: Record<string, number>): void;
  /** Something was sent or a draft saved: the list should show it. */
  onListChanged(): void;
  alert(text: string): void;
  confirm(text: string): boolean;
}

export interface ChatPageEvent {
  type?: string;
  conversation_id?: number | string;
  geloescht?: boolean;
}

export interface ThreadStore {
  readonly state: ReadableStore<ThreadState>;
  readonly scroll: ReadableStore<ScrollRequest>;
  /** Bumped on every "chat.poll" page event: the polls shown reload. */
  readonly pollVersion: ReadableStore<number>;
  open(conversation: ConversationRecord): Promise<void>;
  close(): void;
  setText(text: string): void;
  setReply(message: ChatMessageRecord | null): void;
  poll(): Promise<void>;
  loadOlder(): Promise<void>;
  send(): Promise<void>;
  upload(file: File | Blob): Promise<void>;
  react(message: ChatMessageRecord, emoji: string): Promise<void>;
  remove(message: ChatMessageRecord): Promise<void>;
  /** "1h", "8h", "1w", "immer", or "" to lift it; failures are silent, the list shows the outcome. */
  mute(dauer: string): Promise<void>;
  /** A live chat event re-dispatched on the page; returns whether it concerned the open conversation. */
  pageEvent(event: ChatPageEvent): boolean;
}

const EMPTY: ThreadState = {
  conversation: null,
  messages: [],
  members: 0,
  hasMore: false,
  loading: false,
  loadingOlder: false,
  text: '',
  savedDraft: '',
  reply: null,
  sending: false,
};

interface Page {
  messages?: ChatMessageRecord[];
  members?: unknown[];
  draft?: string | null;
}

/** Messages not yet shown, by id, in id order after the shown ones. */
export function joinNew(shown: readonly ChatMessageRecord[], incoming: readonly ChatMessageRecord[]): ChatMessageRecord[] {
  const known = new Set(shown.map((m) => m.id));
  const fresh: ChatMessageRecord[] = [];
  for (const m of incoming) {
    if (known.has(m.id)) continue;
    known.add(m.id);
    fresh.push(m);
  }
  return fresh.sort((a, b) => a.id - b.id);
}

export function createThreadStore(deps: ThreadDeps): ThreadStore {
  const state = createStore<ThreadState>(EMPTY);
  const scroll = createStore<ScrollRequest>({ seq: 0, mode: 'end' });
  const pollVersion = createStore(0);
  const patch = (p: Partial<ThreadState>) => state.update((s) => ({ ...s, ...p }));
  const scrollTo = (mode: ScrollRequest['mode']) => scroll.set({ seq: scroll.get().seq + 1, mode });
  let timer: ReturnType<typeof setTimeout> | undefined;
  // Bumped whenever another conversation opens or the view closes: answers
  // for the previous one are dropped.
  let generation = 0;

  const openId = () => state.get().conversation?.id ?? null;
  const newestId = () => state.get().messages.at(-1)?.id ?? 0;
  const rpc = <R>(action: string, params: Record<string, unknown>) => deps.chatRpc<R>(action, params);
  const quietly = (p: Promise<unknown>) => p.catch(() => undefined);

  function schedulePoll() {
    clearTimeout(timer);
    if (openId() === null) return;
    timer = setTimeout(() => void poll(), deps.isHidden() ? POLL_HIDDEN_MS : POLL_MS);
  }

  async function markRead(conversationId: number, lastId: number) {
    await quietly(rpc('mark_read', { conversation_id: conversationId, last_message_id: lastId }));
    deps.onRead(conversationId);
  }

  function saveDraft() {
    const s = state.get();
    if (!s.conversation || s.text === s.savedDraft) return;
    const id = s.conversation.id;
    void quietly(rpc('draft_save', { conversation_id: id, inhalt: s.text }).then(() => deps.onListChanged()));
  }

  async function poll(): Promise<void> {
    const id = openId();
    if (id === null) return;
    clearTimeout(timer);
    const mine = generation;
    try {
      const answer = await rpc<{ new_messages?: ChatMessageRecord[]; unread_counts?: Record<string, number> }>('poll', {
        conversation_id: id,
        last_message_id: newestId(),
      });
      if (mine !== generation) return;
      const fresh = joinNew(state.get().messages, answer.data?.new_messages ?? []);
      if (fresh.length) {
        patch({ messages: [...state.get().messages, ...fresh] });
        scrollTo('if-near');
        if (!deps.isHidden()) void markRead(id, newestId());
      }
      const counts = answer.data?.unread_counts;
      if (counts) deps.onUnreadCounts({ ...counts, [String(id)]: 0 });
    } catch {
      // The next poll tries again.
    }
    if (mine === generation) schedulePoll();
  }

  /** The newest page again, to take over what changed in shown messages (reactions, read marks, deletions). */
  async function refreshShown(): Promise<void> {
    const id = openId();
    if (id === null) return;
    const mine = generation;
    const page = await rpc<Page>('load_messages', { conversation_id: id });
    if (mine !== generation) return;
    const byId = new Map((page.data?.messages ?? []).map((m) => [m.id, m]));
    patch({ messages: state.get().messages.map((m) => byId.get(m.id) ?? m) });
  }

  async function open(conversation: ConversationRecord): Promise<void> {
    saveDraft();
    clearTimeout(timer);
    const mine = ++generation;
    state.set({ ...EMPTY, conversation, loading: true });
    try {
      const page = (await rpc<Page>('load_messages', { conversation_id: conversation.id })).data ?? {};
      if (mine !== generation) return;
      const messages = page.messages ?? [];
      const draft = page.draft ?? '';
      patch({
        messages,
        members: page.members?.length ?? 0,
        hasMore: messages.length === PAGE_SIZE,
        loading: false,
        text: draft,
        savedDraft: draft,
      });
      if (messages.length) {
        void markRead(conversation.id, messages.at(-1)!.id);
        scrollTo('end');
      }
    } catch {
      if (mine === generation) patch({ loading: false });
    }
    if (mine === generation) schedulePoll();
  }

  async function loadOlder(): Promise<void> {
    const s = state.get();
    if (!s.conversation || !s.hasMore || s.loadingOlder || !s.messages.length) return;
    const mine = generation;
    patch({ loadingOlder: true });
    try {
      const page = await rpc<Page>('load_messages', { conversation_id: s.conversation.id, before_id: s.messages[0]!.id });
      if (mine !== generation) return;
      const older = page.data?.messages ?? [];
      const known = new Set(state.get().messages.map((m) => m.id));
      patch({ messages: [...older.filter((m) => !known.has(m.id)), ...state.get().messages], hasMore: older.length === PAGE_SIZE });
      scrollTo('keep');
    } catch {
      // The reader can scroll up again.
    } finally {
      if (mine === generation) patch({ loadingOlder: false });
    }
  }

  /** After something of one's own was posted: fetch it, show the end, refresh the list. */
  async function afterPosting() {
    await poll();
    scrollTo('end');
    deps.onListChanged();
  }

  async function send(): Promise<void> {
    const s = state.get();
    const text = s.text.trim();
    if (!s.conversation || !text || s.sending) return;
    patch({ sending: true });
    try {
      const params: Record<string, unknown> = { conversation_id: s.conversation.id, inhalt: text, typ: 'text' };
      if (s.reply) params['reply_to_id'] = s.reply.id;
      await rpc('send', params);
      // The service uses the draft up with the message.
      patch({ text: '', savedDraft: '', reply: null });
      await afterPosting();
    } catch (e) {
      deps.alert(T.sendFailed(errorText(e)));
    } finally {
      patch({ sending: false });
    }
  }

  async function upload(file: File | Blob): Promise<void> {
    const id = openId();
    if (id === null) return;
    try {
      const answer = await deps.chatUpload(file, id);
      if (!answer.success) throw new Error(answer.message || T.uploadFailed);
      await rpc('upload_complete', {
        conversation_id: id,
        datei_path: answer.datei_path,
        datei_name: answer.datei_name,
        datei_mime: answer.datei_mime,
        datei_size: answer.datei_size,
      });
      await afterPosting();
    } catch (e) {
      deps.alert(T.fileSendFailed(errorText(e)));
    }
  }

  async function react(message: ChatMessageRecord, emoji: string): Promise<void> {
    try {
      await rpc('react', { message_id: message.id, emoji });
      const id = openId();
      if (id === null) return;
      const mine = generation;
      const page = await rpc<Page>('load_messages', { conversation_id: id });
      if (mine !== generation) return;
      const fresh = page.data?.messages?.find((m) => m.id === message.id);
      if (fresh) patch({ messages: state.get().messages.map((m) => (m.id === message.id ? { ...m, reactions: fresh.reactions ?? [] } : m)) });
    } catch {
      // A reaction that did not take shows as not taken.
    }
  }

  async function remove(message: ChatMessageRecord): Promise<void> {
    if (!deps.confirm(T.confirmDelete)) return;
    try {
      await rpc('delete_message', { message_id: message.id });
      const gone = { geloescht_am: new Date().toISOString(), inhalt: null, datei_path: null, datei_name: null, datei_mime: null, datei_size: null };
      patch({ messages: state.get().messages.map((m) => (m.id === message.id ? { ...m, ...gone } : m)) });
    } catch (e) {
      deps.alert(T.deleteFailed(errorText(e)));
    }
  }

  function pageEvent(event: ChatPageEvent): boolean {
    if (event.type === 'chat.poll') {
      pollVersion.update((n) => n + 1);
      return false;
    }
    const id = openId();
    const mine = id !== null && String(event.conversation_id) === String(id);
    if (event.type === 'chat.message') {
      if (!mine) {
        deps.onListChanged();
        return false;
      }
      if (event.geloescht) void quietly(refreshShown());
      else void poll();
      return true;
    }
    if ((event.type === 'chat.read' || event.type === 'chat.reaction') && mine) {
      void quietly(refreshShown());
      return true;
    }
    return false;
  }

  return {
    state,
    scroll,
    pollVersion,
    open,
    close() {
      saveDraft();
      generation++;
      clearTimeout(timer);
      state.set(EMPTY);
    },
    async mute(dauer) {
      const id = openId();
      if (id === null) return;
      await quietly(rpc('mute', { conversation_id: id, dauer }));
      deps.onListChanged();
    },
    setText: (text) => patch({ text }),
    setReply: (reply) => patch({ reply }),
    poll,
    loadOlder,
    send,
    upload,
    react,
    remove,
    pageEvent,
  };
}
