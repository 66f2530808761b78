// The call list the page holds: loaded page by page with the search and scope
// on the service, one load at a time. A query typed while a page is on its way
// waits (only the newest one) and runs as soon as it arrives, so fast typing
// never leaves the list showing an older search. Filters, call-back marks and
// per-row results (transcripts, notes, hand-overs) live here as well, so the
// table, the day list and the compact list show the same thing.
import type { ColleagueRecord } from '../../core/presence/api';
import { markCallsSeen, readCallsSeenAt, readCallsSeenId } from '../../core/shell-settings';
import { readJson, readText, writeJson, writeText } from '../../core/storage';
import { createStore, type ReadableStore } from '../../core/store';
import type { AiNoteResult, InteractionPage, InteractionQuery, InteractionRecord } from './api';
import { enrichRows, FILTER_IDS, missedCount, toRow, type Directory, type FilterId, type InteractionRow } from './rows';

export type Scope = 'mine' | 'all';
export type CallbackMark = 'marked' | 'done';

export const SCOPE_KEY = 'tavrin:calls:scope';
export const FILTER_KEY = 'tavrin:calls:dir';
export const MARKS_KEY = 'orvorelay.callbackMarks';
export const PAGE_SIZE = 50;

/** What a row shows below itself after an action. */
export interface RowResult {
  noting?: boolean;
  transcribing?: boolean;
  note?: AiNoteResult;
  transcript?: string;
  error?: string;
  /** true: handed over; false: not reachable. */
  brenna?: boolean;
}

export interface HistoryState {
  records: InteractionRecord[];
  rows: InteractionRow[];
  /**
   * The newest calls whatever the search: "Zuletzt" and the missed-call badge
   * must not change with what the user typed into the list's search.
   */
  latest: InteractionRow[];
  hasMore: boolean;
  loading: boolean;
  /** The list holds more than its first page. */
  paged: boolean;
  query: string;
  scope: Scope;
  filter: FilterId;
  marks: Readonly<Record<string, CallbackMark>>;
  results: Readonly<Record<string, RowResult>>;
}

export interface HistoryDeps {
  interactions(q: InteractionQuery): Promise<InteractionPage>;
  note(id: number): Promise<AiNoteResult>;
  transcribe(id: number): Promise<{ transcript?: string; text?: string }>;
  toBrenna(id: number): Promise<{ available?: boolean; status?: number }>;
  colleagues: ReadableStore<readonly ColleagueRecord[]>;
  findDoorStation: Directory['findDoorStation'];
  now?(): number;
  seenAt?(): number;
  /** The newest interaction id listed at the last mark; null when unknown. */
  seenId?(): number | null;
  markSeen?(now: number, newestId: number | null): void;
}

export interface HistoryStore extends ReadableStore<HistoryState> {
  setQuery(text: string): Promise<void>;
  setScope(scope: Scope): Promise<void>;
  loadMore(): Promise<void>;
  reloadFirstPage(): Promise<void>;
  pagedBeyondFirst(): boolean;
  setFilter(filter: FilterId): void;
  toggleMark(id: string): void;
  /** A call-back was placed from the row: a marked row is done. */
  calledBack(id: string): void;
  note(row: InteractionRow): Promise<void>;
  transcribe(row: InteractionRow): Promise<void>;
  toBrenna(row: InteractionRow): Promise<void>;
  /** Missed calls of today newer than the last opening of a list. */
  missed: ReadableStore<number | null>;
  markSeen(): void;
  /** Follows the colleague list (names of extensions); returns the release. */
  start(): () => void;
  /** Signed out: the list goes, and a load under way does not bring it back. */
  clear(): void;
}

export function readScope(): Scope {
  return readText(SCOPE_KEY) === 'mine' ? 'mine' : 'all';
}

export function readFilter(): FilterId {
  const v = readText(FILTER_KEY);
  return (FILTER_IDS as readonly string[]).includes(v ?? '') ? (v as FilterId) : 'all';
}

export function readMarks(): Record<string, CallbackMark> {
  const v = readJson(MARKS_KEY);
  const out: Record<string, CallbackMark> = {};
  if (v && typeof v === 'object' && !Array.isArray(v)) {
    for (const [k, m] of Object.entries(v)) if (m === 'marked' || m === 'done') out[k] = m;
  }
  return out;
}

function message(e: unknown): string {
  return e instanceof Error && e.message ? e.message : 'Fehler';
}

export function createHistoryStore(deps: HistoryDeps): HistoryStore {
  const now = deps.now ?? Date.now;
  const seenAt = deps.seenAt ?? readCallsSeenAt;
  const seenId = deps.seenId ?? readCallsSeenId;
  const markSeen = deps.markSeen ?? markCallsSeen;
  const state = createStore<HistoryState>({
    records: [],
    rows: [],
    latest: [],
    hasMore: false,
    loading: false,
    paged: false,
    query: '',
    scope: readScope(),
    filter: readFilter(),
    marks: readMarks(),
    results: {},
  });
  const missed = createStore<number | null>(null);
  let cursor: { started_at: string; id: number } | null = null;
  let pending: string | null = null;
  let generation = 0;
  /** The list as loaded without a search. */
  let latestRecords: readonly InteractionRecord[] = [];

  const patch = (p: Partial<HistoryState>) => state.update((s) => ({ ...s, ...p }));
  const directory = (): Directory => ({ colleagues: deps.colleagues.get(), findDoorStation: deps.findDoorStation });
  const rowsOf = (records: readonly InteractionRecord[]) => enrichRows(records.map((r) => toRow(r, now())), directory());
  const countMissed = () => missed.set(missedCount(state.get().latest, seenAt(), seenId()));

  async function load(q: string, more: boolean): Promise<void> {
    if (state.get().loading) {
      if (!more) pending = q;
      return;
    }
    if (more && !cursor) return;
    const scope = state.get().scope;
    const mine = generation;
    patch({ loading: true });
    try {
      const page = await deps.interactions({
        limit: PAGE_SIZE,
        scope,
        q: q || undefined,
        before_ts: more ? cursor?.started_at : undefined,
        before_id: more ? cursor?.id : undefined,
      });
      if (mine !== generation) return;
      cursor = page.next_cursor ?? null;
      const fresh = page.interactions ?? [];
      const records = more ? [...state.get().records, ...fresh] : fresh;
      if (!q) latestRecords = records;
      patch({ records, rows: rowsOf(records), ...(q ? {} : { latest: rowsOf(records) }), hasMore: !!page.has_more, paged: more, loading: false });
      countMissed();
    } catch {
      if (mine === generation) patch({ loading: false });
    }
    if (mine !== generation) return;
    const next = pending;
    pending = null;
    if (state.get().scope !== scope || (next !== null && next !== q)) {
      cursor = null;
      await load(next ?? q, false);
    }
  }

  /** While a search fills the list, the newest calls come with a request of their own. */
  async function refreshLatest(): Promise<void> {
    if (!state.get().query) return;
    const mine = generation;
    const scope = state.get().scope;
    try {
      const page = await deps.interactions({ limit: PAGE_SIZE, scope });
      if (mine !== generation || state.get().scope !== scope) return;
      latestRecords = page.interactions ?? [];
      patch({ latest: rowsOf(latestRecords) });
      countMissed();
    } catch {
      // The list keeps the newest calls it had.
    }
  }

  const setResult = (id: string, r: RowResult | ((prev: RowResult) => RowResult)) =>
    state.update((s) => ({ ...s, results: { ...s.results, [id]: typeof r === 'function' ? r(s.results[id] ?? {}) : r } }));

  const writeMarks = (marks: Record<string, CallbackMark>) => {
    writeJson(MARKS_KEY, marks);
    patch({ marks });
  };

  return {
    get: state.get,
    subscribe: state.subscribe,
    missed,
    setQuery(text) {
      patch({ query: text });
      cursor = null;
      return load(text, false);
    },
    setScope(scope) {
      writeText(SCOPE_KEY, scope);
      patch({ scope });
      cursor = null;
      void refreshLatest();
      return load(state.get().query, false);
    },
    loadMore() {
      if (!cursor || state.get().loading) return Promise.resolve();
      return load(state.get().query, true);
    },
    reloadFirstPage() {
      cursor = null;
      void refreshLatest();
      return load(state.get().query, false);
    },
    pagedBeyondFirst: () => state.get().paged,
    setFilter(filter) {
      writeText(FILTER_KEY, filter);
      patch({ filter });
    },
    toggleMark(id) {
      const marks = { ...state.get().marks };
      if (marks[id]) delete marks[id];
      else marks[id] = 'marked';
      writeMarks(marks);
    },
    calledBack(id) {
      if (!state.get().marks[id]) return;
      writeMarks({ ...state.get().marks, [id]: 'done' });
    },
    async note(row) {
      setResult(row.id, (r) => ({ ...r, noting: true, error: undefined }));
      try {
        const note = await deps.note(row.interactionId);
        setResult(row.id, (r) => ({ ...r, noting: false, note, transcript: note.transcript ?? r.transcript }));
      } catch (e) {
        setResult(row.id, (r) => ({ ...r, noting: false, error: message(e) }));
      }
    },
    async transcribe(row) {
      setResult(row.id, (r) => ({ ...r, transcribing: true, error: undefined }));
      try {
        const a = await deps.transcribe(row.interactionId);
        setResult(row.id, (r) => ({ ...r, transcribing: false, transcript: a.transcript ?? a.text ?? '' }));
      } catch (e) {
        setResult(row.id, (r) => ({ ...r, transcribing: false, error: message(e) }));
      }
    },
    async toBrenna(row) {
      try {
        const a = await deps.toBrenna(row.interactionId);
        const ok = !!a.available && typeof a.status === 'number' && a.status >= 200 && a.status <= 299;
        setResult(row.id, (r) => ({ ...r, brenna: ok, error: undefined }));
      } catch (e) {
        setResult(row.id, (r) => ({ ...r, error: message(e) }));
      }
    },
    markSeen() {
      const newest = latestRecords.reduce<number | null>((m, r) => (typeof r.id === 'number' && (m === null || r.id > m) ? r.id : m), null);
      markSeen(now(), newest);
      countMissed();
    },
    clear() {
      generation += 1;
      cursor = null;
      pending = null;
      latestRecords = [];
      patch({ records: [], rows: [], latest: [], hasMore: false, loading: false, paged: false, query: '', results: {} });
      missed.set(null);
    },
    start() {
      return deps.colleagues.subscribe(() => {
        patch({ rows: rowsOf(state.get().records), latest: rowsOf(latestRecords) });
        countMissed();
      });
    },
  };
}
