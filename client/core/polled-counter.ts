// A number a badge shows, asked of the service at sign-in and again a while
// after each answer; live events and the module's own changes ask at once.
// Only the newest request's answer counts and schedules the next one, so a
// refresh while a request runs neither applies an older number nor starts a
// second loop. A refusal the module names (its feature is not there for the
// company) ends the asking until the next start.
import { createStore, type ReadableStore } from './store';

export interface PolledCounter<A> {
  /** Unknown until the first answer, false after a refusal. */
  readonly available: ReadableStore<boolean | undefined>;
  /** null until the first answer, and after a refusal or a stop. */
  readonly count: ReadableStore<number | null>;
  start(load: () => Promise<A>): void;
  /** Asks now; settles when this request's answer has been taken (or was not needed). */
  refresh(): Promise<void>;
  /** Sign-out: no more asking, nothing known. */
  stop(): void;
}

export interface PolledCounterOptions<A> {
  intervalMs: number;
  count(answer: A): number;
  /** An error that means the feature is not there: no more asking. Other errors keep the number. */
  refused?(error: unknown): boolean;
}

export function createPolledCounter<A>({ intervalMs, count: countOf, refused = () => false }: PolledCounterOptions<A>): PolledCounter<A> {
  const available = createStore<boolean | undefined>(undefined);
  const count = createStore<number | null>(null);
  let load: (() => Promise<A>) | null = null;
  let timer: ReturnType<typeof setTimeout> | undefined;
  let latest = 0;

  const ask = async (): Promise<void> => {
    if (!load || available.get() === false) return;
    clearTimeout(timer);
    timer = undefined;
    const mine = ++latest;
    let again = true;
    try {
      const answer = await load();
      if (mine !== latest) return;
      available.set(true);
      count.set(Math.max(0, countOf(answer) || 0));
    } catch (e) {
      if (mine !== latest) return;
      if (refused(e)) {
        available.set(false);
        count.set(null);
        again = false;
      }
    }
    if (again) timer = setTimeout(() => void ask(), intervalMs);
  };

  return {
    available,
    count,
    start(fn) {
      load = fn;
      void ask();
    },
    refresh: ask,
    stop() {
      load = null;
      latest++;
      clearTimeout(timer);
      timer = undefined;
      available.set(undefined);
      count.set(null);
    },
  };
}
