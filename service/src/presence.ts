import type { Db } from './db.ts';
import type { LiveHub } from './live.ts';
import { type BoardEntry, CompanyLines } from './telephony.ts';

interface Colleague {
  ext: string;
  name: string;
  presence: string;
}

/**
 * What colleagues see of each extension: the line state from the phone
 * system when it says something (a call, or no phone registered), else the
 * status the user chose. Every change of what is shown goes out once as a
 * "presence.delta" to the company's live channels.
 *
 * Beside it the call board: per extension the call it rings or talks in
 * ("callboard.snapshot", "callboard.delta" with a null entry once the call
 * is gone from there).
 */
export class Presence {
  readonly #db: Db;
  readonly #live: LiveHub;
  readonly #lines = new Map<number, CompanyLines>();
  /** Per company, what its channels were last told (or would be told by a snapshot now). */
  readonly #shown = new Map<number, Map<string, string>>();
  /** Per company, the board entries its channels were last told, as JSON. */
  readonly #board = new Map<number, Map<string, string>>();

  constructor(db: Db, live: LiveHub) {
    this.#db = db;
    this.#live = live;
  }

  lines(tenantId: number): CompanyLines {
    let lines = this.#lines.get(tenantId);
    if (!lines) {
      lines = new CompanyLines();
      this.#lines.set(tenantId, lines);
    }
    return lines;
  }

  /** Every company whose phone system state is known. */
  get tenantIds(): number[] {
    return [...this.#lines.keys()];
  }

  snapshot(tenantId: number): Record<string, string> {
    const entries = this.#compute(tenantId);
    this.#shown.set(tenantId, new Map(Object.entries(entries)));
    return entries;
  }

  /** The company's call board: only extensions that ring or talk have an entry. */
  callboard(tenantId: number): Record<string, BoardEntry> {
    const entries = this.#computeBoard(tenantId);
    this.#board.set(tenantId, new Map(Object.entries(entries).map(([ext, e]) => [ext, JSON.stringify(e)])));
    return entries;
  }

  /**
   * Runs `change` (which alters calls, registrations or own statuses and
   * names the extensions it may have affected) and sends a delta for each of
   * them whose shown state changed.
   */
  update(tenantId: number, change: () => Iterable<string>): void {
    let shown = this.#shown.get(tenantId);
    if (!shown) {
      shown = new Map(Object.entries(this.#compute(tenantId)));
      this.#shown.set(tenantId, shown);
    }
    let board = this.#board.get(tenantId);
    if (!board) {
      board = new Map(Object.entries(this.#computeBoard(tenantId)).map(([ext, e]) => [ext, JSON.stringify(e)]));
      this.#board.set(tenantId, board);
    }
    const exts = [...change()];
    if (exts.length === 0) return;
    const colleagues = this.#colleagues(tenantId);
    const now = this.#compute(tenantId, colleagues);
    const lines = this.#lines.get(tenantId);
    for (const ext of exts) {
      const state = now[ext];
      // Extensions without a user (a group number, an outside caller) are nobody's line.
      if (state === undefined) continue;
      if (shown.get(ext) !== state) {
        shown.set(ext, state);
        this.#live.broadcast(tenantId, { type: 'presence.delta', ext, state });
      }
      const entry = lines ? this.#named(lines.boardEntry(ext), colleagues) : null;
      const json = entry ? JSON.stringify(entry) : undefined;
      if (board.get(ext) === json) continue;
      if (json === undefined) board.delete(ext);
      else board.set(ext, json);
      this.#live.broadcast(tenantId, { type: 'callboard.delta', ext, entry });
    }
  }

  #colleagues(tenantId: number): Colleague[] {
    return this.#db
      .prepare('SELECT ext, name, presence FROM users WHERE tenant_id = ? AND ext IS NOT NULL ORDER BY ext')
      .all(tenantId) as Colleague[];
  }

  #compute(tenantId: number, colleagues = this.#colleagues(tenantId)): Record<string, string> {
    const lines = this.#lines.get(tenantId);
    return Object.fromEntries(colleagues.map((r) => [r.ext, lines?.lineState(r.ext) ?? r.presence]));
  }

  #computeBoard(tenantId: number): Record<string, BoardEntry> {
    const lines = this.#lines.get(tenantId);
    if (!lines) return {};
    const colleagues = this.#colleagues(tenantId);
    const entries: Record<string, BoardEntry> = {};
    for (const { ext } of colleagues) {
      const entry = this.#named(lines.boardEntry(ext), colleagues);
      if (entry) entries[ext] = entry;
    }
    return entries;
  }

  /**
   * The phone system names only a caller (and only when his phone sends a
   * name); a colleague at the other end is named as in the colleague list.
   */
  #named(entry: BoardEntry | null, colleagues: Colleague[]): BoardEntry | null {
    if (!entry || entry.otherName !== null) return entry;
    const other = colleagues.find((c) => c.ext === entry.otherNumber);
    return other ? { ...entry, otherName: other.name } : entry;
  }
}
