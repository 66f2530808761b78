// The service's interaction records as the history lists show them: one row
// per call with its direction (a tracked incoming call nobody picked up is
// missed even when the service did not flag it), the day in the company's
// time zone, the people involved named from the colleague list or the door
// stations. Pure, so the rules are checked without a view.
import type { ColleagueRecord } from '../../core/presence/api';
import { formatTime, parseServerTime } from '../../core/server-time';
import type { InteractionRecord } from './api';
import { HISTORY_TEXTS as T } from './texts';

export type RowDirection = 'in' | 'out' | 'missed';

export interface InteractionRow {
  id: string;
  interactionId: number;
  ts: number;
  contactId: number | null;
  direction: RowDirection;
  duration: number | null;
  day: string;
  time: string;
  fallbackName: string;
  phone: string | null;
  viaGroup: string | null;
  answeredBy: string | null;
  answeredByExt: string | null;
  sourceExt: string | null;
  destExt: string | null;
  answered: boolean;
  tracked: boolean;
  missedFlag: boolean;
  voicemailAt: string | null;
  voicemailBox: string | null;
  doorShots: number;
  hasRecording: boolean;
  transcript: string | null;
  summary: string | null;
  /** Who took part internally; set by `enrichRows`. */
  partner?: string | null;
}

const ZONE = 'Europe/Berlin';
const dayKey = new Intl.DateTimeFormat('en-CA', { timeZone: ZONE, year: 'numeric', month: '2-digit', day: '2-digit' });
const longDay = new Intl.DateTimeFormat('de-DE', { timeZone: ZONE, weekday: 'long', day: 'numeric', month: 'long' });

function previousDay(key: string): string {
  const d = new Date(`${key}T12:00:00Z`);
  d.setUTCDate(d.getUTCDate() - 1);
  return d.toISOString().slice(0, 10);
}

/** "Heute", "Gestern" or the long German date, by the calendar day in Berlin. */
export function dayLabel(ts: number, now: number): string {
  const key = dayKey.format(ts);
  const today = dayKey.format(now);
  if (key >= today) return T.today;
  if (key === previousDay(today)) return T.yesterday;
  return longDay.format(ts);
}

const text = (v: string | null | undefined): string | null => (v === null || v === undefined || v === '' ? null : String(v));

export function toRow(r: InteractionRecord, now: number = Date.now()): InteractionRow {
  const start = parseServerTime(r.started_at);
  const end = parseServerTime(r.ended_at);
  const answeredByExt = text(r.answered_by_ext);
  const sourceExt = text(r.source_ext);
  const destExt = text(r.dest_ext);
  const tracked = !!(answeredByExt || sourceExt || destExt);
  const missedFlag = r.missed === true;
  const out = r.direction === 'out';
  const direction: RowDirection = out ? 'out' : missedFlag || (tracked && !answeredByExt) ? 'missed' : 'in';
  const ts = start ? start.getTime() : 0;
  return {
    id: String(r.id),
    interactionId: r.id,
    ts,
    contactId: r.contact_id ?? null,
    direction,
    duration: start && end ? Math.max(0, Math.round((end.getTime() - ts) / 1000)) : null,
    day: start ? dayLabel(ts, now) : '',
    time: start ? formatTime(start) : '',
    fallbackName: text(r.contact_name) ?? text(r.phone_e164) ?? T.unknown,
    phone: text(r.phone_e164),
    viaGroup: text(r.line_name),
    answeredBy: text(r.answered_by_name),
    answeredByExt,
    sourceExt,
    destExt,
    answered: !!answeredByExt,
    tracked,
    missedFlag,
    voicemailAt: text(r.voicemail_at),
    voicemailBox: text(r.voicemail_box),
    doorShots: r.door_shots ?? 0,
    hasRecording: !!(r.recording_path || r.recording_url),
    transcript: text(r.transcript),
    summary: text(r.summary),
  };
}

/** A channel or extension as plain digits: "pjsip/acme-201w" → "201". */
export function normaliseExtension(ext: string | null | undefined): string {
  const lower = String(ext ?? '').toLowerCase();
  const tail = lower.slice(lower.lastIndexOf('-') + 1);
  return tail.replace(/[mw]$/, '').replace(/\D/g, '');
}

export interface Directory {
  colleagues: readonly ColleagueRecord[];
  findDoorStation(number: string): { name?: string } | null;
}

function colleagueByExt(digits: string, dir: Directory): ColleagueRecord | undefined {
  return dir.colleagues.find((c) => String(c.ext ?? '') === digits || String(c.display_extension ?? '').replace(/\D/g, '') === digits);
}

/** The name of an extension: the colleague, else the door station, else the digits. */
export function extensionName(ext: string | null | undefined, dir: Directory): string | null {
  const digits = normaliseExtension(ext);
  if (!digits) return null;
  return colleagueByExt(digits, dir)?.name || dir.findDoorStation(digits)?.name || digits;
}

export function enrichRows(rows: readonly InteractionRow[], dir: Directory): InteractionRow[] {
  return rows.map((row) => {
    const answeredBy = row.answeredBy ?? (row.answeredByExt ? extensionName(row.answeredByExt, dir) : null);
    const partner = row.direction === 'out' ? extensionName(row.sourceExt, dir) : (answeredBy ?? extensionName(row.answeredByExt, dir));
    let fallbackName = row.fallbackName;
    const digits = (row.phone ?? '').replace(/\D/g, '');
    if (row.contactId === null && row.phone && digits.length >= 1 && digits.length <= 4) {
      fallbackName = dir.colleagues.find((c) => String(c.ext) === digits)?.name || dir.findDoorStation(digits)?.name || fallbackName;
    }
    return { ...row, answeredBy, partner, fallbackName };
  });
}

export const FILTER_IDS = ['all', 'missed', 'in', 'out', 'vm'] as const;
export type FilterId = (typeof FILTER_IDS)[number];

export function applyFilter(rows: readonly InteractionRow[], filter: FilterId): InteractionRow[] {
  if (filter === 'all') return [...rows];
  if (filter === 'vm') return rows.filter((r) => r.hasRecording);
  return rows.filter((r) => r.direction === filter);
}

export interface RowGroup {
  row: InteractionRow;
  count: number;
}

export interface DayGroup {
  day: string;
  rows: RowGroup[];
}

/** Rows by day in list order; consecutive calls of one person in one direction become one row. */
export function groupRows(rows: readonly InteractionRow[]): DayGroup[] {
  const days: DayGroup[] = [];
  for (const row of rows) {
    let day = days[days.length - 1];
    if (!day || day.day !== row.day) {
      day = { day: row.day, rows: [] };
      days.push(day);
    }
    const last = day.rows[day.rows.length - 1];
    const key = (r: InteractionRow) => (r.contactId !== null ? `c${r.contactId}` : `n${r.fallbackName}`);
    if (last && key(last.row) === key(row) && last.row.direction === row.direction) last.count += 1;
    else day.rows.push({ row, count: 1 });
  }
  return days;
}

/** The name with " (n)" when several calls were folded into the row. */
export function withCount(name: string, count: number): string {
  return count > 1 ? `${name} (${count})` : name;
}

/**
 * Missed calls of today that came after the list was last opened. Calls are
 * stamped to the second: one of the mark's own second counts when it is newer
 * than the newest call listed at the mark (`seenId`).
 */
export function missedCount(rows: readonly InteractionRow[], seenAt: number, seenId: number | null = null): number {
  const unseen = (r: InteractionRow) => r.ts > seenAt || (seenId !== null && r.interactionId > seenId && r.ts > seenAt - 1000);
  return rows.filter((r) => r.direction === 'missed' && r.day === T.today && unseen(r)).length;
}

/** The status icon's title. */
export function statusTitle(row: InteractionRow): string {
  const S = T.status;
  if (row.voicemailAt) return row.voicemailBox ? `${S.voicemail} (Box ${row.voicemailBox})` : S.voicemail;
  if (row.direction === 'missed') return row.missedFlag ? S.missedBusy : S.missedUntaken;
  if (row.direction === 'out') return row.partner ? `${S.out} — gewählt von ${row.partner}` : S.out;
  if (!row.tracked) return S.inUntracked;
  return row.partner ? `${S.answered} von ${row.partner}` : S.answered;
}

/** "m:ss", or "—" without a duration. */
export function formatDuration(sec: number | null | undefined): string {
  if (sec === null || sec === undefined) return T.none;
  const s = Math.max(0, Math.round(sec));
  return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, '0')}`;
}

/** The newest `limit` rows of the list (folded calls count once), under their day heads. */
export function latestRows(rows: readonly InteractionRow[], limit: number): DayGroup[] {
  const newestFirst = [...rows].sort((a, b) => b.ts - a.ts);
  const out: DayGroup[] = [];
  let left = limit;
  for (const day of groupRows(newestFirst)) {
    if (left <= 0) break;
    const kept = day.rows.slice(0, left);
    left -= kept.length;
    out.push({ ...day, rows: kept });
  }
  return out;
}
