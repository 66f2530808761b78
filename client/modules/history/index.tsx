// What other parts of the client may use of this module, and its descriptor:
// the call list fills "Übersicht" and "Anrufe" ("Verlauf" in the tab layouts)
// and "Zuletzt" on the compact phone tab, and counts today's unseen missed
// calls on the "Anrufe" badge.
import type { ModuleDescriptor } from '../../core/frame/module-descriptor';
import type { CallWrapUp } from '../../core/frame/phone-surface';
import { contactsStore } from '../contacts';
import { historyStore, wrapUpFor } from './history';
import type { WrapUp } from './wrap-up';
import { HISTORY_TEXTS as T } from './texts';
import { loadHistoryView, loadRecentCalls, loadWrapUpPanel } from './views/lazy';

export { historyApi } from './api';
export type * from './api';
export { historyStore, wrapUpFor } from './history';
export type { HistoryState, HistoryStore } from './history-store';
export { createWrapUp } from './wrap-up';
export type { WrapUp, WrapUpDeps, WrapUpInput, WrapUpState } from './wrap-up';
export { loadHistoryView, loadRecentCalls, loadWrapUpPanel } from './views/lazy';
export type { WrapUpPanelProps } from './views/WrapUpPanel';

export const historyModule: ModuleDescriptor = {
  name: 'history',
  nav: [
    { id: 'dash', label: T.navDash, places: { rail: 0 } },
    { id: 'hist', label: T.navHist, places: { rail: 1, tabs: 1, mobile: 2 }, labels: { tabs: T.navTabs, mobile: T.navTabs } },
  ],
  view: loadHistoryView,
  phoneTab: [{ order: 100, section: loadRecentCalls }],
  start() {
    // The address book's reloads (its start, a call's end, the channel back,
    // the browser online) reload the first page from now on.
    const detach = contactsStore.attachInteractions(historyStore);
    const stopNames = historyStore.start();
    void historyStore.reloadFirstPage();
    return {
      badges: { hist: historyStore.missed },
      stop() {
        detach();
        stopNames();
        historyStore.clear();
      },
    };
  },
};

/** A recorded call's upload and notes, with the panel the page shows for it. */
export const historyWrapUp: CallWrapUp = {
  start: (call) => wrapUpFor(call),
  panel: () => loadWrapUpPanel().then((Panel) => ({ wrapUp, onClose }: { wrapUp: unknown; onClose(): void }) => <Panel wrapUp={wrapUp as WrapUp} onClose={onClose} />),
};
