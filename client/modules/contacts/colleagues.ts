// The company's colleagues as the caller lookup and the dial search need them.
// Loaded once per signed-in page; a failed load leaves the list empty and the
// next `load()` (the store's reload triggers) tries again.
import { presenceApi, type ColleagueRecord } from '../../core/presence/api';
import { createStore, type ReadableStore } from '../../core/store';

export interface ColleagueList extends ReadableStore<ColleagueRecord[]> {
  load(): Promise<void>;
  /** Signed out: the list goes, the next sign-in loads it again. */
  clear(): void;
}

export function createColleagueList(fetchColleagues: () => Promise<ColleagueRecord[]>): ColleagueList {
  const list = createStore<ColleagueRecord[]>([]);
  let loaded = false;
  let running: Promise<void> | null = null;
  function load(): Promise<void> {
    if (loaded) return Promise.resolve();
    running ??= fetchColleagues()
      .then(
        (r) => {
          list.set(Array.isArray(r) ? r : []);
          loaded = true;
        },
        () => undefined,
      )
      .finally(() => {
        running = null;
      });
    return running;
  }
  return {
    get: list.get,
    subscribe: list.subscribe,
    load,
    clear() {
      loaded = false;
      list.set([]);
    },
  };
}

export const colleagueList: ColleagueList = createColleagueList(() => presenceApi.colleagues());
