import { describe, expect, it, vi } from 'vitest';
import { QrScanner, cameraErrorText, decodeSize, type QrDecoder, type ScanCanvas, type ScanVideo } from './qr-scanner';

function fakeCamera(texts: (string | null)[], video: Partial<ScanVideo> = {}) {
  const track = { stop: vi.fn() };
  const stream = { getTracks: () => [track] } as unknown as MediaStream;
  const frames: (() => void)[] = [];
  const decoded: [number, number][] = [];
  const decoder: QrDecoder = (_px, w, h) => {
    decoded.push([w, h]);
    return texts.shift() ?? null;
  };
  const v: ScanVideo = { srcObject: null, readyState: 4, videoWidth: 1280, videoHeight: 720, play: async () => undefined, ...video };
  const drawn: number[][] = [];
  const canvas: ScanCanvas = {
    width: 0,
    height: 0,
    getContext: () => ({
      drawImage: ((_src: unknown, ...rest: number[]) => void drawn.push(rest)) as CanvasRenderingContext2D['drawImage'],
      getImageData: (_x: number, _y: number, w: number, h: number) => ({ data: new Uint8ClampedArray(w * h * 4) }) as ImageData,
    }),
  };
  const getUserMedia = vi.fn(async () => stream);
  const deps = {
    getUserMedia,
    loadDecoder: async () => decoder,
    requestFrame: (cb: () => void) => frames.push(cb),
    cancelFrame: vi.fn(),
  };
  const onToken = vi.fn();
  const onError = vi.fn();
  const scanner = new QrScanner(deps, v, canvas, { onToken, onError });
  const runFrame = () => frames.shift()?.();
  return { scanner, track, frames, decoded, drawn, v, getUserMedia, onToken, onError, runFrame };
}

describe('QR scanner', () => {
  it('asks for the back camera, decodes at most 480 px wide, goes on past codes without a token, stops at the first token', async () => {
    const token = 'Zq3_-Zq3_-Zq3_-Zq';
    const c = fakeCamera([null, 'https://hub.example/auth?token=short', `https://hub.example/auth?token=${token}`, 'later']);
    await c.scanner.start();
    expect(c.getUserMedia).toHaveBeenCalledWith({ video: { facingMode: { ideal: 'environment' } }, audio: false });
    expect(c.v.srcObject).not.toBeNull();
    for (let i = 0; i < 3; i++) c.runFrame();
    expect(c.decoded).toEqual([[480, 270], [480, 270], [480, 270]]);
    expect(c.drawn[0]).toEqual([0, 0, 480, 270]);
    expect(c.onToken.mock.calls).toEqual([[token]]);
    expect(c.track.stop).toHaveBeenCalled();
    expect(c.v.srcObject).toBeNull();
    expect(c.frames).toHaveLength(0);
  });

  it('skips frames without enough video data', async () => {
    const c = fakeCamera(['x'], { readyState: 2 });
    await c.scanner.start();
    c.runFrame();
    expect(c.decoded).toEqual([]);
    expect(c.frames).toHaveLength(1);
  });

  it('stopping releases the camera and ends the loop', async () => {
    const c = fakeCamera([]);
    await c.scanner.start();
    c.scanner.stop();
    c.runFrame();
    expect(c.track.stop).toHaveBeenCalled();
    expect(c.decoded).toEqual([]);
  });

  it('a camera failure is reported as its text', async () => {
    const c = fakeCamera([]);
    c.getUserMedia.mockRejectedValueOnce(new DOMException('denied', 'NotAllowedError'));
    await c.scanner.start();
    expect(c.onError).toHaveBeenCalledWith('Kamerazugriff wurde abgelehnt. In den Geräteeinstellungen für OrvoRelay erlauben.');
    expect(c.frames).toHaveLength(0);
  });

  it.each([
    ['NotAllowedError', 'Kamerazugriff wurde abgelehnt. In den Geräteeinstellungen für OrvoRelay erlauben.'],
    ['SecurityError', 'Kamerazugriff wurde abgelehnt. In den Geräteeinstellungen für OrvoRelay erlauben.'],
    ['NotFoundError', 'Keine Kamera gefunden.'],
    ['OverconstrainedError', 'Keine Kamera gefunden.'],
    ['NotReadableError', 'Kamera lässt sich nicht öffnen.'],
    ['TypeError', 'Kamera lässt sich nicht öffnen.'],
  ])('camera error %s', (name, text) => expect(cameraErrorText(new DOMException('x', name))).toBe(text));

  it.each([
    [1280, 720, 480, 270],
    [480, 640, 480, 640],
    [320, 240, 320, 240],
    [1920, 1081, 480, 270],
  ])('decode size of %i x %i is %i x %i', (w, h, dw, dh) => expect(decodeSize(w, h)).toEqual({ width: dw, height: dh }));
});
