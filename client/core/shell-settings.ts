// The shell's settings in local storage. Reads validate what they find: a
// stored value from an older client or a hand edit must not break the start.
import { readJson, readText, remove, writeJson, writeText } from './storage';
import { asGeometry, COMPACT_WINDOW, FULL_WINDOW, type Geometry } from './window-geometry';

export const KEYS = {
  theme: 'tavrin:theme',
  viewMode: 'tavrin:viewmode',
  winSizes: 'tavrin:winsizes',
  tweaks: 'tavrin:tweaks',
  normalGeo: 'tavrin:normalGeo',
  bubbleGeo: 'tavrin:bubbleGeo',
  railOrder: 'tavrin:railorder',
  callsSeenAt: 'tavrin:callsSeenAt',
  callsSeenId: 'tavrin:callsSeenId',
} as const;

export type Theme = 'dark' | 'light';
export type ViewMode = 'full' | 'compact' | 'mobile';
export type CallScope = 'own' | 'team' | 'all';

export interface WindowSizes {
  fullW: number;
  fullH: number;
  compactW: number;
  compactH: number;
}

export interface ShellTweaks {
  density: string;
  callDemo: 'idle' | 'active';
  callScope: CallScope;
  doorcamAutoBig: boolean;
}

export const DEFAULT_SIZES: WindowSizes = {
  fullW: FULL_WINDOW.width,
  fullH: FULL_WINDOW.height,
  compactW: COMPACT_WINDOW.width,
  compactH: COMPACT_WINDOW.height,
};

export const DEFAULT_TWEAKS: ShellTweaks = {
  density: 'regular',
  callDemo: 'idle',
  callScope: 'team',
  doorcamAutoBig: false,
};

const VIEW_MODES: readonly ViewMode[] = ['full', 'compact', 'mobile'];
const CALL_SCOPES: readonly CallScope[] = ['own', 'team', 'all'];

export function readTheme(): Theme {
  return readText(KEYS.theme) === 'light' ? 'light' : 'dark';
}

export function writeTheme(theme: Theme): void {
  writeText(KEYS.theme, theme);
}

export function isViewMode(v: unknown): v is ViewMode {
  return typeof v === 'string' && (VIEW_MODES as readonly string[]).includes(v);
}

/** The stored view mode, or null when none (or none valid) is stored. */
export function readViewMode(): ViewMode | null {
  const v = readText(KEYS.viewMode);
  return isViewMode(v) ? v : null;
}

export function writeViewMode(mode: ViewMode): void {
  writeText(KEYS.viewMode, mode);
}

function isPositiveNumber(v: unknown): v is number {
  return typeof v === 'number' && Number.isFinite(v) && v > 0;
}

/** Stored fields override the defaults one by one. */
export function readWindowSizes(): WindowSizes {
  const stored = readJson(KEYS.winSizes);
  const out = { ...DEFAULT_SIZES };
  if (stored && typeof stored === 'object') {
    for (const key of Object.keys(out) as (keyof WindowSizes)[]) {
      const v = (stored as Record<string, unknown>)[key];
      if (isPositiveNumber(v)) out[key] = v;
    }
  }
  return out;
}

export function writeWindowSizes(sizes: WindowSizes): void {
  writeJson(KEYS.winSizes, sizes);
}

export function sizeForMode(sizes: WindowSizes, mode: ViewMode): { width: number; height: number } {
  return mode === 'compact' ? { width: sizes.compactW, height: sizes.compactH } : { width: sizes.fullW, height: sizes.fullH };
}

/** Older clients kept two switches instead of the call scope. */
export function migrateCallScope(stored: Record<string, unknown>): CallScope {
  const scope = stored['callScope'];
  if (typeof scope === 'string' && (CALL_SCOPES as readonly string[]).includes(scope)) return scope as CallScope;
  if (stored['showCallboard'] === true) return 'all';
  if (stored['showTeamCalls'] === false) return 'own';
  return 'team';
}

export function readTweaks(): ShellTweaks {
  const stored = readJson(KEYS.tweaks);
  if (!stored || typeof stored !== 'object' || Array.isArray(stored)) return { ...DEFAULT_TWEAKS };
  const s = stored as Record<string, unknown>;
  return {
    ...DEFAULT_TWEAKS,
    ...(typeof s['density'] === 'string' ? { density: s['density'] } : {}),
    ...(s['callDemo'] === 'idle' || s['callDemo'] === 'active' ? { callDemo: s['callDemo'] } : {}),
    ...(typeof s['doorcamAutoBig'] === 'boolean' ? { doorcamAutoBig: s['doorcamAutoBig'] } : {}),
    callScope: migrateCallScope(s),
  };
}

export function writeTweaks(tweaks: ShellTweaks): void {
  writeJson(KEYS.tweaks, tweaks);
}

export function readGeometry(key: typeof KEYS.normalGeo | typeof KEYS.bubbleGeo): Geometry | null {
  return asGeometry(readJson(key));
}

export function writeGeometry(key: typeof KEYS.normalGeo | typeof KEYS.bubbleGeo, g: Geometry): void {
  writeJson(key, { x: g.x, y: g.y, w: g.w, h: g.h });
}

/**
 * The user's rail order: unknown ids dropped, missing ones appended in
 * default order; an empty or unreadable list gives the default order.
 */
export function readRailOrder(defaultOrder: readonly string[]): string[] {
  const stored = readJson(KEYS.railOrder);
  if (!Array.isArray(stored) || stored.length === 0) return [...defaultOrder];
  const known = new Set(defaultOrder);
  const out: string[] = [];
  for (const id of stored) {
    if (typeof id === 'string' && known.has(id) && !out.includes(id)) out.push(id);
  }
  if (out.length === 0) return [...defaultOrder];
  for (const id of defaultOrder) if (!out.includes(id)) out.push(id);
  return out;
}

export function writeRailOrder(order: readonly string[]): void {
  writeJson(KEYS.railOrder, order);
}

export function readCallsSeenAt(): number {
  const n = Number(readText(KEYS.callsSeenAt));
  return Number.isFinite(n) && n > 0 ? n : 0;
}

/** The newest interaction listed when the calls were last seen; null when unknown. */
export function readCallsSeenId(): number | null {
  const n = Number(readText(KEYS.callsSeenId));
  return Number.isInteger(n) && n > 0 ? n : null;
}

/**
 * Marks the calls as seen now. The service stamps calls to the second, so a
 * call of the very second of the mark is told apart by its id: listed then
 * (`newestId` or older) it was seen, newer it was not.
 */
export function markCallsSeen(now: number = Date.now(), newestId?: number | null): void {
  writeText(KEYS.callsSeenAt, String(now));
  if (newestId) writeText(KEYS.callsSeenId, String(newestId));
  else remove(KEYS.callsSeenId);
}
