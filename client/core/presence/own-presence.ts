// The user's own status while the main screen is up. It starts as
// "available" every time (it is not kept locally), is chosen by hand, and
// turns "away" by itself after five idle minutes or at once when the page is
// hidden; the next sign of the user brings back what was there before.
import { createStore, type ReadableStore } from '../store';
import type { OwnStatus } from './texts';

export const IDLE_MS = 300_000;

/** Where signs of the user and the page's visibility come from. */
export interface ActivitySource {
  /** Mouse move, key or button press, touch start, wheel. */
  onActivity(cb: () => void): () => void;
  onVisibilityChange(cb: (hidden: boolean) => void): () => void;
}

export interface Timers {
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(id: unknown): void;
}

export interface OwnPresenceState {
  status: OwnStatus;
  /** What the next activity returns to from "away". */
  remembered: OwnStatus;
}

const START: OwnPresenceState = { status: 'available', remembered: 'available' };

export class OwnPresence {
  private readonly state = createStore<OwnPresenceState>(START);
  readonly status: ReadableStore<OwnStatus>;
  private timer: unknown = null;

  constructor(
    private readonly activity: ActivitySource,
    private readonly timers: Timers = { setTimeout: (fn, ms) => setTimeout(fn, ms), clearTimeout: (id) => clearTimeout(id as ReturnType<typeof setTimeout>) },
    private readonly idleMs = IDLE_MS,
  ) {
    const status = createStore<OwnStatus>(START.status);
    this.state.subscribe((s) => status.set(s.status));
    this.status = status;
  }

  get(): OwnPresenceState {
    return this.state.get();
  }

  /** Chosen in the picker. A hand-chosen "away" keeps the remembered status, so the next activity ends it. */
  choose(status: OwnStatus): void {
    this.state.set({ ...this.state.get(), status });
  }

  /** Listens for the user and the page until the returned function is called. */
  start(): () => void {
    const offActivity = this.activity.onActivity(() => this.activitySeen());
    const offVisibility = this.activity.onVisibilityChange((hidden) => {
      if (hidden) this.goAway();
      else this.restartTimer();
    });
    this.restartTimer();
    return () => {
      offActivity();
      offVisibility();
      this.stopTimer();
    };
  }

  private activitySeen(): void {
    const s = this.state.get();
    if (s.status === 'away') this.state.set({ ...s, status: s.remembered });
    this.restartTimer();
  }

  // "Feierabend" is left only by hand, and an "away" already there keeps
  // what it remembered.
  private goAway(): void {
    const s = this.state.get();
    if (s.status === 'away' || s.status === 'offline') return;
    this.state.set({ status: 'away', remembered: s.status });
  }

  private restartTimer(): void {
    this.stopTimer();
    this.timer = this.timers.setTimeout(() => {
      this.timer = null;
      this.goAway();
    }, this.idleMs);
  }

  private stopTimer(): void {
    if (this.timer !== null) this.timers.clearTimeout(this.timer);
    this.timer = null;
  }
}

const ACTIVITY_EVENTS = ['mousemove', 'keydown', 'mousedown', 'touchstart', 'wheel'] as const;

/** The browser's window and document as the activity source. */
export function browserActivity(win: Pick<Window, 'addEventListener' | 'removeEventListener'>, doc: Pick<Document, 'addEventListener' | 'removeEventListener' | 'visibilityState'>): ActivitySource {
  return {
    onActivity(cb) {
      const opts: AddEventListenerOptions = { passive: true };
      for (const e of ACTIVITY_EVENTS) win.addEventListener(e, cb, opts);
      return () => {
        for (const e of ACTIVITY_EVENTS) win.removeEventListener(e, cb, opts);
      };
    },
    onVisibilityChange(cb) {
      const listener = () => cb(doc.visibilityState === 'hidden');
      doc.addEventListener('visibilitychange', listener);
      return () => doc.removeEventListener('visibilitychange', listener);
    },
  };
}
