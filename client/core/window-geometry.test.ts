import { describe, expect, it } from 'vitest';
import {
  bubbleEntryGeometry,
  bubbleGeometryToStore,
  defaultBubbleGeometry,
  grownBubbleGeometry,
  isBubbleSized,
  isValidGeometry,
  shrunkBubbleGeometry,
  type Geometry,
} from './window-geometry';

const FULL_HD = { left: 0, top: 0, width: 1920, height: 1040 };

describe('isValidGeometry', () => {
  it.each<[string, Geometry, boolean]>([
    ['ordinary window', { x: 100, y: 50, w: 1180, h: 820 }, true],
    ['smallest accepted', { x: 0, y: 0, w: 151, h: 101 }, true],
    ['too narrow', { x: 0, y: 0, w: 150, h: 400 }, false],
    ['too low', { x: 0, y: 0, w: 400, h: 100 }, false],
    ['far left of every screen', { x: -8000, y: 0, w: 400, h: 400 }, false],
    ['just inside the left limit', { x: -7999, y: 0, w: 400, h: 400 }, true],
    ['minimised window on Windows', { x: -32000, y: -32000, w: 160, h: 28 }, false],
    ['far below', { x: 0, y: 8000, w: 400, h: 400 }, false],
    ['not a number', { x: Number.NaN, y: 0, w: 400, h: 400 }, false],
  ])('%s', (_name, g, valid) => {
    expect(isValidGeometry(g)).toBe(valid);
  });
});

describe('isBubbleSized', () => {
  it.each<[number, number, number, boolean]>([
    // d, w, h -> bubble-sized: limit round(428 d) x round(568 d)
    [1, 344, 188, true],
    [1, 428, 568, true],
    [1, 429, 568, false],
    [1, 428, 569, false],
    [1, 1180, 820, false],
    [1.5, 642, 852, true],
    [1.5, 643, 852, false],
    [1.5, 516, 282, true],
    [1.5, 1770, 1230, false],
  ])('d=%s %sx%s -> %s', (d, w, h, expected) => {
    expect(isBubbleSized({ x: 0, y: 0, w, h }, d)).toBe(expected);
  });

  it('takes d as 1 when unknown', () => {
    expect(isBubbleSized({ x: 0, y: 0, w: 428, h: 568 }, Number.NaN)).toBe(true);
    expect(isBubbleSized({ x: 0, y: 0, w: 429, h: 568 }, undefined)).toBe(false);
  });
});

describe('default bubble place', () => {
  it.each([
    [1, FULL_HD, { x: 1552, y: 828, w: 344, h: 188 }],
    [1.5, { left: 0, top: 0, width: 1280, height: 693 }, { x: 1368, y: 722, w: 516, h: 282 }],
    [1, { left: 1920, top: 0, width: 1280, height: 984 }, { x: 2832, y: 772, w: 344, h: 188 }],
  ])('d=%s', (d, area, expected) => {
    expect(defaultBubbleGeometry(area, d)).toEqual(expected);
  });

  it('uses the stored place only when it is a bubble-sized, valid geometry', () => {
    const stored = { x: 40, y: 60, w: 344, h: 188 };
    expect(bubbleEntryGeometry(stored, FULL_HD, 1)).toEqual(stored);
    expect(bubbleEntryGeometry({ ...stored, w: 1180, h: 820 }, FULL_HD, 1)).toEqual(defaultBubbleGeometry(FULL_HD, 1));
    expect(bubbleEntryGeometry({ ...stored, x: -9000 }, FULL_HD, 1)).toEqual(defaultBubbleGeometry(FULL_HD, 1));
    expect(bubbleEntryGeometry(null, FULL_HD, 1)).toEqual(defaultBubbleGeometry(FULL_HD, 1));
  });

  it('stores the bubble with the plain card height', () => {
    expect(bubbleGeometryToStore({ x: 10, y: 20, w: 344, h: 510 }, 1)).toEqual({ x: 10, y: 20, w: 344, h: 188 });
    expect(bubbleGeometryToStore({ x: 10, y: 20, w: 516, h: 765 }, 1.5)).toEqual({ x: 10, y: 20, w: 516, h: 282 });
    expect(bubbleGeometryToStore({ x: 10, y: 20, w: 1180, h: 820 }, 1)).toBeNull();
    expect(bubbleGeometryToStore({ x: 10, y: 20, w: 100, h: 188 }, 1)).toBeNull();
  });
});

describe('growing the bubble', () => {
  const SMALL = { left: 0, top: 0, width: 1024, height: 500 };
  it.each<[string, number, typeof FULL_HD, Geometry, 'tall' | 'video', Geometry]>([
    ['room enough: stays', 1, FULL_HD, { x: 200, y: 100, w: 344, h: 188 }, 'tall', { x: 200, y: 100, w: 344, h: 510 }],
    ['near the bottom: moves up to 8 px above', 1, FULL_HD, { x: 1552, y: 828, w: 344, h: 188 }, 'video', { x: 1492, y: 472, w: 420, h: 560 }],
    ['near the bottom at d=1.5: 12 px margin', 1.5, FULL_HD, { x: 2328, y: 1242, w: 516, h: 282 }, 'video', { x: 2238, y: 708, w: 630, h: 840 }],
    ['screen lower than the bubble: pinned to the top margin', 1, SMALL, { x: 100, y: 100, w: 344, h: 188 }, 'video', { x: 100, y: 8, w: 420, h: 560 }],
    ['left of the screen: pulled in', 1, FULL_HD, { x: -50, y: 100, w: 344, h: 188 }, 'tall', { x: 8, y: 100, w: 344, h: 510 }],
  ])('%s', (_name, d, area, current, content, expected) => {
    expect(grownBubbleGeometry(current, content, area, d)).toEqual(expected);
  });

  it('shrinks back to the remembered place, or in place when none is valid', () => {
    const current = { x: 1492, y: 472, w: 420, h: 560 };
    expect(shrunkBubbleGeometry(current, { x: 1552, y: 828, w: 344, h: 188 }, 1)).toEqual({ x: 1552, y: 828, w: 344, h: 188 });
    expect(shrunkBubbleGeometry(current, null, 1.5)).toEqual({ x: 1492, y: 472, w: 516, h: 282 });
    expect(shrunkBubbleGeometry(current, { x: 0, y: 0, w: 10, h: 10 }, 1)).toEqual({ x: 1492, y: 472, w: 344, h: 188 });
  });
});
