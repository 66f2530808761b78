import { describe, expect, it } from 'vitest';
import {
  DEFAULT_SIZES,
  DEFAULT_TWEAKS,
  KEYS,
  markCallsSeen,
  migrateCallScope,
  readCallsSeenAt,
  readGeometry,
  readRailOrder,
  readTheme,
  readTweaks,
  readViewMode,
  readWindowSizes,
  writeTweaks,
  writeViewMode,
} from './shell-settings';
import { replaceStore, type KeyValueStore } from './storage';

const throwing: KeyValueStore = {
  getItem: () => {
    throw new DOMException('denied', 'SecurityError');
  },
  setItem: () => {
    throw new DOMException('full', 'QuotaExceededError');
  },
  removeItem: () => {
    throw new DOMException('denied', 'SecurityError');
  },
};

describe('storage failures give the defaults', () => {
  it.each([
    ['a store that throws', throwing],
    ['no store at all', null],
  ])('%s', (_name, store) => {
    replaceStore(store);
    expect(readTheme()).toBe('dark');
    expect(readViewMode()).toBeNull();
    expect(readWindowSizes()).toEqual(DEFAULT_SIZES);
    expect(readTweaks()).toEqual(DEFAULT_TWEAKS);
    expect(readGeometry(KEYS.normalGeo)).toBeNull();
    expect(readRailOrder(['dash', 'phone'])).toEqual(['dash', 'phone']);
    expect(readCallsSeenAt()).toBe(0);
    expect(() => {
      writeViewMode('compact');
      writeTweaks(DEFAULT_TWEAKS);
      markCallsSeen();
    }).not.toThrow();
  });
});

describe('stored values', () => {
  it.each([
    ['garbage', 'not json', DEFAULT_SIZES],
    ['some fields', '{"compactW":500,"fullH":900}', { ...DEFAULT_SIZES, compactW: 500, fullH: 900 }],
    ['wrong types and negatives ignored', '{"fullW":"1300","compactH":-5,"fullH":700}', { ...DEFAULT_SIZES, fullH: 700 }],
    ['an array', '[1,2]', DEFAULT_SIZES],
  ])('window sizes: %s', (_name, text, expected) => {
    localStorage.setItem(KEYS.winSizes, text);
    expect(readWindowSizes()).toEqual(expected);
  });

  it.each([
    ['light', 'light'],
    ['dark', 'dark'],
    ['sepia', 'dark'],
  ])('theme %s reads as %s', (stored, expected) => {
    localStorage.setItem(KEYS.theme, stored);
    expect(readTheme()).toBe(expected);
  });

  it.each([
    ['compact', 'compact'],
    ['mobile', 'mobile'],
    ['tablet', null],
  ])('view mode %s reads as %s', (stored, expected) => {
    localStorage.setItem(KEYS.viewMode, stored);
    expect(readViewMode()).toBe(expected);
  });

  it('ignores stored geometries that are not valid', () => {
    localStorage.setItem(KEYS.normalGeo, '{"x":-32000,"y":-32000,"w":160,"h":28}');
    localStorage.setItem(KEYS.bubbleGeo, '{"x":"10","y":10,"w":344,"h":188}');
    expect(readGeometry(KEYS.normalGeo)).toBeNull();
    expect(readGeometry(KEYS.bubbleGeo)).toBeNull();
    localStorage.setItem(KEYS.normalGeo, '{"x":10,"y":20,"w":1180,"h":820}');
    expect(readGeometry(KEYS.normalGeo)).toEqual({ x: 10, y: 20, w: 1180, h: 820 });
  });

  it('rail order: unknown ids dropped, missing ones appended in default order', () => {
    const order = ['dash', 'phone', 'hist', 'chat'];
    localStorage.setItem(KEYS.railOrder, '["chat","gone","dash","chat"]');
    expect(readRailOrder(order)).toEqual(['chat', 'dash', 'phone', 'hist']);
    localStorage.setItem(KEYS.railOrder, '[]');
    expect(readRailOrder(order)).toEqual(order);
  });

  it('calls seen: set through __markCallsSeen time, 0 by default', () => {
    expect(readCallsSeenAt()).toBe(0);
    markCallsSeen(1_700_000_000_000);
    expect(localStorage.getItem(KEYS.callsSeenAt)).toBe('1700000000000');
    expect(readCallsSeenAt()).toBe(1_700_000_000_000);
  });
});

describe('shell tweaks', () => {
  it.each<[string, Record<string, unknown>, string]>([
    ['valid scope wins', { callScope: 'own', showCallboard: true }, 'own'],
    ['old board switch on', { showCallboard: true, showTeamCalls: false }, 'all'],
    ['old team switch off', { showTeamCalls: false }, 'own'],
    ['old team switch on', { showTeamCalls: true }, 'team'],
    ['unknown scope, no old fields', { callScope: 'world' }, 'team'],
    ['nothing', {}, 'team'],
  ])('call scope: %s', (_name, stored, expected) => {
    expect(migrateCallScope(stored)).toBe(expected);
  });

  it('stored fields override the defaults, invalid ones do not', () => {
    localStorage.setItem(KEYS.tweaks, JSON.stringify({ density: 'compact', callDemo: 'ringing', doorcamAutoBig: true, showCallboard: true }));
    expect(readTweaks()).toEqual({ density: 'compact', callDemo: 'idle', callScope: 'all', doorcamAutoBig: true });
  });
});
