// The "Übersicht" and "Anrufe" centre panes and the compact "Verlauf" tab:
// search, filters and scope over the call list, shown as a table, under day
// heads, or as the compact list. Opening it counts today's missed calls as seen.
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import type { ModuleViewProps } from '../../../core/frame/module-descriptor';
import { readViewMode } from '../../../core/shell-settings';
import { useStore, type ReadableStore } from '../../../core/store';
import { contactsStore, type ContactsState } from '../../contacts';
import { historyStore } from '../history';
import type { HistoryStore } from '../history-store';
import { applyFilter, FILTER_IDS, groupRows } from '../rows';
import { createSearchInput } from '../search';
import { HISTORY_TEXTS as T } from '../texts';
import { DayList } from './DayList';
import { InteractionList } from './InteractionList';
import { InteractionTable } from './InteractionTable';
import { useListOverlays } from './list-overlays';
import './history.css';

export type HistoryLayout = 'table' | 'days' | 'compact';

export interface HistoryViewProps extends ModuleViewProps {
  store?: HistoryStore;
  contacts?: ReadableStore<ContactsState>;
  /** Which list; by the window's view mode when absent. */
  layout?: HistoryLayout;
  inCall?: boolean;
}

function defaultLayout(entry: string): HistoryLayout {
  const mode = readViewMode() ?? 'full';
  if (mode !== 'full') return 'compact';
  return entry === 'dash' ? 'days' : 'table';
}

export function HistoryView({ ctx, entry, store = historyStore, contacts = contactsStore, layout, inCall }: HistoryViewProps) {
  const state = useStore(store);
  const { contacts: people } = useStore(contacts);
  const [text, setText] = useState(state.query);
  const marker = useRef<HTMLDivElement>(null);
  const search = useMemo(() => createSearchInput((q) => void store.setQuery(q)), [store]);

  useEffect(() => search.dispose, [search]);
  useEffect(() => store.markSeen(), [store, entry]);

  // More rows once the end of the list comes within 200 px of sight.
  useEffect(() => {
    const el = marker.current;
    if (!el || typeof IntersectionObserver === 'undefined') return;
    const io = new IntersectionObserver((es) => es.some((e) => e.isIntersecting) && void store.loadMore(), { rootMargin: '200px' });
    io.observe(el);
    return () => io.disconnect();
  }, [store, state.hasMore]);

  const days = useMemo(() => groupRows(applyFilter(state.rows, state.filter)), [state.rows, state.filter]);
  const { api, overlays } = useListOverlays({ store, state, people, dial: (t) => ctx.dial(t), inCall });
  const kind = layout ?? defaultLayout(entry);
  const List = kind === 'table' ? InteractionTable : kind === 'days' ? DayList : InteractionList;
  const narrowed = !!state.query || state.filter !== 'all' || state.scope === 'mine';

  return (
    <section class={`hist-view hist-layout-${kind}`} aria-labelledby="hist-heading">
      <header class="hist-head">
        <h2 id="hist-heading">{entry === 'dash' ? T.headingDash : T.headingHist}</h2>
        <input
          type="search"
          class="hist-search"
          aria-label={T.search}
          placeholder={T.search}
          value={text}
          onInput={(e) => {
            setText(e.currentTarget.value);
            search.input(e.currentTarget.value);
          }}
        />
        <div class="hist-filters" role="group" aria-label={T.filterGroup}>
          {FILTER_IDS.map((f) => (
            <button key={f} type="button" aria-pressed={state.filter === f} onClick={() => store.setFilter(f)}>
              {T.filters[f]}
            </button>
          ))}
        </div>
        <div class="hist-scope" role="group" aria-label={T.scopeGroup}>
          <button type="button" aria-pressed={state.scope === 'all'} title={T.scopeAllTitle} onClick={() => void store.setScope('all')}>
            {T.scopeAll}
          </button>
          <button type="button" aria-pressed={state.scope === 'mine'} title={T.scopeMineTitle} onClick={() => void store.setScope('mine')}>
            {T.scopeMine}
          </button>
        </div>
      </header>
      {days.length ? <List api={api} days={days} state={state} /> : state.loading ? null : <p class="hist-empty">{narrowed ? T.emptySearch : T.empty}</p>}
      <div ref={marker} class="hist-more" aria-hidden="true" />
      {overlays}
    </section>
  );
}
