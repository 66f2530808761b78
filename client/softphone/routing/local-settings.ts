// What routing keeps on this device: the forwarding templates, the last
// presented number chosen (so that switching suppression off goes back to
// it) and whether the right column is shown as tiles or as a rail. Stored
// templates may come from older builds or hand edits, so they are normalised
// whenever they are read.
import { readJson, readText, writeJson, writeText } from '../../core/storage';
import type { ForwardType } from './api';

export const PRESETS_KEY = 'tavrin:fwdPresets';
export const LAST_CLIP_KEY = 'tavrin:lastClip';
export const REACHCOL_KEY = 'tavrin:reachcol';

export interface ForwardPreset {
  id: string;
  label: string;
  type: ForwardType;
  target: string;
}

const TYPES: readonly ForwardType[] = ['always', 'busy', 'noanswer'];
const LABEL_MAX = 40;
const TARGET_MAX = 32;
export const DEFAULT_PRESET_LABEL = 'Umleitung';

/** Cuts by characters, not UTF-16 units, so that no half of a pair is left. */
function cut(text: string, max: number): string {
  const chars = Array.from(text);
  return chars.length > max ? chars.slice(0, max).join('') : text;
}

export function normalisePresets(raw: unknown, now: number): ForwardPreset[] {
  if (!Array.isArray(raw)) return [];
  const out: ForwardPreset[] = [];
  raw.forEach((item: unknown, index) => {
    if (!item || typeof item !== 'object') return;
    const o = item as Record<string, unknown>;
    const target = typeof o.target === 'string' ? o.target.trim() : typeof o.target === 'number' ? String(o.target) : '';
    if (!target) return;
    const id = typeof o.id === 'string' && o.id ? o.id : typeof o.id === 'number' ? String(o.id) : `p${index}-${now}`;
    const label = typeof o.label === 'string' && o.label ? cut(o.label, LABEL_MAX) : DEFAULT_PRESET_LABEL;
    const type = TYPES.includes(o.type as ForwardType) ? (o.type as ForwardType) : 'always';
    out.push({ id, label, type, target: cut(target, TARGET_MAX) });
  });
  return out;
}

export function readPresets(now: number): ForwardPreset[] {
  return normalisePresets(readJson(PRESETS_KEY), now);
}

export function writePresets(list: readonly ForwardPreset[]): void {
  writeJson(PRESETS_KEY, list);
}

/** The last non-anonymous number chosen; empty text for the standard number. */
export function readLastClip(): string {
  return readText(LAST_CLIP_KEY) ?? '';
}

export function writeLastClip(value: string): void {
  writeText(LAST_CLIP_KEY, value);
}

export type ColumnShape = 'full' | 'mini';

export function readColumnShape(): ColumnShape {
  return readText(REACHCOL_KEY) === 'mini' ? 'mini' : 'full';
}

export function writeColumnShape(shape: ColumnShape): void {
  writeText(REACHCOL_KEY, shape);
}
