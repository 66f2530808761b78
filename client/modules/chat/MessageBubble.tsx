// One message of the thread: a centred note for system messages, else a
// bubble with the sender (in groups), the quoted reply, the content by kind,
// the time with ticks for one's own, the reactions and the actions.
import { useEffect, useState } from 'preact/hooks';
import { chatApi, type ChatMessageRecord, type ConversationRecord } from './api';
import { chatTime, clock } from './conversations';
import { importEvent, importVcard, loadEvent, loadPoll, type ImportDeps } from './imports';
import {
  eventWhen,
  fileSize,
  importResultLine,
  isOwn,
  linkParts,
  messageKind,
  pollBars,
  pollFoot,
  senderColour,
  senderName,
  showsText,
  thumbPath,
  ticks,
  type ChatEventInfo,
  type ChatPoll,
  type VcardImportResult,
} from './messages';
import { CHAT_TEXTS as T } from './view-texts';

/** What the file viewer shows: a picture full size, anything else in a frame. */
export interface ViewedFile {
  url: string;
  name: string;
  picture: boolean;
}

export interface MessageBubbleProps {
  message: ChatMessageRecord;
  conversation: ConversationRecord;
  me: number | string | null;
  /** Groups and channels name the sender above others' messages. */
  group: boolean;
  openExternal(url: string): void;
  onView(file: ViewedFile): void;
  onReply(): void;
  onReact(emoji: string): void;
  onDelete(): void;
  imports: ImportDeps;
  /** Changes on every "chat.poll" page event. */
  pollVersion: number;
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
      {kind === 'vcard' ? <ContactCard message={m} imports={p.imports} /> : null}
      {kind === 'calendar' ? <EventCard message={m} imports={p.imports} openExternal={p.openExternal} /> : null}
      {kind === 'poll' ? <PollCard message={m} imports={p.imports} version={p.pollVersion} /> : null}
      <Content kind={kind} message={m} onView={p.onView} />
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

function Content({ kind, message: m, onView }: { kind: string; message: ChatMessageRecord; onView(file: ViewedFile): void }) {
  if (kind === 'deleted') return <em class="chat-deleted">{T.deleted}</em>;
  if (!m.datei_path || kind === 'vcard' || kind === 'calendar') return null;
  const full = chatApi.chatFileUrl(m.datei_path);
  const name = m.datei_name || T.fileName;
  if (kind === 'picture') return <Picture full={full} thumb={chatApi.chatFileUrl(thumbPath(m.datei_path))} name={m.datei_name ?? ''} onView={() => onView({ url: full, name, picture: true })} />;
  if (kind === 'audio') return <audio controls preload="none" src={full} />;
  return (
    <a
      href={full}
      onClick={(e) => {
        e.preventDefault();
        onView({ url: full, name, picture: false });
      }}
    >
      📎 {name} ({fileSize(m.datei_size)})
    </a>
  );
}

/** The thumbnail, or the full picture when the service has no thumbnail for it. */
function Picture({ full, thumb, name, onView }: { full: string; thumb: string; name: string; onView(): void }) {
  const [src, setSrc] = useState(thumb);
  return <img src={src} alt={name} loading="lazy" onError={() => src !== full && setSrc(full)} onClick={onView} />;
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

function ContactCard({ message, imports }: { message: ChatMessageRecord; imports: ImportDeps }) {
  const [results, setResults] = useState<VcardImportResult[] | null>(null);
  return (
    <div class="chat-card">
      <span>👤 {message.datei_name || T.fileName}</span>{' '}
      <button type="button" title={T.addContactTitle} onClick={() => void importVcard(imports, message.id).then(setResults)}>
        {T.addContact}
      </button>
      {results ? (
        <div role="dialog" aria-label={T.importedTitle} class="chat-dialog">
          <h3>{T.importedTitle}</h3>
          {results.length ? (
            <ul>
              {results.map((r, i) => {
                const line = importResultLine(r);
                return (
                  <li key={i}>
                    <strong>{line.name}</strong> {line.detail} — {line.status}
                  </li>
                );
              })}
            </ul>
          ) : (
            <p>{T.nothingToImport}</p>
          )}
          <button type="button" onClick={() => setResults(null)}>
            {T.ok}
          </button>
        </div>
      ) : null}
    </div>
  );
}

function EventCard({ message, imports, openExternal }: { message: ChatMessageRecord; imports: ImportDeps; openExternal(url: string): void }) {
  const [event, setEvent] = useState<ChatEventInfo | null>(null);
  useEffect(() => {
    let live = true;
    loadEvent(imports, message.id).then(
      (e) => live && setEvent(e),
      () => undefined,
    );
    return () => void (live = false);
  }, [imports, message.id]);
  return (
    <div class="chat-card">
      {event ? (
        <>
          <strong>{event.title}</strong>
          <div>{eventWhen(event)}</div>
          {event.location ? <div>📍 {event.location}</div> : null}
          {event.description ? <div>{event.description}</div> : null}
          {event.url ? (
            <a
              href={event.url}
              onClick={(e) => {
                e.preventDefault();
                openExternal(event.url!);
              }}
            >
              {T.eventLink}
            </a>
          ) : null}
        </>
      ) : (
        <span>📅 {message.datei_name || T.fileName}</span>
      )}{' '}
      <button type="button" title={T.addEventTitle} onClick={() => void importEvent(imports, message.id)}>
        {T.addEvent}
      </button>
    </div>
  );
}

function PollCard({ message, imports, version }: { message: ChatMessageRecord; imports: ImportDeps; version: number }) {
  const [poll, setPoll] = useState<ChatPoll | null>(null);
  useEffect(() => {
    let live = true;
    loadPoll(imports, message.id).then(
      (p) => live && setPoll(p),
      () => undefined,
    );
    return () => void (live = false);
  }, [imports, message.id, version]);
  if (!poll) return <p class="chat-text">{message.inhalt}</p>;
  const bars = pollBars(poll);
  return (
    <div class="chat-card chat-poll">
      <strong>{poll.question}</strong>
      {(poll.options ?? []).map((o, i) => (
        <div key={i} class="chat-poll-option">
          <span>{o.text}</span> <span>{o.count}</span>
          <div class="chat-poll-bar" style={{ width: `${bars[i]}%` }} />
          {o.voters?.length ? <div class="chat-meta">{o.voters.join(', ')}</div> : null}
        </div>
      ))}
      <div class="chat-meta">{pollFoot(poll)}</div>
    </div>
  );
}
