// What the call card's summary block and the dossier drawer show of a
// caller's context, worked out without a DOM.
import { initialsOf } from '../../core/avatar';
import { formatDate, formatMonthYear, formatShortDateTime, formatTime, parseServerTime, sameBerlinDay } from '../../core/server-time';
import type { CallerCall, CallerContext } from './api';
import { CALL_CATEGORIES, CONTEXT_TEXTS as C, DOSSIER_TEXTS as D } from './texts';

export type SummaryVariant = 'voll' | 'kurz';

export interface Chip {
  text: string;
  /** The job system's category, highlighted in the drawer. */
  brenna: boolean;
}

export interface SummaryModel {
  company: string;
  chips: Chip[];
  facts: string;
  last: string;
  openPoints: string;
  quote: string;
  /** "Akte öffnen", or in the compact window "Im großen Fenster öffnen". */
  action: string;
}

const DAY_MS = 86_400_000;
const count = (n: unknown) => (typeof n === 'number' && Number.isFinite(n) ? n : 0);
const text = (s: unknown) => (typeof s === 'string' ? s.trim() : typeof s === 'number' ? String(s) : '');

export function companyOf(ctx: CallerContext): string {
  return text(ctx.hub?.[0]?.organization_name) || text(ctx.brenna?.match?.primary?.firma);
}

/** The job system's category, then every role of every company contact, once each. */
export function chipsOf(ctx: CallerContext, max = Infinity): Chip[] {
  const chips: Chip[] = [];
  const add = (t: string, brenna: boolean) => {
    if (t && !chips.some((c) => c.text === t)) chips.push({ text: t, brenna });
  };
  add(text(ctx.brenna?.match?.primary?.kategorie), true);
  for (const h of ctx.hub ?? []) for (const r of h.roles ?? []) add(text(r.role), false);
  return chips.slice(0, max);
}

/** The newest call of the history. */
export function newestCall(ctx: CallerContext): CallerCall | null {
  let best: CallerCall | null = null;
  let bestAt = -Infinity;
  for (const c of ctx.history?.calls ?? []) {
    const at = parseServerTime(c.started_at)?.getTime() ?? -Infinity;
    if (best === null || at > bestAt) [best, bestAt] = [c, at];
  }
  return best;
}

/** Whole days since the call, in words. */
export function ageText(days: number): string {
  if (days <= 0) return C.age.today;
  if (days === 1) return C.age.yesterday;
  if (days < 7) return C.age.days(days);
  if (days < 14) return C.age.lastWeek;
  if (days < 60) return C.age.weeks(Math.round(days / 7));
  return C.age.months(Math.round(days / 30));
}

export function summaryModel(ctx: CallerContext, variant: SummaryVariant, { ringing = false, now = Date.now() } = {}): SummaryModel | null {
  const full = variant === 'voll';
  const context = ctx.brenna?.match?.context;
  const stats = ctx.history?.stats;
  const facts: string[] = [];
  const orders = count(context?.auftraege_gesamt);
  if (orders > 0) facts.push(C.orders(orders));
  const projects = context?.projekte?.length ?? 0;
  if (projects > 0) facts.push(C.projects(projects));
  const total = count(stats?.total);
  if (total > 0) facts.push(C.calls(total));
  const firstAt = parseServerTime(stats?.first_at);
  if (full && firstAt) facts.push(C.since(formatMonthYear(firstAt)));

  let last = '';
  const newest = newestCall(ctx);
  const newestAt = parseServerTime(newest?.started_at);
  if (full && newest && newestAt) {
    const who = text(newest.answered_by?.name) || text(newest.answered_by?.ext);
    last = C.last(ageText(Math.floor((now - newestAt.getTime()) / DAY_MS))) + (who ? ` · ${who}` : '');
  }
  const open = count(stats?.open_items);
  const model: SummaryModel = {
    company: companyOf(ctx),
    chips: chipsOf(ctx, full ? 3 : 1),
    facts: facts.join(' · '),
    last,
    openPoints: open > 0 ? C.openPoints(open) : '',
    quote: full && !ringing ? text(newest?.summary) : '',
    action: full ? C.open : C.openLarge,
  };
  const empty = !model.company && model.chips.length === 0 && !model.facts && !model.last && !model.openPoints;
  return empty ? null : model;
}

// --- the drawer ---------------------------------------------------------------

export interface DossierHead {
  name: string;
  initials: string;
  sub: string;
  chips: Chip[];
}

export function dossierHead(ctx: CallerContext | null, call: { name?: string | null; number?: string | null }): DossierHead {
  const c = ctx ?? {};
  const name = text(c.hub?.[0]?.display_name) || text(c.brenna?.match?.primary?.fullname) || text(call.name) || D.unknownCaller;
  return {
    name,
    // The first two letters of the name.
    initials: name === D.unknownCaller ? '?' : [...name.replace(/[^\p{L}\p{N}]/gu, '')].slice(0, 2).join('').toUpperCase() || initialsOf(name),
    sub: [companyOf(c), text(call.number)].filter(Boolean).join(' · '),
    chips: chipsOf(c),
  };
}

export function statsLine(ctx: CallerContext): { label: string; value: string }[] | null {
  const s = ctx.history?.stats;
  const total = count(s?.total);
  if (total <= 0) return null;
  const out = [{ label: '', value: D.stats.calls(total) }];
  if (count(s?.missed) > 0) out.push({ label: D.stats.missed, value: String(count(s?.missed)) });
  if (count(s?.open_items) > 0) out.push({ label: D.stats.openPoints, value: String(count(s?.open_items)) });
  const first = dayText(s?.first_at);
  if (first) out.push({ label: D.stats.since, value: first });
  return out;
}

/** "heute HH:MM" for a call of today (Berlin time), else "DD.MM.YY HH:MM". */
export function callWhen(startedAt: string | null | undefined, now = new Date()): string {
  const d = parseServerTime(startedAt);
  if (!d) return '';
  return sameBerlinDay(d, now) ? D.calls.today(formatTime(d)) : formatShortDateTime(d);
}

export function callKind(c: CallerCall): string {
  if (c.missed) return D.calls.missed;
  return c.direction === 'in' ? D.calls.incoming : D.calls.outgoing;
}

/** "m:ss min" from one minute on, else "s s"; empty without a duration. */
export function durationText(seconds: number | null | undefined): string {
  if (typeof seconds !== 'number' || !Number.isFinite(seconds) || seconds < 0) return '';
  const s = Math.round(seconds);
  return s >= 60 ? D.calls.minutes(Math.floor(s / 60), s % 60) : D.calls.seconds(s);
}

export function categoryText(id: string | null | undefined): string {
  const v = text(id);
  return CALL_CATEGORIES[v] ?? v;
}

/** "DD.MM.YYYY"; a bare date is a calendar day and is not moved between time zones. */
export function dayText(value: string | null | undefined): string {
  const bare = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text(value));
  if (bare) return `${bare[3]}.${bare[2]}.${bare[1]}`;
  const d = parseServerTime(value);
  return d ? formatDate(d) : '';
}

export function openItemText(item: { title?: string; owner?: string; due?: string | null }): string {
  const due = dayText(item.due);
  const owner = item.owner === 'kunde' ? D.calls.ownerCustomer : D.calls.ownerUs;
  return `${text(item.title)} · ${owner}${due ? D.calls.due(due) : ''}`;
}

export function callUnfolds(c: CallerCall): boolean {
  return !!(text(c.summary) || text(c.outcome) || text(c.note) || (c.open_items?.length ?? 0) > 0);
}

export function hasTenantSection(ctx: CallerContext): boolean {
  const immo = ctx.brenna?.match?.immo;
  return !!immo && !!(text(immo.liegenschaft) || text(immo.einheit_nr) || text(immo.vertrag_nr) || (immo.offene_vorgaenge?.length ?? 0) > 0);
}

export function hasBrennaData(ctx: CallerContext): boolean {
  const c = ctx.brenna?.match?.context;
  return !!c && [c.auftraege, c.projekte, c.objekte, c.offene_aufgaben].some((l) => (l?.length ?? 0) > 0);
}

export function objectAddress(o: { strasse?: string; hausnr?: string; plz?: string; ort?: string }): string {
  return [[text(o.strasse), text(o.hausnr)].filter(Boolean).join(' '), [text(o.plz), text(o.ort)].filter(Boolean).join(' ')].filter(Boolean).join(', ');
}

export function customerName(c: { company?: string; firstName?: string; lastName?: string }): string {
  return text(c.company) || [text(c.firstName), text(c.lastName)].filter(Boolean).join(' ') || D.erp.customerFallback;
}

export function customerMeta(c: { number?: string; city?: string; email?: string }): string {
  return [text(c.number) ? D.erp.number(text(c.number)) : '', text(c.city), text(c.email)].filter(Boolean).join(' · ');
}

export { text as plainText };
