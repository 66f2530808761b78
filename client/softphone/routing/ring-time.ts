// The ring time as the settings show it: the service may leave out its
// bounds and default, and the relay warning depends on the typed value.
import type { RingTime } from './api';

export interface RingTimeInfo {
  /** The user's own value; null when the system default applies. */
  seconds: number | null;
  def: number;
  min: number;
  max: number;
}

const num = (v: unknown, fallback: number) => (typeof v === 'number' && Number.isFinite(v) ? v : fallback);

export function readRingTime(answer: RingTime | null | undefined): RingTimeInfo {
  const s = answer?.seconds;
  return {
    seconds: typeof s === 'number' && Number.isFinite(s) ? s : null,
    def: num(answer?.default_seconds, 25),
    min: num(answer?.min, 5),
    max: num(answer?.max, 120),
  };
}

/** The companion app needs about 5 s to wake: ring times under 15 s leave it hardly any ringing. */
export function showsRelayWarning(pr: boolean | null, field: string): boolean {
  if (pr === false || !field.trim()) return false;
  const n = Number(field);
  return Number.isFinite(n) && n >= 1 && n <= 14;
}

/** The request a save sends: an empty field returns to the default. */
export function ringTimeToSave(field: string): { clear: true } | { seconds: number } | null {
  if (!field.trim()) return { clear: true };
  const n = Number(field);
  return Number.isFinite(n) ? { seconds: Math.trunc(n) } : null;
}
