// How the sheet and the panel word a contact's calls, dates, links and the
// job system's dossier. Pure, so that the rules are checked without a view.
import { formatShortDateTime, formatTime, parseServerTime } from '../../../core/server-time';
import type { InteractionRecord } from '../../history';
import type { ContactDossier } from '../api';
import { SHEET_TEXTS as T } from './texts';

export type CallKind = 'out' | 'missed' | 'in';

/** Missed: marked so, or an incoming call still "open" that never ended. */
export function callKind(i: InteractionRecord): CallKind {
  if (i.direction === 'out') return 'out';
  if (i.missed || (i.direction === 'in' && i.disposition === 'open' && !i.ended_at)) return 'missed';
  return 'in';
}

export const CALL_KIND_TEXT: Record<CallKind, string> = { out: T.outbound, missed: T.missed, in: T.inbound };

/** "m:ss" from the stored duration, else from start and end; "—" when neither is known. */
export function callDuration(i: InteractionRecord): string {
  let sec: number | null = typeof i.duration_sec === 'number' && i.duration_sec >= 0 ? i.duration_sec : null;
  if (sec === null) {
    const a = parseServerTime(i.started_at);
    const b = parseServerTime(i.ended_at);
    if (a && b && b.getTime() >= a.getTime()) sec = (b.getTime() - a.getTime()) / 1000;
  }
  if (sec === null) return '—';
  const s = Math.round(sec);
  return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, '0')}`;
}

/** "DD.MM.YY, HH:MM" in the company's time zone; empty when unknown. */
export function callTime(at: string | null | undefined): string {
  const d = parseServerTime(at);
  if (!d) return '';
  return formatShortDateTime(d).replace(' ', ', ');
}

/** A call can get its AI note when there is something to transcribe and no summary yet. */
export function offersAiNote(i: InteractionRecord): boolean {
  return !!(i.recording_path || i.transcript) && !i.summary;
}

/** "YYYY-MM-DD" as "DD.MM.YYYY"; other text as it stands. */
export function germanDate(date: string): string {
  const m = /^(\d{4})-(\d{2})-(\d{2})/.exec(date);
  return m ? `${m[3]}.${m[2]}.${m[1]}` : date;
}

/** Only HTTP and HTTPS addresses become links. */
export function isWebAddress(url: string | null | undefined): boolean {
  return /^https?:\/\//i.test((url ?? '').trim());
}

/** A website as a link: without a scheme the secure one is put in front. */
export function websiteHref(website: string): string {
  const w = website.trim();
  return isWebAddress(w) ? w : `https://${w}`;
}

/** The photo address with the revision, so that a new photo is not taken from a cache. */
export function photoSrc(photoUrl: string | null | undefined, rev: number | null | undefined): string | null {
  if (!photoUrl) return null;
  if (rev === null || rev === undefined) return photoUrl;
  return `${photoUrl}${photoUrl.includes('?') ? '&' : '?'}v=${rev}`;
}

// --- dossier -----------------------------------------------------------------

export interface DossierJob {
  id?: number | string;
  auftrag_nr?: string | null;
  titel?: string | null;
  status?: string | null;
  datum?: string | null;
  url?: string | null;
}

export interface DossierDocument {
  id?: number | string;
  art?: string | null;
  titel?: string | null;
  datum?: string | null;
  url?: string | null;
}

export interface BrennaSource {
  available?: boolean;
  reason?: string | null;
  checked_at?: string | null;
  detail?: string | null;
}

export type DossierView =
  | { kind: 'none' }
  | { kind: 'unavailable'; text: string; retry: boolean }
  | { kind: 'data'; total: number; openTasks: number; jobs: DossierJob[]; documents: DossierDocument[] };

const obj = (v: unknown): Record<string, unknown> => (v && typeof v === 'object' && !Array.isArray(v) ? (v as Record<string, unknown>) : {});
const arr = <X>(v: unknown): X[] => (Array.isArray(v) ? (v as X[]) : []);
const num = (v: unknown): number => (typeof v === 'number' && isFinite(v) ? v : 0);

/**
 * What the dossier cards show. The summary and the lists are read beside the
 * source and, failing that, inside it.
 */
export function dossierView(d: ContactDossier | null | undefined): DossierView {
  const source = d?.sources?.brenna;
  if (!d || !source || typeof source !== 'object') return { kind: 'none' };
  const b = source as BrennaSource & Record<string, unknown>;
  if (!b.available) {
    if (b.reason === 'nicht verbunden') return { kind: 'unavailable', text: T.brennaNotSetUp, retry: false };
    if (b.reason === 'nicht erreichbar') {
      const at = parseServerTime(b.checked_at);
      return { kind: 'unavailable', text: at ? T.brennaUnreachableAt(formatTime(at)) : T.brennaUnreachable, retry: true };
    }
    return { kind: 'unavailable', text: (typeof b.detail === 'string' && b.detail) || T.brennaUnavailable, retry: false };
  }
  const pick = (key: string) => (key in d ? d[key] : b[key]);
  const summary = obj(pick('zusammenfassung'));
  return {
    kind: 'data',
    total: num(summary['auftraege_gesamt']),
    openTasks: num(summary['aufgaben_offen']),
    jobs: arr<DossierJob>(pick('auftraege')),
    documents: arr<DossierDocument>(pick('dokumente')),
  };
}

export function jobTitle(j: DossierJob): string {
  return j.titel || j.auftrag_nr || T.job(j.id ?? '');
}

export function documentKind(doc: DossierDocument): string {
  return doc.art === 'bericht' ? T.report : T.measurement;
}
