import { describe, expect, it, vi } from 'vitest';
import { base64Bytes, createBitmapSink, dataUrlPicture, decodeRequest, decodeWidth, frameDecoder, type Bitmap, type EncodedPicture } from './frame-sink';

const frame = (text: string) => `data:image/jpeg;base64,${btoa(text)}`;

const textOf = (picture: EncodedPicture) => String.fromCharCode(...picture.bytes);

type TestBitmap = Bitmap & { picture: EncodedPicture; close: ReturnType<typeof vi.fn> };

/** Decoding that the test finishes frame by frame; the bitmap remembers its bytes. */
function slowDecoder() {
  const pending: { picture: EncodedPicture; done(): void; fail(): void }[] = [];
  const decode = vi.fn(
    (picture: EncodedPicture) =>
      new Promise<TestBitmap>((resolve, reject) => {
        const bitmap = { width: 4, height: 3, close: vi.fn(), picture };
        pending.push({ picture, done: () => resolve(bitmap), fail: () => reject(new Error('kaputt')) });
      }),
  );
  return { decode, pending };
}

const settle = () => new Promise((r) => setTimeout(r, 0));

describe('dataUrlPicture', () => {
  it('gives the bytes and type of a base64 data: URL, null for anything else', () => {
    const picture = dataUrlPicture('data:image/jpeg;base64,/9j/2Q==');
    expect(picture?.type).toBe('image/jpeg');
    expect(textOf(picture!)).toBe('\xff\xd8\xff\xd9');
    expect(dataUrlPicture('http://cam/1.jpg')).toBeNull();
    expect(dataUrlPicture('data:image/jpeg;base64,***')).toBeNull();
  });
});

describe('decodeRequest', () => {
  const hd = { width: 1280, height: 720 };
  // The decoder's pick: the largest eighth whose picture's area fits the asked one.
  const picked = (ask: { desiredWidth: number; desiredHeight: number }) =>
    Math.floor(8 * Math.sqrt((ask.desiredWidth * ask.desiredHeight) / (hd.width * hd.height)));
  it.each([
    [302, 2],
    [320, 2],
    [321, 3],
    [100, 1],
    [1, 1],
    [1119, 7],
  ])('a box %i wide gets %i/8 of the picture, never less than the box', (width, eighths) => {
    const ask = decodeRequest(hd, width)!;
    expect(picked(ask)).toBe(eighths);
    expect((hd.width * eighths) / 8).toBeGreaterThanOrEqual(width);
  });
  it('decodes whole what is shown at (nearly) full size', () => {
    expect(decodeRequest(hd, 1121)).toBeNull();
    expect(decodeRequest(hd, 1280)).toBeNull();
  });
});

describe('frameDecoder', () => {
  const fn = () => undefined;
  it.each([
    [{ ImageDecoder: fn, createImageBitmap: fn, isSecureContext: true }, 'sized'],
    // Plain http on another machine: no image decoder for the page.
    [{ ImageDecoder: fn, createImageBitmap: fn, isSecureContext: false }, 'bitmap'],
    [{ createImageBitmap: fn, isSecureContext: true }, 'bitmap'],
    [{ isSecureContext: true }, null],
  ])('%j → %s', (scope, want) => {
    expect(frameDecoder(scope)).toBe(want);
  });
});

describe('base64Bytes', () => {
  // Every length of the last group, with and without its padding, and bytes of every value.
  const samples = ['', 'f', 'fo', 'foo', 'foob', 'fooba', 'foobar', String.fromCharCode(...Array.from({ length: 256 }, (_, i) => 255 - i))];

  it.each(samples)('decodes what btoa made of %j, padded or not', (text) => {
    const padded = btoa(text);
    const want = Array.from(text, (c) => c.charCodeAt(0));
    expect(Array.from(base64Bytes(padded) ?? [])).toEqual(want);
    expect(Array.from(base64Bytes(padded.replace(/=+$/, '')) ?? [])).toEqual(want);
    expect(Array.from(base64Bytes(`xx,${padded}`, 3) ?? [])).toEqual(want);
  });

  it.each(['***', 'Zm9v*', 'Zg=v', 'Zm9vY', 'Zm9v\n', 'Zm9vä==='])('refuses %j', (text) => {
    expect(base64Bytes(text)).toBeNull();
  });
});

describe('decodeWidth', () => {
  const camera = { width: 1280, height: 720 };
  it.each([
    ['a preview as wide as its box', camera, { width: 320, height: 400 }, 320],
    ['a box whose height limits the picture', camera, { width: 600, height: 180 }, 320],
    ['a fractional box, rounded up', camera, { width: 300.5, height: 400 }, 301],
    ['a box as large as the picture: its own size', camera, { width: 1280, height: 720 }, null],
    ['a box larger than the picture: never enlarged', camera, { width: 2560, height: 1440 }, null],
    ['a box not laid out yet', camera, { width: 0, height: 0 }, null],
    ['no picture yet', null, { width: 320, height: 180 }, null],
  ])('%s', (_name, natural, box, want) => {
    expect(decodeWidth(natural, box)).toBe(want);
  });
});

describe('bitmap frame sink', () => {
  it('decodes one frame at a time and keeps only the newest that arrived meanwhile', async () => {
    const { decode, pending } = slowDecoder();
    const painted: EncodedPicture[] = [];
    const sink = createBitmapSink({ decode, paint: (b: TestBitmap) => painted.push(b.picture) });
    sink.push(frame('1'));
    sink.push(frame('2'));
    sink.push(frame('3'));
    expect(decode).toHaveBeenCalledTimes(1);
    pending[0]!.done();
    await settle();
    expect(decode).toHaveBeenCalledTimes(2);
    pending[1]!.done();
    await settle();
    expect(painted.map(textOf)).toEqual(['1', '3']);
  });

  it('paints once per screen frame: the next frame decodes meanwhile and waits for the last one to reach the screen', async () => {
    const { decode, pending } = slowDecoder();
    const painted: EncodedPicture[] = [];
    const screen: (() => void)[] = [];
    const sink = createBitmapSink({ decode, paint: (b: TestBitmap) => painted.push(b.picture), painted: () => new Promise<void>((r) => screen.push(r)) });
    sink.push(frame('1'));
    pending[0]!.done();
    await settle();
    sink.push(frame('2'));
    sink.push(frame('3'));
    expect(decode).toHaveBeenCalledTimes(2);
    pending[1]!.done();
    await settle();
    expect(painted).toHaveLength(1);
    expect(decode).toHaveBeenCalledTimes(2);
    screen[0]!();
    await settle();
    expect(decode).toHaveBeenCalledTimes(3);
    pending[2]!.done();
    await settle();
    expect(painted).toHaveLength(2);
    screen[1]!();
    await settle();
    expect(painted.map(textOf)).toEqual(['1', '2', '3']);
  });

  it('lets go of a decoded frame that waits for the screen when it is disposed', async () => {
    const { decode, pending } = slowDecoder();
    const paint = vi.fn();
    const sink = createBitmapSink({ decode, paint, painted: () => new Promise<void>(() => undefined) });
    sink.push(frame('1'));
    pending[0]!.done();
    await settle();
    sink.push(frame('2'));
    pending[1]!.done();
    await settle();
    sink.dispose();
    await settle();
    expect(paint).toHaveBeenCalledTimes(1);
    expect((await decode.mock.results[1]!.value).close).toHaveBeenCalled();
  });

  it('reports a frame it cannot show and goes on with the next', async () => {
    const { decode, pending } = slowDecoder();
    const onError = vi.fn();
    const paint = vi.fn();
    const sink = createBitmapSink({ decode, paint, onError });
    sink.push('data:text/plain,kein-base64');
    expect(onError).toHaveBeenCalledTimes(1);
    await settle();
    sink.push(frame('1'));
    pending[0]!.fail();
    await settle();
    expect(onError).toHaveBeenCalledTimes(2);
    sink.push(frame('2'));
    pending[1]!.done();
    await settle();
    expect(paint).toHaveBeenCalledTimes(1);
  });

  it('paints nothing after it is disposed and releases a bitmap that was still decoding', async () => {
    const { decode, pending } = slowDecoder();
    const paint = vi.fn();
    const sink = createBitmapSink({ decode, paint });
    sink.push(frame('1'));
    sink.push(frame('2'));
    sink.dispose();
    sink.push(frame('3'));
    pending[0]!.done();
    await settle();
    expect(paint).not.toHaveBeenCalled();
    expect(decode).toHaveBeenCalledTimes(1);
    expect((await decode.mock.results[0]!.value).close).toHaveBeenCalled();
  });
});
