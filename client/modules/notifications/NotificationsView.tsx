// The "Meldungen" pane: the hub's notices, newest first, each opening the
// view it points to. Opening the pane marks what it shows as read.
import { useEffect, useState } from 'preact/hooks';
import type { ModuleViewProps } from '../../core/frame/module-descriptor';
import { useStore } from '../../core/store';
import { notificationsApi } from './api';
import { unreadCounter } from './counter';
import { createNoticesStore, type NoticeRow, type NoticesDeps, type NoticesStore } from './notices-store';
import { NAV_LABEL } from './texts';
import { EMPTY, LOAD_FAILED_TEXT, LOAD_FAILED_TITLE, LOADING } from './view-texts';
import './notifications.css';

export interface NotificationsViewProps extends Partial<ModuleViewProps> {
  /** Replace the service, the badge and the page (tests). */
  deps?: Partial<NoticesDeps>;
  /** The clock the time texts are measured against (tests). */
  now?: () => number;
}

export function NotificationsView({ ctx, deps, now = Date.now }: NotificationsViewProps) {
  const [store] = useState<NoticesStore>(() =>
    createNoticesStore({
      notifications: notificationsApi.notifications,
      notificationsRead: notificationsApi.notificationsRead,
      refreshUnread: () => void unreadCounter.refresh(),
      // Without the frame's word an entry may be missing: a click would land on the home view instead.
      canOpen: (id) => ctx?.canOpen?.(id) ?? false,
      origin: location.origin,
      ...deps,
    }),
  );
  useEffect(() => store.start(), [store]);
  const s = useStore(store.state);
  const open = (row: NoticeRow) => {
    if (row.target) ctx?.navigate(row.target);
  };
  return (
    <section class="meld-view" aria-labelledby="meld-head">
      <h2 id="meld-head">{NAV_LABEL}</h2>
      {s.loading ? (
        <p class="meld-note">{LOADING}</p>
      ) : s.failed ? (
        <div class="meld-failed" role="alert">
          <strong>{LOAD_FAILED_TITLE}</strong>
          <p>{LOAD_FAILED_TEXT}</p>
        </div>
      ) : s.items.length === 0 ? (
        <p class="meld-note">{EMPTY}</p>
      ) : (
        <ul class="meld-list" aria-labelledby="meld-head">
          {store.rows(s, now()).map((row) => (
            <Row key={row.id} row={row} onOpen={open} />
          ))}
        </ul>
      )}
    </section>
  );
}

function Row({ row, onOpen }: { row: NoticeRow; onOpen: (row: NoticeRow) => void }) {
  const open = row.target
    ? {
        role: 'button' as const,
        tabIndex: 0,
        onClick: () => onOpen(row),
        onKeyDown: (e: KeyboardEvent) => {
          if (e.key === 'Enter' || e.key === ' ') {
            e.preventDefault();
            onOpen(row);
          }
        },
      }
    : {};
  return (
    <li class={`meld-row${row.unread ? ' meld-unread' : ''}`}>
      <div class={`meld-card${row.target ? ' meld-open' : ''}`} {...open}>
        <span class={`meld-dot meld-dot-${row.tone}`} title={row.levelText} role="img" aria-label={row.levelText} />
        <span class="meld-main">
          <strong class="meld-title">{row.title}</strong>
          {row.body ? <span class="meld-body">{row.body}</span> : null}
        </span>
        <span class="meld-time">{row.time}</span>
      </div>
    </li>
  );
}
