// The search field hands its text on only once typing pauses, so a word typed
// fast costs one request instead of one per key.
export const SEARCH_DELAY_MS = 300;

export interface SearchInput {
  input(text: string): void;
  /** The view goes away: a pending search is dropped. */
  dispose(): void;
}

export function createSearchInput(setQuery: (text: string) => void, delay = SEARCH_DELAY_MS): SearchInput {
  let timer: ReturnType<typeof setTimeout> | null = null;
  const clear = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  };
  return {
    input(text) {
      clear();
      timer = setTimeout(() => {
        timer = null;
        setQuery(text.trim());
      }, delay);
    },
    dispose: clear,
  };
}
