// Paints the frames a host relay hands over (data: URLs, up to 30 a second).
// A new address on an image element per frame makes the page parse and keep
// every one of them; decoding straight to a bitmap and drawing it on a canvas
// does not. While one frame decodes, only the newest of those that arrive
// meanwhile is kept, and a decoded frame waits until the one painted before
// it has reached the screen: a slow machine or a window that shows fewer
// frames than the camera sends decodes fewer, and never shows older ones.
// Frames are decoded at about the size they are shown at: where the page has
// an image decoder that takes a wanted size, a JPEG is decoded scaled down
// inside the decoder (several times cheaper than decoding it whole and
// shrinking the result), else it is shrunk while being made a bitmap. A small
// preview then neither decodes nor draws a camera's full picture thirty times
// a second.
export interface FrameSink {
  push(dataUrl: string): void;
  dispose(): void;
}

export interface Bitmap {
  width: number;
  height: number;
  close?(): void;
}

/** A picture's encoded bytes and their type, as a data: URL carried them. */
export interface EncodedPicture {
  bytes: Uint8Array<ArrayBuffer>;
  type: string;
}

export interface BitmapSinkDeps<B extends Bitmap> {
  decode(picture: EncodedPicture): Promise<B>;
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
export function dataUrlPicture(dataUrl: string): EncodedPicture | null {
  const m = /^data:([^;,]*)((?:;[^;,]*)*);base64,/.exec(dataUrl);
  if (!m) return null;
  const bytes = base64Bytes(dataUrl, m[0].length);
  return bytes && { bytes, type: m[1] || 'application/octet-stream' };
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
      const picture = dataUrlPicture(dataUrl);
      if (!picture) throw new Error('kein data:-Bild');
      const bitmap = await deps.decode(picture);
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

/**
 * What to ask an image decoder for so that a JPEG of `natural` size comes out
 * at least `width` wide, or null for its own size. The decoder scales by
 * eighths and picks the largest eighth whose picture fits the asked area, so
 * asking for the box itself would come out smaller than the box (blurred):
 * ask for the eighth that covers it, with a pixel to spare against rounding.
 */
export function decodeRequest(natural: Size, width: number): { desiredWidth: number; desiredHeight: number } | null {
  const eighths = Math.max(1, Math.ceil((width / natural.width) * 8));
  if (eighths >= 8) return null;
  return { desiredWidth: Math.ceil((natural.width * eighths) / 8) + 1, desiredHeight: Math.ceil((natural.height * eighths) / 8) + 1 };
}

/** A decoded frame and what to draw of it. */
interface Drawable extends Bitmap {
  source: CanvasImageSource;
}

type Decode = (picture: EncodedPicture, width: number | null, natural: Size | null) => Promise<Drawable>;

/** Through an image decoder told the wanted size: a JPEG then decodes at a reduced scale. */
const sizedDecode: Decode = async ({ bytes, type }, width, natural) => {
  const wanted = width !== null && natural ? decodeRequest(natural, width) : null;
  const decoder = new ImageDecoder({ data: bytes, type, ...wanted });
  try {
    const { image } = await decoder.decode();
    return { width: image.displayWidth, height: image.displayHeight, source: image, close: () => image.close() };
  } finally {
    decoder.close();
  }
};

/** Decoded whole, then shrunk while the bitmap is made. */
const bitmapDecode: Decode = async ({ bytes, type }, width) => {
  const blob = new Blob([bytes], { type });
  // Given the width alone, the height keeps the picture's proportions.
  const bitmap = width === null ? await createImageBitmap(blob) : await createImageBitmap(blob, { resizeWidth: width, resizeQuality: 'medium' });
  return { width: bitmap.width, height: bitmap.height, source: bitmap, close: () => bitmap.close() };
};

/** How this page can decode frames to draw them, or null when it cannot. */
export function frameDecoder(scope: { ImageDecoder?: unknown; createImageBitmap?: unknown; isSecureContext?: boolean } = globalThis): 'sized' | 'bitmap' | null {
  // The image decoder exists only in secure contexts (https, or a loopback address).
  if (typeof scope.ImageDecoder === 'function' && scope.isSecureContext !== false) return 'sized';
  return typeof scope.createImageBitmap === 'function' ? 'bitmap' : null;
}

/** Draws on a canvas, which takes the size of the decoded picture (about the size it is shown at). */
export function canvasSink(canvas: HTMLCanvasElement, onError?: () => void): FrameSink | null {
  const way = frameDecoder();
  const ctx = way ? canvas.getContext('2d') : null;
  if (!ctx) return null;
  const decode = way === 'sized' ? sizedDecode : bitmapDecode;
  // The camera's own size, from the first picture (decoded whole, before the canvas is laid out).
  let natural: Size | null = null;
  return createBitmapSink<Drawable>({
    decode(picture) {
      const ratio = window.devicePixelRatio || 1;
      return decode(picture, decodeWidth(natural, { width: canvas.clientWidth * ratio, height: canvas.clientHeight * ratio }), natural);
    },
    paint(frame) {
      if (!natural || frame.width > natural.width) natural = { width: frame.width, height: frame.height };
      if (canvas.width !== frame.width) canvas.width = frame.width;
      if (canvas.height !== frame.height) canvas.height = frame.height;
      ctx.drawImage(frame.source, 0, 0);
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
