// The service writes its time stamps in UTC as "YYYY-MM-DD HH:MM:SS" without a
// zone; read as local time they would be off by one or two hours. Everything
// shown is German form in the company's time zone, whatever the machine's.

const ZONE = 'Europe/Berlin';
const HAS_ZONE = /(?:[zZ]|[+-]\d{2}:?\d{2})$/;

/** A string without zone designator is UTC; null for nothing or anything unreadable. */
export function parseServerTime(s: string | null | undefined): Date | null {
  const text = (s ?? '').trim();
  if (!text) return null;
  const iso = HAS_ZONE.test(text) ? text : `${text.replace(' ', 'T')}Z`;
  const d = new Date(iso);
  return Number.isNaN(d.getTime()) ? null : d;
}

type Part = 'year' | 'month' | 'day' | 'hour' | 'minute';

const parts = new Intl.DateTimeFormat('de-DE', {
  timeZone: ZONE,
  year: 'numeric',
  month: '2-digit',
  day: '2-digit',
  hour: '2-digit',
  minute: '2-digit',
  hourCycle: 'h23',
});

function berlin(d: Date): Record<Part, string> {
  const out: Record<Part, string> = { year: '', month: '', day: '', hour: '', minute: '' };
  for (const p of parts.formatToParts(d)) if (p.type in out) out[p.type as Part] = p.value;
  return out;
}

/** "DD.MM.YYYY" */
export function formatDate(d: Date): string {
  const p = berlin(d);
  return `${p.day}.${p.month}.${p.year}`;
}

/** "HH:MM" */
export function formatTime(d: Date): string {
  const p = berlin(d);
  return `${p.hour}:${p.minute}`;
}

/** "DD.MM.YY HH:MM" */
export function formatShortDateTime(d: Date): string {
  const p = berlin(d);
  return `${p.day}.${p.month}.${p.year.slice(-2)} ${p.hour}:${p.minute}`;
}

/** "MM.YYYY" */
export function formatMonthYear(d: Date): string {
  const p = berlin(d);
  return `${p.month}.${p.year}`;
}

/** Whether both lie on the same calendar day in the company's time zone. */
export function sameBerlinDay(a: Date, b: Date): boolean {
  return formatDate(a) === formatDate(b);
}
