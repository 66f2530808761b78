// The meetings view's pure rules: titles, relative days and lengths, the
// transcript's line grammar, which tasks and dates were already handed on,
// and the upload's size limit. No DOM, no clock of its own: callers pass "now".
import { parseServerTime } from '../../core/server-time';
import type { MeetingRecord } from './api';
import { DAY_TEXTS, LENGTH_TEXTS, LIST_TEXTS, MONTHS, START_TEXTS, STATUS_TEXTS } from './texts';

/** The service takes one upload of at most 32 MB; exactly that much still goes. */
export const MAX_AUDIO_BYTES = 32 * 1024 * 1024;

export const fitsUpload = (bytes: number) => bytes <= MAX_AUDIO_BYTES;

/** The browser recorder's format: MP4 audio where the browser makes it, else WebM. */
export const recordingMime = (isTypeSupported: (mime: string) => boolean) =>
  (isTypeSupported('audio/mp4') ? 'audio/mp4' : 'audio/webm');

export const audioFileName = (mime: string) => (mime.startsWith('audio/mp4') ? 'besprechung.m4a' : 'besprechung.webm');

export const isProcessing = (status: string | undefined) => status === 'neu' || status === 'transkribiert';

const two = (n: number) => String(n).padStart(2, '0');
const hhmm = (d: Date) => `${two(d.getHours())}:${two(d.getMinutes())}`;

export const meetingTitle = (start: Date) => START_TEXTS.meetingTitle(start.getDate(), MONTHS[start.getMonth()]!, hhmm(start));

const dayNumber = (d: Date) => Math.round(Date.UTC(d.getFullYear(), d.getMonth(), d.getDate()) / 86_400_000);

/** "Heute 09:30", "Gestern", "12.03.2026 17:05"; '' when the time cannot be read. */
export function relativeDay(iso: string | undefined, now: Date, dateOnly = false): string {
  // a bare date is that calendar day wherever the page runs; the service
  // writes some of its times in UTC without a zone
  const day = /^(\d{4})-(\d{2})-(\d{2})$/.exec(iso ?? '');
  const d = day ? new Date(Number(day[1]), Number(day[2]) - 1, Number(day[3])) : parseServerTime(iso);
  if (!d) return '';
  const diff = dayNumber(d) - dayNumber(now);
  const label =
    diff === 0 ? DAY_TEXTS.today
    : diff === 1 ? DAY_TEXTS.tomorrow
    : diff === -1 ? DAY_TEXTS.yesterday
    : `${two(d.getDate())}.${two(d.getMonth() + 1)}.${d.getFullYear()}`;
  return dateOnly ? label : `${label} ${hhmm(d)}`;
}

/** "45 Sek.", "12 Min.", "1 Std. 5 Min."; '' without a length. */
export function lengthText(seconds: number | undefined): string {
  if (seconds === undefined || !Number.isFinite(seconds) || seconds < 0) return '';
  const s = Math.round(seconds);
  if (s < 60) return LENGTH_TEXTS.seconds(s);
  const minutes = Math.round(s / 60);
  if (minutes < 60) return LENGTH_TEXTS.minutes(minutes);
  return LENGTH_TEXTS.hours(Math.floor(minutes / 60), minutes % 60);
}

/** The recording clock: mm:ss, and h:mm:ss from one hour on. */
export function clockText(seconds: number): string {
  const s = Math.max(0, Math.floor(seconds));
  const h = Math.floor(s / 3600);
  const rest = `${two(Math.floor((s % 3600) / 60))}:${two(s % 60)}`;
  return h ? `${h}:${rest}` : rest;
}

/** The list row's line under the title. */
export function rowDetails(m: MeetingRecord, now: Date): string {
  const tasks = Array.isArray(m.aufgaben) ? m.aufgaben.length : typeof m.aufgaben === 'number' ? m.aufgaben : 0;
  return [
    relativeDay(m.started_at, now),
    lengthText(m.duration_sec),
    m.status && m.status !== 'fertig' ? (STATUS_TEXTS[m.status] ?? m.status) : '',
    tasks > 0 ? LIST_TEXTS.tasks(tasks) : '',
  ]
    .filter(Boolean)
    .join(' · ');
}

export type TranscriptLine =
  | { kind: 'said'; time: string; label: string; speaker: string; text: string }
  | { kind: 'plain'; text: string };

const SAID = /^\[(\d{1,2}:\d{2}(?::\d{2})?)\]\s*([^:]{1,60}):\s*(.*)$/;

/** One entry per non-blank line; a speaker label becomes its given name. */
export function parseTranscript(text: string | undefined, speakers: MeetingRecord['speakers'] = []): TranscriptLine[] {
  const names = new Map<string, string>();
  for (const s of speakers ?? []) {
    const name = s.name?.trim();
    if (s.label && name) names.set(s.label, name);
  }
  const lines: TranscriptLine[] = [];
  for (const raw of (text ?? '').split(/\r?\n/)) {
    const line = raw.trimEnd();
    if (!line.trim()) continue;
    const m = SAID.exec(line);
    if (!m) {
      lines.push({ kind: 'plain', text: line });
      continue;
    }
    const label = m[2]!.trim();
    lines.push({ kind: 'said', time: m[1]!, label, speaker: names.get(label) ?? label, text: m[3]! });
  }
  return lines;
}

/** The speaker labels of a transcript, in order of first appearance. */
export function speakerLabels(lines: TranscriptLine[]): string[] {
  return [...new Set(lines.flatMap((l) => (l.kind === 'said' ? [l.label] : [])))];
}

const integers = (list: unknown): number[] => (Array.isArray(list) ? list.filter((n): n is number => Number.isInteger(n)) : []);

/** Indexes of the tasks already handed to the task inbox. */
export function handedOverSet(uebernommen: unknown, tasks: { title: string }[]): Set<number> {
  if (!uebernommen) return new Set();
  const every = () => new Set(tasks.map((_, i) => i));
  if (uebernommen === true) return every();
  const record = Array.isArray(uebernommen) ? { items: uebernommen } : (uebernommen as { indizes?: unknown; items?: unknown });
  if (typeof record !== 'object') return new Set();
  if (record.indizes !== undefined) return new Set(integers(record.indizes));
  if (!Array.isArray(record.items) || record.items.length === 0) return every();
  const byTitle = (title: unknown) => (typeof title === 'string' ? tasks.findIndex((t) => t.title === title) : -1);
  const out = new Set<number>();
  for (const item of record.items as unknown[]) {
    if (Number.isInteger(item)) out.add(item as number);
    else if (typeof item === 'string') out.add(byTitle(item));
    else if (item && typeof item === 'object') {
      const { index, title } = item as { index?: unknown; title?: unknown };
      if (Number.isInteger(index)) out.add(index as number);
      out.add(byTitle(title));
    }
  }
  out.delete(-1);
  return out;
}

/** Indexes of the dates already entered in the calendar. */
export function enteredSet(kalender: unknown): Set<number> {
  if (Array.isArray(kalender)) return new Set(integers(kalender));
  if (kalender && typeof kalender === 'object') return new Set(integers((kalender as { indizes?: unknown }).indizes));
  return new Set();
}
