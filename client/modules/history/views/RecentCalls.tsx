// "Zuletzt" on the compact layout's phone tab: the latest calls of the page's
// call list as the compact list shows them, so a row unfolds and calls back
// the same way. Neither the full list's filter nor its search applies here.
import type { ModuleContext, ModuleRuntime } from '../../../core/frame/module-descriptor';
import { useStore, type ReadableStore } from '../../../core/store';
import { contactsStore, type ContactsState } from '../../contacts';
import { historyStore } from '../history';
import type { HistoryStore } from '../history-store';
import { latestRows } from '../rows';
import { HISTORY_TEXTS as T } from '../texts';
import { InteractionList } from './InteractionList';
import { useListOverlays } from './list-overlays';
import './history.css';

export const RECENT_CALLS = 6;

export interface RecentCallsProps {
  ctx: ModuleContext;
  runtime: ModuleRuntime;
  store?: HistoryStore;
  contacts?: ReadableStore<ContactsState>;
}

export function RecentCalls({ ctx, store = historyStore, contacts = contactsStore }: RecentCallsProps) {
  const state = useStore(store);
  const { contacts: people } = useStore(contacts);
  const { api, overlays } = useListOverlays({ store, state, people, dial: (t) => ctx.dial(t) });
  const days = latestRows(state.latest, RECENT_CALLS);
  return (
    <section class="hist-recent" aria-labelledby="hist-recent-heading">
      <h2 id="hist-recent-heading">{T.recent}</h2>
      {days.length ? <InteractionList api={api} days={days} state={state} /> : state.loading ? null : <p class="hist-empty">{T.empty}</p>}
      {overlays}
    </section>
  );
}
