// Running times of calls: one tick a second, and only while something runs,
// so an idle page has no timer waking it.
import { useEffect, useState } from 'preact/hooks';
import { minutesSeconds } from '../call-card/call-card';

/** The current time, refreshed every second while `active`. */
export function useSecondClock(active: boolean, now: () => number = Date.now): number {
  const [time, setTime] = useState(now);
  useEffect(() => {
    if (!active) return undefined;
    setTime(now());
    const timer = setInterval(() => setTime(now()), 1000);
    return () => clearInterval(timer);
  }, [active, now]);
  return time;
}

/** Minutes and seconds since `startedAt` ("00:00" before the call was answered); minutes go past 59. */
export function formatRunningTime(startedAt: number | null, now: number): string {
  return minutesSeconds(startedAt === null ? 0 : (now - startedAt) / 1000);
}
