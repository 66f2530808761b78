// The pieces the table and the day list share: the status icon with its
// explaining title, the actions at a row's end and the unfolded row menu.
import { useEffect, useRef } from 'preact/hooks';
import { Avatar } from '../../../core/components/Avatar';
import type { DialRequest } from '../../../core/frame/module-descriptor';
import type { ContactEntry } from '../../contacts';
import { historyApi } from '../api';
import type { CallbackMark, HistoryState, HistoryStore } from '../history-store';
import { statusTitle, withCount, type InteractionRow } from '../rows';
import { HISTORY_TEXTS as T } from '../texts';
import { callBackTarget } from './row-view';

/** What the list views may do beyond the store. */
export interface ListActions {
  store: HistoryStore;
  contacts: readonly ContactEntry[];
  dial(target: DialRequest): void;
  /** The contact sheet for a row's contact or number. */
  openSheet(target: { id: number | null; phone: string | null; name: string }): void;
  openDetails(contact: ContactEntry): void;
  openDoor(row: InteractionRow, name: string): void;
  /** A call runs (the menu then shows the disabled forward entry). */
  inCall?: boolean;
  /** Plays a recording; failures are ignored. */
  play?(url: string): void;
}

export function playDirectly(url: string): void {
  try {
    void new Audio(url).play().catch(() => undefined);
  } catch {
    /* no audio element: nothing to play */
  }
}

const ICONS: Record<string, string> = { in: '↙', out: '↗', missed: '✕', vm: '✉' };

export function StatusIcon({ row }: { row: InteractionRow }) {
  const kind = row.voicemailAt ? 'vm' : row.direction;
  const title = statusTitle(row);
  return (
    <span class={`hist-status hist-status-${kind}`} title={title} role="img" aria-label={title}>
      {ICONS[kind]}
    </span>
  );
}

/** The avatar and the name (red for a missed call, with the folded count); both open the contact sheet. */
export function personButtons({ row, name, count, contact, size, onOpen }: {
  row: InteractionRow;
  name: string;
  count: number;
  contact: ContactEntry | null;
  size: number;
  onOpen(e: Event): void;
}) {
  return {
    avatar: (
      <button type="button" class="hist-avatar" aria-label={name} onClick={onOpen}>
        <Avatar name={name} colourKey={row.contactId ?? name} photo={contact?.photo} size={size} />
      </button>
    ),
    name: (
      <button type="button" class={`hist-name${row.direction === 'missed' ? ' hist-missed-name' : ''}`} onClick={onOpen}>
        {withCount(name, count)}
      </button>
    ),
  };
}

export function markText(mark: CallbackMark | undefined): string | null {
  return mark === 'marked' ? T.marked : mark === 'done' ? T.done : null;
}

export function callBack(api: ListActions, row: InteractionRow, contact: ContactEntry | null): void {
  const target = callBackTarget(row, contact);
  if (!target) return;
  api.store.calledBack(row.id);
  api.dial(target);
}

export function RowActions({ api, row, contact, name, state, onMenu }: {
  api: ListActions;
  row: InteractionRow;
  contact: ContactEntry | null;
  name: string;
  state: HistoryState;
  onMenu(): void;
}) {
  const mark = state.marks[row.id];
  const play = api.play ?? playDirectly;
  return (
    <span class="hist-actions">
      {row.hasRecording ? (
        <button type="button" class="hist-icon" title={T.play} aria-label={T.play} onClick={() => play(historyApi.recordingUrl(row.interactionId))}>
          ▶
        </button>
      ) : null}
      {row.transcript || state.results[row.id]?.transcript ? (
        <span class="hist-note-mark" title={T.hasNote} role="img" aria-label={T.hasNote}>
          ✎
        </span>
      ) : null}
      {row.doorShots > 0 ? (
        <button type="button" class="hist-icon" title={T.doorShots} aria-label={T.doorShots} onClick={() => api.openDoor(row, name)}>
          📷
        </button>
      ) : null}
      <button type="button" disabled={!callBackTarget(row, contact)} onClick={() => callBack(api, row, contact)}>
        {T.callBack}
      </button>
      <button type="button" onClick={() => api.store.toggleMark(row.id)}>
        {mark ? T.unmark : T.mark}
      </button>
      <button type="button" onClick={() => (contact ? api.openDetails(contact) : onMenu())}>
        {T.details}
      </button>
    </span>
  );
}

/** Closes on a click outside the element or on Escape. */
export function useDismiss(onClose: () => void) {
  const ref = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const onDown = (e: MouseEvent) => {
      if (ref.current && !ref.current.contains(e.target as Node)) onClose();
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') onClose();
    };
    document.addEventListener('mousedown', onDown);
    window.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('mousedown', onDown);
      window.removeEventListener('keydown', onKey);
    };
  }, [onClose]);
  return ref;
}

export function RowMenu({ api, row, contact, state, onClose }: {
  api: ListActions;
  row: InteractionRow;
  contact: ContactEntry | null;
  state: HistoryState;
  onClose(): void;
}) {
  const ref = useDismiss(onClose);
  const result = state.results[row.id] ?? {};
  const summary = result.note ? (result.note.summary ?? '') : row.summary;
  const canNote = row.hasRecording || !!row.transcript || !!result.transcript;
  const noteLabel = result.noting ? T.menu.noteRunning : summary !== null && summary !== undefined ? T.menu.noteAgain : T.menu.note;
  return (
    <div class="hist-menu" ref={ref} role="group">
      <button type="button" disabled={!callBackTarget(row, contact)} onClick={() => callBack(api, row, contact)}>
        {T.menu.call}
      </button>
      {api.inCall ? (
        <button type="button" disabled title={T.menu.forwardTitle}>
          {T.menu.forward}
        </button>
      ) : null}
      <button type="button" disabled={!contact} onClick={() => contact && api.openDetails(contact)}>
        {T.menu.openDetails}
      </button>
      <button
        type="button"
        disabled={!canNote || result.noting}
        title={canNote ? T.menu.noteTitle : T.menu.noteDisabled}
        onClick={() => void api.store.note(row)}
      >
        {noteLabel}
      </button>
      {result.error ? <p class="hist-error">{result.error}</p> : summary !== null && summary !== undefined ? <p class="hist-summary">{summary || T.menu.empty}</p> : null}
    </div>
  );
}
