// Paints the frames a host relay hands over (data: URLs, up to 30 a second).
// A new address on an image element per frame makes the page parse and keep
// every one of them; decoding straight to a bitmap and drawing it on a canvas
// does not. While one frame decodes, only the newest of those that arrive
// meanwhile is kept, and a decoded frame waits until the one painted before
// it has reached the screen: a slow machine or a window that shows fewer
// frames than the camera sends decodes fewer, and never shows older ones. Frames are decoded at the size
// they are shown at, so a small preview does not draw and hand on a camera's
// full picture thirty times a second.
export interface FrameSink {
  push(dataUrl: string): void;
  dispose(): void;
}

export interface Bitmap {
  width: number;
  height: number;
  close?(): void;
}

export interface BitmapSinkDeps<B extends Bitmap> {
  decode(blob: Blob): Promise<B>;
  paint(bitmap: B): void;
  /** Resolves once what was painted is on the screen (the next animation frame); at once when not given. */
  painted?(): Promise<void>;
  /** A frame that could not be shown. */
  onError?(): void;
}

const BASE64 = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
const SEXTET = new Int16Array(128).fill(-1);
for (let i = 0; i < BASE64.length; i++) SEXTET[BASE64.charCodeAt(i)] = i;

/**
 * The bytes of standard base64 text (with or without "=" padding) from
 * `start` on, or null when it is not such text. Straight into bytes: going
 * through atob's string and copying that costs several times as much at
 * thirty pictures a second.
 */
export function base64Bytes(text: string, start = 0): Uint8Array<ArrayBuffer> | null {
  let end = text.length;
  if (end > start && text.charCodeAt(end - 1) === 61) end--;
  if (end > start && text.charCodeAt(end - 1) === 61) end--;
  const n = end - start;
  if (n % 4 === 1) return null;
  const bytes = new Uint8Array(Math.floor((n * 3) / 4));
  let o = 0;
  let i = start;
  for (; i + 4 <= end; i += 4) {
    const a = SEXTET[text.charCodeAt(i)] ?? -1;
    const b = SEXTET[text.charCodeAt(i + 1)] ?? -1;
    const c = SEXTET[text.charCodeAt(i + 2)] ?? -1;
    const d = SEXTET[text.charCodeAt(i + 3)] ?? -1;
    if ((a | b | c | d) < 0) return null;
    const v = (a << 18) | (b << 12) | (c << 6) | d;
    bytes[o++] = v >> 16;
    bytes[o++] = (v >> 8) & 255;
    bytes[o++] = v & 255;
  }
  if (i < end) {
    const a = SEXTET[text.charCodeAt(i)] ?? -1;
    const b = SEXTET[text.charCodeAt(i + 1)] ?? -1;
    const c = i + 2 < end ? (SEXTET[text.charCodeAt(i + 2)] ?? -1) : 0;
    if ((a | b | c) < 0) return null;
    const v = (a << 18) | (b << 12) | (c << 6);
    bytes[o++] = v >> 16;
    if (i + 2 < end) bytes[o++] = (v >> 8) & 255;
  }
  return bytes;
}

/** The bytes of a base64 data: URL, or null when it is none. */
export function dataUrlToBlob(dataUrl: string): Blob | null {
  const m = /^data:([^;,]*)((?:;[^;,]*)*);base64,/.exec(dataUrl);
  if (!m) return null;
  const bytes = base64Bytes(dataUrl, m[0].length);
  return bytes && new Blob([bytes], { type: m[1] || 'application/octet-stream' });
}

export function createBitmapSink<B extends Bitmap>(deps: BitmapSinkDeps<B>): FrameSink {
  let busy = false;
  let waiting: string | null = null;
  let disposed = false;
  // The last painted frame's way to the screen. The next frame decodes
  // meanwhile but is painted only after it: at most one paint per screen
  // frame, and no more than one decode ahead of what the window shows.
  let onScreen: Promise<void> = Promise.resolve();
  let leave!: () => void;
  const gone = new Promise<void>((resolve) => (leave = resolve));

  const show = async (dataUrl: string): Promise<void> => {
    busy = true;
    try {
      const blob = dataUrlToBlob(dataUrl);
      if (!blob) throw new Error('kein data:-Bild');
      const bitmap = await deps.decode(blob);
      await Promise.race([onScreen, gone]);
      if (!disposed) {
        deps.paint(bitmap);
        onScreen = deps.painted?.() ?? Promise.resolve();
      }
      bitmap.close?.();
    } catch {
      if (!disposed) deps.onError?.();
    } finally {
      busy = false;
      const next = waiting;
      waiting = null;
      if (next !== null && !disposed) void show(next);
    }
  };

  return {
    push(dataUrl) {
      if (disposed) return;
      if (busy) waiting = dataUrl;
      else void show(dataUrl);
    },
    dispose() {
      disposed = true;
      waiting = null;
      leave();
    },
  };
}

export interface Size {
  width: number;
  height: number;
}

/**
 * The width to decode a picture of `natural` size at so that it fills `box`
 * (device pixels) without distortion, or null for its own size: a box not
 * laid out yet, or one as large as the picture (it is never enlarged).
 */
export function decodeWidth(natural: Size | null, box: Size): number | null {
  if (!natural || natural.width <= 0 || natural.height <= 0 || box.width <= 0 || box.height <= 0) return null;
  const width = Math.ceil(Math.min(box.width, (box.height * natural.width) / natural.height));
  return width < natural.width ? width : null;
}

const nextAnimationFrame = () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));

/** Draws on a canvas, which takes the size of the decoded picture (at most the size it is shown at). */
export function canvasSink(canvas: HTMLCanvasElement, onError?: () => void): FrameSink | null {
  const ctx = typeof createImageBitmap === 'function' ? canvas.getContext('2d') : null;
  if (!ctx) return null;
  // The camera's own size, from the first picture (decoded whole, before the canvas is laid out).
  let natural: Size | null = null;
  return createBitmapSink<ImageBitmap>({
    decode(blob) {
      const ratio = window.devicePixelRatio || 1;
      const width = decodeWidth(natural, { width: canvas.clientWidth * ratio, height: canvas.clientHeight * ratio });
      // Given the width alone, the height keeps the picture's proportions.
      return width === null ? createImageBitmap(blob) : createImageBitmap(blob, { resizeWidth: width, resizeQuality: 'medium' });
    },
    paint(bitmap) {
      if (!natural || bitmap.width > natural.width) natural = { width: bitmap.width, height: bitmap.height };
      if (canvas.width !== bitmap.width) canvas.width = bitmap.width;
      if (canvas.height !== bitmap.height) canvas.height = bitmap.height;
      ctx.drawImage(bitmap, 0, 0);
    },
    painted: nextAnimationFrame,
    onError,
  });
}

/** Where bitmaps cannot be made: the address goes on an image element. */
export function imageSink(img: HTMLImageElement): FrameSink {
  let disposed = false;
  return {
    push(dataUrl) {
      if (!disposed) img.src = dataUrl;
    },
    dispose() {
      disposed = true;
    },
  };
}
