// How a notice is shown: its level's colour and text, and how long ago it came.
import { formatDate, formatTime, parseServerTime, sameBerlinDay } from '../../core/server-time';
import { hoursAgo, JUST_NOW, LEVEL_TEXTS, minutesAgo, TODAY, YESTERDAY } from './view-texts';

/** The level as compared: lower case, "info" when missing. */
export const levelOf = (level: string | null | undefined) => (level ?? '').trim().toLowerCase() || 'info';

/** The tooltip of the level's dot: a known level's text, else the level's own name. */
export const levelText = (level: string | null | undefined) => {
  const l = levelOf(level);
  return Object.hasOwn(LEVEL_TEXTS, l) ? LEVEL_TEXTS[l]! : l;
};

/** The dot's colour group: known levels share the colour of their text, others get "other". */
export function levelTone(level: string | null | undefined): 'info' | 'warn' | 'alarm' | 'error' | 'other' {
  switch (levelOf(level)) {
    case 'info':
      return 'info';
    case 'warn':
    case 'warning':
      return 'warn';
    case 'alarm':
    case 'critical':
      return 'alarm';
    case 'error':
      return 'error';
    default:
      return 'other';
  }
}

const DAY_MS = 86_400_000;

/** When a notice came, relative to `now` (ms): "" for a time stamp that cannot be read. */
export function timeText(createdAt: string | null | undefined, now: number): string {
  const d = parseServerTime(createdAt);
  if (!d) return '';
  const seconds = (now - d.getTime()) / 1000;
  if (seconds < 45) return JUST_NOW;
  if (seconds < 3600) return minutesAgo(Math.round(seconds / 60));
  const today = new Date(now);
  if (sameBerlinDay(d, today)) return seconds < 21_600 ? hoursAgo(Math.round(seconds / 3600)) : `${TODAY} ${formatTime(d)}`;
  if (sameBerlinDay(d, new Date(now - DAY_MS))) return `${YESTERDAY} ${formatTime(d)}`;
  return `${formatDate(d)} ${formatTime(d)}`;
}
