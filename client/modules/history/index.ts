// What other parts of the client may use of this module, and its descriptor:
// the call list fills "Übersicht" and "Anrufe" ("Verlauf" in the tab layouts)
// and counts today's unseen missed calls on the "Anrufe" badge.
import type { ModuleDescriptor } from '../../core/frame/module-descriptor';
import { contactsStore } from '../contacts';
import { historyStore } from './history';
import { HISTORY_TEXTS as T } from './texts';
import { loadHistoryView } from './views/lazy';

export { historyApi } from './api';
export type * from './api';
export { historyStore, wrapUpFor } from './history';
export type { HistoryState, HistoryStore } from './history-store';
export { createWrapUp } from './wrap-up';
export type { WrapUp, WrapUpDeps, WrapUpInput, WrapUpState } from './wrap-up';
export { loadHistoryView, loadWrapUpPanel } from './views/lazy';
export type { WrapUpPanelProps } from './views/WrapUpPanel';

export const historyModule: ModuleDescriptor = {
  name: 'history',
  nav: [
    { id: 'dash', label: T.navDash, places: { rail: 0 } },
    { id: 'hist', label: T.navHist, places: { rail: 1, tabs: 1, mobile: 2 }, labels: { tabs: T.navTabs, mobile: T.navTabs } },
  ],
  view: loadHistoryView,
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
