// Window arithmetic, free of I/O so that it can be checked by tables.
// Geometries are outer position and outer size in physical pixels; sizes and
// screen areas named "logical" are CSS pixels, d is the device pixel ratio.

export interface Geometry {
  x: number;
  y: number;
  w: number;
  h: number;
}

export interface Size {
  width: number;
  height: number;
}

/** The available screen area (without task bars), logical pixels. */
export interface ScreenArea {
  left: number;
  top: number;
  width: number;
  height: number;
}

export type BubbleContent = 'normal' | 'tall' | 'video';

export const BUBBLE: Size = { width: 344, height: 188 };
export const BUBBLE_TALL: Size = { width: 344, height: 510 };
export const BUBBLE_VIDEO: Size = { width: 420, height: 560 };
export const BUBBLE_EDGE_DISTANCE = 24;
export const SCREEN_MARGIN = 8;
export const FULL_WINDOW: Size = { width: 1180, height: 820 };
export const COMPACT_WINDOW: Size = { width: 440, height: 820 };
export const SMALLEST_ENTERED_SIZE = 280;
export const INSTALLED_APP_WINDOW: Size = { width: 460, height: 740 };
/** The host's own minimum inner size, which the bubble must lift while it shows. */
export const HOST_MIN_SIZE: Size = { width: 360, height: 560 };

function ratio(d: number | null | undefined): number {
  return typeof d === 'number' && Number.isFinite(d) && d > 0 ? d : 1;
}

function finite(...n: number[]): boolean {
  return n.every((v) => typeof v === 'number' && Number.isFinite(v));
}

export function isValidGeometry(g: Geometry | null | undefined): g is Geometry {
  if (!g || !finite(g.x, g.y, g.w, g.h)) return false;
  return g.w > 150 && g.h > 100 && g.x > -8000 && g.x < 8000 && g.y > -8000 && g.y < 8000;
}

export function isBubbleSized(g: Geometry, d?: number | null): boolean {
  const r = ratio(d);
  return g.w <= Math.round((BUBBLE_VIDEO.width + SCREEN_MARGIN) * r) && g.h <= Math.round((BUBBLE_VIDEO.height + SCREEN_MARGIN) * r);
}

/** A stored value as a geometry, or null when it is not one (or not valid). */
export function asGeometry(value: unknown): Geometry | null {
  if (!value || typeof value !== 'object') return null;
  const v = value as Record<string, unknown>;
  const g = { x: v['x'], y: v['y'], w: v['w'], h: v['h'] };
  if (!finite(g.x as number, g.y as number, g.w as number, g.h as number)) return null;
  const geometry = g as Geometry;
  return isValidGeometry(geometry) ? geometry : null;
}

/** Bottom-right corner of the available area, 24 logical pixels in from both edges. */
export function defaultBubbleGeometry(area: ScreenArea, d?: number | null): Geometry {
  const r = ratio(d);
  return {
    x: Math.round((area.left + area.width - BUBBLE.width - BUBBLE_EDGE_DISTANCE) * r),
    y: Math.round((area.top + area.height - BUBBLE.height - BUBBLE_EDGE_DISTANCE) * r),
    w: Math.round(BUBBLE.width * r),
    h: Math.round(BUBBLE.height * r),
  };
}

/** Where the bubble opens: the stored place when it is bubble-sized, else the default. */
export function bubbleEntryGeometry(stored: Geometry | null, area: ScreenArea, d?: number | null): Geometry {
  return stored && isValidGeometry(stored) && isBubbleSized(stored, d) ? stored : defaultBubbleGeometry(area, d);
}

/** The bubble's place to remember: its height is always the plain card's. */
export function bubbleGeometryToStore(g: Geometry, d?: number | null): Geometry | null {
  if (!isValidGeometry(g) || !isBubbleSized(g, d)) return null;
  return { ...g, h: Math.round(BUBBLE.height * ratio(d)) };
}

export function contentSize(content: BubbleContent): Size {
  return content === 'video' ? BUBBLE_VIDEO : content === 'tall' ? BUBBLE_TALL : BUBBLE;
}

/**
 * The bubble grown for taller content: same place, but moved up or left so
 * that it ends at least the margin inside the available area, and never above
 * or left of that margin.
 */
export function grownBubbleGeometry(current: Geometry, content: 'tall' | 'video', area: ScreenArea, d?: number | null): Geometry {
  const r = ratio(d);
  const size = contentSize(content);
  const w = Math.round(size.width * r);
  const h = Math.round(size.height * r);
  const margin = Math.round(SCREEN_MARGIN * r);
  const minX = Math.round(area.left * r) + margin;
  const minY = Math.round(area.top * r) + margin;
  const maxX = Math.round((area.left + area.width) * r) - margin - w;
  const maxY = Math.round((area.top + area.height) * r) - margin - h;
  return {
    x: Math.max(minX, Math.min(current.x, maxX)),
    y: Math.max(minY, Math.min(current.y, maxY)),
    w,
    h,
  };
}

/** Back to the plain card: the remembered place if valid, else shrink where it stands. */
export function shrunkBubbleGeometry(current: Geometry, remembered: Geometry | null, d?: number | null): Geometry {
  if (remembered && isValidGeometry(remembered)) return remembered;
  const r = ratio(d);
  return { x: current.x, y: current.y, w: Math.round(BUBBLE.width * r), h: Math.round(BUBBLE.height * r) };
}

/** Logical inner size from the host's physical answer, rounded. */
export function logicalSize(physical: Size, d?: number | null): Size {
  const r = ratio(d);
  return { width: Math.round(physical.width / r), height: Math.round(physical.height / r) };
}

/**
 * Position that keeps the right and top edges where they were when the inner
 * size changes to `logical` (the frame around the inner area keeps its size).
 */
export function rightAnchoredPosition(outerPos: { x: number; y: number }, outer: Size, inner: Size, logical: Size, d?: number | null): { x: number; y: number } {
  const newOuterWidth = outer.width - inner.width + Math.round(logical.width * ratio(d));
  return { x: outerPos.x + outer.width - newOuterWidth, y: outerPos.y };
}
