// The window sizes as typed in the settings: kept as text while the user
// types, settled when "Fertig" stores them.
import type { WindowSizes } from '../../core/shell-settings';
import { SMALLEST_ENTERED_SIZE } from '../../core/window-geometry';

export type SizeField = keyof WindowSizes;
export type SizeDraft = Record<SizeField, string>;

export const SIZE_FIELDS: readonly SizeField[] = ['fullW', 'fullH', 'compactW', 'compactH'];

export function draftOf(sizes: WindowSizes): SizeDraft {
  return { fullW: String(sizes.fullW), fullH: String(sizes.fullH), compactW: String(sizes.compactW), compactH: String(sizes.compactH) };
}

/** Rounded and raised to the smallest size; a field that holds no number keeps the stored value. */
export function settleSize(text: string, stored: number): number {
  const n = text.trim() === '' ? NaN : Number(text.replace(',', '.'));
  if (!Number.isFinite(n)) return stored;
  return Math.max(SMALLEST_ENTERED_SIZE, Math.round(n));
}

export function settleSizes(draft: SizeDraft, stored: WindowSizes): WindowSizes {
  return {
    fullW: settleSize(draft.fullW, stored.fullW),
    fullH: settleSize(draft.fullH, stored.fullH),
    compactW: settleSize(draft.compactW, stored.compactW),
    compactH: settleSize(draft.compactH, stored.compactH),
  };
}
