// One message of the thread: a centred note for system messages, else a
// bubble with the sender (in groups), the quoted reply, the content by kind,
// the time with ticks for one's own, the reactions and the actions.
import { useState } from 'preact/hooks';
import { chatApi, type ChatMessageRecord, type ConversationRecord } from './api';
import { chatTime, clock } from './conversations';
import { fileSize, isOwn, linkParts, messageKind, senderColour, senderName, showsText, thumbPath, ticks } from './messages';
import { CHAT_TEXTS as T } from './view-texts';

export interface MessageBubbleProps {
  message: ChatMessageRecord;
  conversation: ConversationRecord;
  me: number | string | null;
  /** Groups and channels name the sender above others' messages. */
  group: boolean;
  openExternal(url: string): void;
  onView(url: string): void;
  onReply(): void;
  onReact(emoji: string): void;
  onDelete(): void;
}

export function MessageBubble(p: MessageBubbleProps) {
  const m = p.message;
  const kind = messageKind(m, p.conversation);
  if (kind === 'system') return <div class="chat-system">{m.inhalt}</div>;
  const own = isOwn(m, p.me);
  const sent = chatTime(m.gesendet_am);
  const tick = own ? ticks(m) : null;
  return (
    <article class={`chat-bubble${own ? ' own' : ''}`} data-id={m.id}>
      {p.group && !own ? <div class={`chat-sender chat-sender-${senderColour(m.sender_id)}`}>{senderName(m.sender_firstname, m.sender_lastname) || T.unknown}</div> : null}
      {m.reply_to_id && kind !== 'deleted' ? (
        <div class="chat-quote">
          <strong>{senderName(m.reply_firstname, m.reply_lastname) || T.unknown}</strong> {m.reply_inhalt}
        </div>
      ) : null}
      <Content kind={kind} message={m} openExternal={p.openExternal} onView={p.onView} />
      {showsText(kind) && m.inhalt ? <LinkedText text={m.inhalt} openExternal={p.openExternal} /> : null}
      <div class="chat-meta">
        {sent ? clock(sent) : ''}
        {tick ? (
          <span class={`chat-ticks${tick.read ? ' read' : ''}`} aria-label={tick.read ? 'gelesen' : undefined}>
            {' '}
            {tick.text}
          </span>
        ) : null}
      </div>
      {m.reactions?.length ? (
        <div class="chat-reactions">
          {m.reactions.map((r) => (
            <button key={r.emoji} type="button" onClick={() => p.onReact(r.emoji)}>
              {r.emoji}
              {r.cnt > 1 ? ` ${r.cnt}` : ''}
            </button>
          ))}
        </div>
      ) : null}
      {kind !== 'deleted' ? (
        <div class="chat-actions">
          <button type="button" onClick={p.onReply}>
            {T.reply}
          </button>
          <button type="button" onClick={() => p.onReact('👍')}>
            {T.like}
          </button>
          {own ? (
            <button type="button" onClick={p.onDelete}>
              {T.remove}
            </button>
          ) : null}
        </div>
      ) : null}
    </article>
  );
}

function Content({ kind, message: m, openExternal, onView }: { kind: string; message: ChatMessageRecord; openExternal(url: string): void; onView(url: string): void }) {
  if (kind === 'deleted') return <em class="chat-deleted">{T.deleted}</em>;
  if (!m.datei_path) return null;
  const full = chatApi.chatFileUrl(m.datei_path);
  if (kind === 'picture') return <Picture full={full} thumb={chatApi.chatFileUrl(thumbPath(m.datei_path))} name={m.datei_name ?? ''} onView={onView} />;
  if (kind === 'audio') return <audio controls preload="none" src={full} />;
  return (
    <a
      href={full}
      onClick={(e) => {
        e.preventDefault();
        openExternal(new URL(full, location.href).href);
      }}
    >
      📎 {m.datei_name || T.fileName} ({fileSize(m.datei_size)})
    </a>
  );
}

/** The thumbnail, or the full picture when the service has no thumbnail for it. */
function Picture({ full, thumb, name, onView }: { full: string; thumb: string; name: string; onView(url: string): void }) {
  const [src, setSrc] = useState(thumb);
  return <img src={src} alt={name} loading="lazy" onError={() => src !== full && setSrc(full)} onClick={() => onView(full)} />;
}

function LinkedText({ text, openExternal }: { text: string; openExternal(url: string): void }) {
  return (
    <p class="chat-text">
      {linkParts(text).map((part, i) =>
        part.href ? (
          <a
            key={i}
            href={part.href}
            onClick={(e) => {
              e.preventDefault();
              openExternal(part.href!);
            }}
          >
            {part.text}
          </a>
        ) : (
          part.text
        ),
      )}
    </p>
  );
}
