// The "Chat" pane: the conversation list on the left, the open conversation
// on the right; below 620 px one of the two with "Zurück". The view models do
// the work; this file wires them to the service, the page's live chat events,
// the unread badge and the desktop bridge.
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import type { ModuleViewProps } from '../../core/frame/module-descriptor';
import { useStore } from '../../core/store';
import { calendarApi } from '../calendar';
import { chatApi, type ConversationRecord } from './api';
import { conversationAvatar, conversationPreview, conversationTitle, headSubLine, isOnline, isWhatsApp, listTime } from './conversations';
import { createChatListStore, visibleConversations, type ChatListDeps, type ChatListStore } from './list-store';
import type { ImportDeps } from './imports';
import { MessageBubble, type ViewedFile } from './MessageBubble';
import { NewChatPanel } from './NewChatPanel';
import { withDaySeparators } from './messages';
import { createThreadStore, type ChatPageEvent, type ThreadDeps, type ThreadStore } from './thread-store';
import { chatUnread } from './unread-counter';
import { ACCEPTED_FILES, CHAT_TEXTS as T, FILTERS } from './view-texts';
import './chat.css';

export interface ChatViewProps extends Partial<ModuleViewProps> {
  /** Replace the service, the page and the dialogs (tests). */
  deps?: Partial<ChatListDeps & ThreadDeps>;
  /** Where the live chat events arrive; the frame's page events otherwise. */
  pageEvents?: EventTarget;
  now?: () => Date;
}

const NEAR_END_PX = 80;

const MUTE_CHOICES: [string, string][] = [
  ['1h', T.mute1h],
  ['8h', T.mute8h],
  ['1w', T.mute1w],
  ['immer', T.muteForever],
];
const MUTE_OFF: [string, string][] = [['', T.unmute]];
const NEAR_TOP_PX = 60;

const pageHidden = () => typeof document !== 'undefined' && document.visibilityState === 'hidden';

export function ChatView({ ctx, deps, pageEvents, now = () => new Date() }: ChatViewProps) {
  const openExternal = (url: string) => {
    if (ctx?.bridge) void ctx.bridge.openExternal(url);
    else window.open(url, '_blank', 'noopener');
  };
  const { list, thread, imports } = useMemo(() => {
    const base = {
      chatRpc: chatApi.chatRpc,
      chatUpload: chatApi.chatUpload,
      isHidden: pageHidden,
      alert: (t: string) => window.alert(t),
      confirm: (t: string) => window.confirm(t),
      ...deps,
    };
    const list: ChatListStore = createChatListStore(base);
    const thread: ThreadStore = createThreadStore({
      onRead(id) {
        list.patchConversation(id, { unread_count: 0 });
        chatUnread.refresh();
      },
      onUnreadCounts(counts) {
        for (const c of list.state.get().conversations) {
          const n = counts[String(c.id)];
          if (n !== undefined && n !== c.unread_count) list.patchConversation(c.id, { unread_count: n });
        }
      },
      onListChanged: () => void list.reload(),
      ...base,
    });
    const imports = { chatRpc: base.chatRpc, createCalendarEvent: calendarApi.createCalendarEvent, alert: base.alert, ...deps };
    return { list, thread, imports };
  }, []); // the stores live as long as the view

  useEffect(() => {
    void list.start();
    const target = pageEvents ?? ctx?.pageEvents;
    const onEvent = (e: Event) => thread.pageEvent(((e as CustomEvent).detail ?? {}) as ChatPageEvent);
    target?.addEventListener('orvo:chat', onEvent);
    return () => {
      target?.removeEventListener('orvo:chat', onEvent);
      thread.close();
      list.stop();
    };
  }, [list, thread, pageEvents, ctx]);

  const s = useStore(list.state);
  const t = useStore(thread.state);
  const [newChat, setNewChat] = useState(false);
  const rpc = deps?.chatRpc ?? chatApi.chatRpc;
  const alertUser = deps?.alert ?? ((text: string) => window.alert(text));

  const openCreated = async (id: number) => {
    setNewChat(false);
    if (s.filter !== 'alle') await list.setFilter('alle');
    else await list.reload();
    const found = list.state.get().conversations.find((c) => c.id === id);
    void thread.open(found ?? { id, typ: 'direkt' });
  };
  const open = t.conversation ? (s.conversations.find((c) => c.id === t.conversation!.id) ?? t.conversation) : null;

  if (s.phase === 'off') {
    return (
      <section class="chat-view chat-off">
        <div class="chat-empty">
          <h2>{T.offTitle}</h2>
          <p>{s.reason}</p>
        </div>
      </section>
    );
  }

  return (
    <section class={`chat-view${open ? ' thread-open' : ''}`}>
      {newChat ? (
        <NewChatPanel chatRpc={rpc} alert={alertUser} onCreated={(id) => void openCreated(id)} onBack={() => setNewChat(false)} now={now()} />
      ) : (
        <ConversationList list={list} state={s} openId={open?.id ?? null} onOpen={(c) => void thread.open(c)} onNew={() => setNewChat(true)} now={now()} />
      )}
      {open ? (
        <Thread thread={thread} conversation={open} me={s.me} now={now()} openExternal={openExternal} imports={imports} onMute={(dauer) => void thread.mute(dauer)} />
      ) : (
        <div class="chat-thread">
          <div class="chat-empty">
            <h2>{T.emptyTitle}</h2>
            <p>{T.emptyText}</p>
          </div>
        </div>
      )}
    </section>
  );
}

interface ListProps {
  list: ChatListStore;
  state: ReturnType<ChatListStore['state']['get']>;
  openId: number | null;
  onOpen(c: ConversationRecord): void;
  onNew(): void;
  now: Date;
}

function ConversationList({ list, state, openId, onOpen, onNew, now }: ListProps) {
  const rows = visibleConversations(state);
  let note: string | null = null;
  if (state.phase === 'load') note = T.loading;
  else if (state.phase === 'err') note = state.reason;
  else if (!rows.length) note = state.filter === 'alle' && !state.search.trim() ? T.noChats : T.noChatsInFilter;
  return (
    <aside class="chat-list">
      <input type="search" placeholder={T.search} aria-label={T.search} value={state.search} onInput={(e) => list.setSearch(e.currentTarget.value)} />
      <div class="chat-pills" role="group">
        {FILTERS.map((f) => (
          <button key={f.id} type="button" aria-pressed={state.filter === f.id} onClick={() => void list.setFilter(f.id)}>
            {f.label}
          </button>
        ))}
        <button type="button" onClick={onNew}>
          {T.newChat}
        </button>
      </div>
      {note ? <p class="chat-empty">{note}</p> : null}
      <ul class="chat-rows" aria-label="Chats">
        {rows.map((c) => (
          <li key={c.id}>
            <ConversationRow c={c} current={c.id === openId} onOpen={onOpen} now={now} />
          </li>
        ))}
      </ul>
    </aside>
  );
}

function ConversationRow({ c, current, onOpen, now }: { c: ConversationRecord; current: boolean; onOpen(c: ConversationRecord): void; now: Date }) {
  const preview = conversationPreview(c);
  return (
    <button type="button" class="chat-row" aria-current={current} onClick={() => onOpen(c)}>
      <span class="chat-avatar" aria-hidden="true">
        {conversationAvatar(c)}
        {c.typ === 'direkt' && isOnline(c.partner, now) ? <span class="chat-online" /> : null}
      </span>
      <span class="chat-row-main">
        <span class="chat-row-top">
          <span class="chat-row-title">{conversationTitle(c)}</span>
          {isWhatsApp(c) ? <span class="chat-tag">{T.whatsapp}</span> : null}
          <span class="chat-time">{listTime(c.letzte_nachricht_am, now)}</span>
        </span>
        <span class="chat-row-bottom">
          <span class="chat-preview">
            {preview.draft !== undefined ? (
              <>
                <em>{T.draft}</em>
                {preview.draft}
              </>
            ) : (
              preview.text
            )}
          </span>
          {c.stumm_bis ? <span aria-label="stumm">{T.muted}</span> : null}
          {c.unread_count ? <span class="chat-unread">{c.unread_count}</span> : null}
        </span>
      </span>
    </button>
  );
}

interface ThreadProps {
  thread: ThreadStore;
  conversation: ConversationRecord;
  me: number | string | null;
  now: Date;
  openExternal(url: string): void;
  imports: ImportDeps;
  onMute(dauer: string): void;
}

function Thread({ thread, conversation, me, now, openExternal, imports, onMute }: ThreadProps) {
  const t = useStore(thread.state);
  const pollVersion = useStore(thread.pollVersion);
  const [muteMenu, setMuteMenu] = useState(false);
  const scroller = useRef<HTMLDivElement>(null);
  const nearEnd = useRef(true);
  const heightBeforeOlder = useRef<{ height: number; top: number } | null>(null);
  const fileInput = useRef<HTMLInputElement>(null);
  const [viewer, setViewer] = useState<ViewedFile | null>(null);

  useEffect(
    () =>
      thread.scroll.subscribe((req) => {
        // After the render that showed the change.
        requestAnimationFrame(() => {
          const el = scroller.current;
          if (!el) return;
          if (req.mode === 'end' || (req.mode === 'if-near' && nearEnd.current)) el.scrollTop = el.scrollHeight;
          else if (req.mode === 'keep' && heightBeforeOlder.current) {
            el.scrollTop = el.scrollHeight - heightBeforeOlder.current.height + heightBeforeOlder.current.top;
            heightBeforeOlder.current = null;
          }
        });
      }),
    [thread],
  );

  const loadOlder = () => {
    const el = scroller.current;
    if (el) heightBeforeOlder.current = { height: el.scrollHeight, top: el.scrollTop };
    void thread.loadOlder();
  };

  const onScroll = () => {
    const el = scroller.current!;
    nearEnd.current = el.scrollHeight - el.scrollTop - el.clientHeight <= NEAR_END_PX;
    if (el.scrollTop <= NEAR_TOP_PX && t.hasMore && !t.loadingOlder) loadOlder();
  };

  const channelLocked = conversation.typ === 'broadcast' && conversation.meine_rolle !== 'admin';
  const group = conversation.typ !== 'direkt';

  return (
    <div class="chat-thread">
      <header class="chat-head">
        <button type="button" class="chat-back" onClick={() => thread.close()}>
          {T.back}
        </button>
        <span class="chat-avatar" aria-hidden="true">
          {conversationAvatar(conversation)}
        </span>
        <span class="chat-row-main">
          <h2 class="chat-row-title">
            {conversationTitle(conversation)} {isWhatsApp(conversation) ? <span class="chat-tag">{T.whatsapp}</span> : null}
          </h2>
          <span class="chat-sub">{headSubLine(conversation, t.members, now)}</span>
        </span>
        <button type="button" title={conversation.stumm_bis ? T.mutedTitle : T.muteTitle} aria-expanded={muteMenu} onClick={() => setMuteMenu(!muteMenu)}>
          {conversation.stumm_bis ? '🔕' : '🔔'}
        </button>
        {muteMenu ? (
          <div role="menu" class="chat-menu">
            {(conversation.stumm_bis ? MUTE_OFF : MUTE_CHOICES).map(([dauer, label]) => (
              <button
                key={dauer}
                type="button"
                role="menuitem"
                onClick={() => {
                  setMuteMenu(false);
                  onMute(dauer);
                }}
              >
                {label}
              </button>
            ))}
            <p class="chat-meta">{T.muteNote}</p>
          </div>
        ) : null}
      </header>
      <div class="chat-messages" ref={scroller} onScroll={onScroll} role="log" aria-label={conversationTitle(conversation)}>
        {t.hasMore ? (
          <button type="button" onClick={loadOlder} disabled={t.loadingOlder}>
            {T.olderMessages}
          </button>
        ) : null}
        {t.loading ? <p class="chat-empty">{T.loading}</p> : null}
        {withDaySeparators(t.messages, now).map((item) =>
          'day' in item ? (
            <div key={item.key} class="chat-day" role="separator">
              {item.day}
            </div>
          ) : (
            <MessageBubble
              key={item.key}
              message={item.message}
              conversation={conversation}
              me={me}
              group={group}
              openExternal={openExternal}
              onView={setViewer}
              onReply={() => thread.setReply(item.message)}
              onReact={(emoji) => void thread.react(item.message, emoji)}
              onDelete={() => void thread.remove(item.message)}
              imports={imports}
              pollVersion={pollVersion}
            />
          ),
        )}
      </div>
      {t.reply ? (
        <div class="chat-replybar">
          <span class="chat-quote">
            <strong>{[t.reply.sender_firstname, t.reply.sender_lastname].filter(Boolean).join(' ') || T.unknown}</strong>{' '}
            {t.reply.inhalt || t.reply.datei_name || T.attachment}
          </span>
          <button type="button" onClick={() => thread.setReply(null)}>
            {T.discard}
          </button>
        </div>
      ) : null}
      {channelLocked ? (
        <p class="chat-empty">{T.broadcastOnly}</p>
      ) : (
        <div class="chat-composer">
          <button type="button" title={T.attach} aria-label={T.attach} onClick={() => fileInput.current?.click()}>
            📎
          </button>
          <input
            ref={fileInput}
            type="file"
            hidden
            accept={ACCEPTED_FILES}
            onChange={(e) => {
              const file = e.currentTarget.files?.[0];
              e.currentTarget.value = '';
              if (file) void thread.upload(file);
            }}
          />
          <textarea
            rows={2}
            aria-label="Nachricht"
            value={t.text}
            onInput={(e) => thread.setText(e.currentTarget.value)}
            onKeyDown={(e) => {
              if (e.key === 'Enter' && !e.shiftKey) {
                e.preventDefault();
                void thread.send();
              }
            }}
          />
        </div>
      )}
      {viewer?.picture ? (
        <div class="chat-viewer" onClick={() => setViewer(null)}>
          <img src={viewer.url} alt={viewer.name} />
        </div>
      ) : viewer ? (
        <div class="chat-viewer chat-file-viewer" role="dialog" aria-label={viewer.name}>
          <div class="chat-file-frame">
            <header class="chat-head">
              <strong class="chat-row-title">{viewer.name}</strong>
              <button type="button" onClick={() => openExternal(new URL(viewer.url, location.href).href)}>
                {T.openExternally}
              </button>
              <button type="button" onClick={() => setViewer(null)}>
                {T.close}
              </button>
            </header>
            <iframe src={viewer.url} title={viewer.name} />
          </div>
        </div>
      ) : null}
    </div>
  );
}
