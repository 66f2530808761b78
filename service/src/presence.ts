import type { Db } from './db.ts';
import type { LiveHub } from './live.ts';
import { CompanyLines } from './telephony.ts';

/**
 * What colleagues see of each extension: the line state from the phone
 * system when it says something (a call, or no phone registered), else the
 * status the user chose. Every change of what is shown goes out once as a
 * "presence.delta" to the company's live channels.
 */
export class Presence {
  readonly #db: Db;
  readonly #live: LiveHub;
  readonly #lines = new Map<number, CompanyLines>();
  /** Per company, what its channels were last told (or would be told by a snapshot now). */
  readonly #shown = new Map<number, Map<string, string>>();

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
    const exts = [...change()];
    if (exts.length === 0) return;
    const now = this.#compute(tenantId);
    for (const ext of exts) {
      const state = now[ext];
      // Extensions without a user (a group number) are nobody's line.
      if (state === undefined || shown.get(ext) === state) continue;
      shown.set(ext, state);
      this.#live.broadcast(tenantId, { type: 'presence.delta', ext, state });
    }
  }

  #compute(tenantId: number): Record<string, string> {
    const rows = this.#db
      .prepare('SELECT ext, presence FROM users WHERE tenant_id = ? AND ext IS NOT NULL ORDER BY ext')
      .all(tenantId) as { ext: string; presence: string }[];
    const lines = this.#lines.get(tenantId);
    return Object.fromEntries(rows.map((r) => [r.ext, lines?.lineState(r.ext) ?? r.presence]));
  }
}
