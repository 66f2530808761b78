interface Entry {
  hits: number[];
  lockedUntil: number;
  /** Locks in a row; each lasts twice as long as the one before. */
  locks: number;
}

export interface ThrottleOptions {
  /** Hits within `windowMs` that start a lock. */
  limit: number;
  windowMs: number;
  /** The first lock lasts `windowMs`; later ones double up to this. */
  maxLockMs: number;
}

/**
 * Counts hits (failed sign-ins, code requests) per key in a sliding window
 * and locks a key that reaches the limit for a while. A lock always ends: a
 * stranger can delay the owner of an account, never shut them out for good,
 * and the lock doubles only while the hits go on.
 */
export class Throttle {
  readonly #entries = new Map<string, Entry>();

  constructor(
    private readonly now: () => number,
    private readonly options: ThrottleOptions,
  ) {}

  locked(key: string): boolean {
    return (this.#entries.get(key)?.lockedUntil ?? 0) > this.now();
  }

  /** Counts a hit; true when it started a lock. */
  hit(key: string): boolean {
    const t = this.now();
    const { limit, windowMs, maxLockMs } = this.options;
    let entry = this.#entries.get(key);
    if (!entry) {
      entry = { hits: [], lockedUntil: 0, locks: 0 };
      this.#entries.set(key, entry);
    }
    // Quiet for as long as the longest lock: the next lock starts short again.
    if (entry.locks > 0 && t - entry.lockedUntil > maxLockMs) entry.locks = 0;
    entry.hits = entry.hits.filter((at) => at > t - windowMs);
    entry.hits.push(t);
    if (entry.hits.length >= limit) {
      entry.lockedUntil = t + Math.min(windowMs * 2 ** entry.locks, maxLockMs);
      entry.locks += 1;
      entry.hits = [];
      return true;
    }
    return false;
  }

  /**
   * A success forgets the hits before it. The locks so far still count
   * towards the next one's length until things have been quiet for a while:
   * the owner signing in between does not reset a guesser's slowdown.
   */
  clear(key: string): void {
    const entry = this.#entries.get(key);
    if (entry) entry.hits = [];
  }

  /** Drops keys that neither count nor lock any more, so that the map stays small. */
  purge(): void {
    const t = this.now();
    const { windowMs, maxLockMs } = this.options;
    for (const [key, entry] of this.#entries) {
      const lastHit = entry.hits.at(-1) ?? 0;
      if (lastHit <= t - windowMs && entry.lockedUntil + maxLockMs < t) this.#entries.delete(key);
    }
  }

  get size(): number {
    return this.#entries.size;
  }
}
