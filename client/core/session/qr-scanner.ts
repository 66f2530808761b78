// Reading a sign-in QR code with the back camera: one frame per animation
// frame, scaled down to at most 480 px wide, until a token turns up.
import { extractQrToken } from './qr-token';
import { SIGN_IN_TEXTS as T } from './texts';

export const MAX_DECODE_WIDTH = 480;
const HAVE_ENOUGH_DATA = 4;

/** Decodes a QR code in RGBA pixels; null when there is none. */
export type QrDecoder = (pixels: Uint8ClampedArray, width: number, height: number) => string | null;

/** jsQR, loaded only when someone scans; inverted (light on dark) codes are not looked for. */
export async function loadJsQr(): Promise<QrDecoder> {
  const { default: jsQR } = await import('jsqr');
  return (pixels, width, height) => jsQR(pixels, width, height, { inversionAttempts: 'dontInvert' })?.data ?? null;
}

export function decodeSize(videoWidth: number, videoHeight: number): { width: number; height: number } {
  if (videoWidth <= MAX_DECODE_WIDTH) return { width: videoWidth, height: videoHeight };
  return { width: MAX_DECODE_WIDTH, height: Math.round((videoHeight * MAX_DECODE_WIDTH) / videoWidth) };
}

export function cameraErrorText(error: unknown): string {
  const name = (error as { name?: unknown } | null)?.name;
  if (name === 'NotAllowedError' || name === 'PermissionDeniedError' || name === 'SecurityError') return T.cameraDenied;
  if (name === 'NotFoundError' || name === 'DevicesNotFoundError' || name === 'OverconstrainedError') return T.noCamera;
  return T.cameraFailed;
}

/** The parts of a video element the scanner uses. */
export interface ScanVideo {
  srcObject: MediaProvider | null;
  readonly readyState: number;
  readonly videoWidth: number;
  readonly videoHeight: number;
  play(): Promise<void>;
}

export interface ScanCanvas {
  width: number;
  height: number;
  getContext(kind: '2d', options?: { willReadFrequently?: boolean }): Pick<CanvasRenderingContext2D, 'drawImage' | 'getImageData'> | null;
}

export interface ScannerDeps {
  getUserMedia(constraints: MediaStreamConstraints): Promise<MediaStream>;
  loadDecoder(): Promise<QrDecoder>;
  requestFrame(cb: () => void): number;
  cancelFrame(id: number): void;
}

export function browserScannerDeps(win: Window = window): ScannerDeps {
  return {
    getUserMedia: (c) => {
      const media = win.navigator.mediaDevices;
      if (!media?.getUserMedia) return Promise.reject(new Error('no media devices'));
      return media.getUserMedia(c);
    },
    loadDecoder: loadJsQr,
    requestFrame: (cb) => win.requestAnimationFrame(cb),
    cancelFrame: (id) => win.cancelAnimationFrame(id),
  };
}

export interface ScannerCallbacks {
  onToken(token: string): void;
  onError(message: string): void;
}

export class QrScanner {
  private stream: MediaStream | null = null;
  private frame: number | null = null;
  private decode: QrDecoder | null = null;
  private stopped = false;

  constructor(
    private readonly deps: ScannerDeps,
    private readonly video: ScanVideo,
    private readonly canvas: ScanCanvas,
    private readonly callbacks: ScannerCallbacks,
  ) {}

  async start(): Promise<void> {
    try {
      const [stream, decode] = await Promise.all([
        this.deps.getUserMedia({ video: { facingMode: { ideal: 'environment' } }, audio: false }),
        this.deps.loadDecoder(),
      ]);
      if (this.stopped) {
        stopTracks(stream);
        return;
      }
      this.stream = stream;
      this.decode = decode;
      this.video.srcObject = stream;
      await this.video.play();
    } catch (e) {
      if (this.stopped) return;
      this.stop();
      this.callbacks.onError(cameraErrorText(e));
      return;
    }
    if (!this.stopped) this.schedule();
  }

  stop(): void {
    this.stopped = true;
    if (this.frame !== null) this.deps.cancelFrame(this.frame);
    this.frame = null;
    if (this.stream) stopTracks(this.stream);
    this.stream = null;
    this.video.srcObject = null;
  }

  private schedule(): void {
    this.frame = this.deps.requestFrame(() => this.tick());
  }

  /** One frame: decode it when the camera has delivered enough. */
  tick(): void {
    this.frame = null;
    if (this.stopped || !this.decode) return;
    const token = this.video.readyState >= HAVE_ENOUGH_DATA ? this.read(this.decode) : null;
    if (token) {
      this.stop();
      this.callbacks.onToken(token);
      return;
    }
    this.schedule();
  }

  private read(decode: QrDecoder): string | null {
    const { width, height } = decodeSize(this.video.videoWidth, this.video.videoHeight);
    if (width <= 0 || height <= 0) return null;
    this.canvas.width = width;
    this.canvas.height = height;
    const ctx = this.canvas.getContext('2d', { willReadFrequently: true });
    if (!ctx) return null;
    ctx.drawImage(this.video as unknown as CanvasImageSource, 0, 0, width, height);
    const text = decode(ctx.getImageData(0, 0, width, height).data, width, height);
    return text === null ? null : extractQrToken(text);
  }
}

function stopTracks(stream: MediaStream): void {
  for (const track of stream.getTracks()) track.stop();
}

/** QR sign-in is offered on devices with a camera that are phones or tablets (or the companion app). */
export async function qrSignInOffered(win: Window = window): Promise<boolean> {
  const companion = (win as { OrvoRelay?: { isNative?: boolean } }).OrvoRelay?.isNative === true;
  let coarse = false;
  try {
    coarse = win.matchMedia('(pointer: coarse)').matches;
  } catch {
    /* no media queries: not a touch device as far as we know */
  }
  if (!companion && !coarse) return false;
  try {
    const devices = await win.navigator.mediaDevices.enumerateDevices();
    return devices.some((d) => d.kind === 'videoinput');
  } catch {
    return false;
  }
}
