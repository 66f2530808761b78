// Paints the frames a host relay hands over (data: URLs, up to 30 a second).
// A new address on an image element per frame makes the page parse and keep
// every one of them; decoding straight to a bitmap and drawing it on a canvas
// does not. While one frame decodes, only the newest of those that arrive
// meanwhile is kept: a slow machine shows fewer frames, never older ones.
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
  /** A frame that could not be shown. */
  onError?(): void;
}

/** The bytes of a base64 data: URL, or null when it is none. */
export function dataUrlToBlob(dataUrl: string): Blob | null {
  const m = /^data:([^;,]*)((?:;[^;,]*)*);base64,(.*)$/s.exec(dataUrl);
  if (!m) return null;
  try {
    const text = atob(m[3]!);
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
    return new Blob([bytes], { type: m[1] || 'application/octet-stream' });
  } catch {
    return null;
  }
}

export function createBitmapSink<B extends Bitmap>(deps: BitmapSinkDeps<B>): FrameSink {
  let busy = false;
  let waiting: string | null = null;
  let disposed = false;

  const show = async (dataUrl: string): Promise<void> => {
    busy = true;
    try {
      const blob = dataUrlToBlob(dataUrl);
      if (!blob) throw new Error('kein data:-Bild');
      const bitmap = await deps.decode(blob);
      if (!disposed) deps.paint(bitmap);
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
    },
  };
}

/** Draws on a canvas, which takes the picture's size. */
export function canvasSink(canvas: HTMLCanvasElement, onError?: () => void): FrameSink | null {
  const ctx = typeof createImageBitmap === 'function' ? canvas.getContext('2d') : null;
  if (!ctx) return null;
  return createBitmapSink<ImageBitmap>({
    decode: (blob) => createImageBitmap(blob),
    paint(bitmap) {
      if (canvas.width !== bitmap.width) canvas.width = bitmap.width;
      if (canvas.height !== bitmap.height) canvas.height = bitmap.height;
      ctx.drawImage(bitmap, 0, 0);
    },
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
