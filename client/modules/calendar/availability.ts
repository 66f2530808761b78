// Whether the company has the calendar: one look at today's events. The
// service answers 403 when the module is off; any other failure says nothing
// about the module, so the question is asked again a minute later.
import { ApiError } from '../../core/api';
import { createStore, type ReadableStore } from '../../core/store';

export const RETRY_MS = 60_000;
const DAY_MS = 24 * 60 * 60 * 1000;

export interface CalendarAvailability {
  /** Undefined until the service has said yes or no. */
  readonly available: ReadableStore<boolean | undefined>;
  /** Asks now; returns what stops the retries and drops a late answer. */
  start(): () => void;
}

export interface CalendarAvailabilityDeps {
  calendarEvents(from: string, to: string): Promise<unknown>;
  now?: () => number;
}

/** Today from local midnight, 24 hours long, as the service's ISO bounds. */
export function todayWindow(now: number): { from: string; to: string } {
  const midnight = new Date(now);
  midnight.setHours(0, 0, 0, 0);
  return { from: midnight.toISOString(), to: new Date(midnight.getTime() + DAY_MS).toISOString() };
}

export function createCalendarAvailability({ calendarEvents, now = Date.now }: CalendarAvailabilityDeps): CalendarAvailability {
  const available = createStore<boolean | undefined>(undefined);
  let timer: ReturnType<typeof setTimeout> | null = null;
  let running = false;

  async function ask(): Promise<void> {
    timer = null;
    const { from, to } = todayWindow(now());
    try {
      await calendarEvents(from, to);
      if (running) available.set(true);
    } catch (e) {
      if (!running) return;
      if (e instanceof ApiError && e.status === 403) available.set(false);
      else timer = setTimeout(() => void ask(), RETRY_MS);
    }
  }

  return {
    available,
    start() {
      running = true;
      void ask();
      return () => {
        running = false;
        if (timer) clearTimeout(timer);
        timer = null;
        available.set(undefined);
      };
    },
  };
}
