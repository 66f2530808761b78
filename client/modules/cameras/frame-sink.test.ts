import { describe, expect, it, vi } from 'vitest';
import { base64Bytes, createBitmapSink, dataUrlToBlob, decodeWidth, type Bitmap } from './frame-sink';

const frame = (text: string) => `data:image/jpeg;base64,${btoa(text)}`;

/** The blob's bytes as text (the test environment's Blob has no text()). */
const textOf = (blob: Blob) =>
  new Promise<string>((resolve) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.readAsBinaryString(blob);
  });

type TestBitmap = Bitmap & { blob: Blob; close: ReturnType<typeof vi.fn> };

/** Decoding that the test finishes frame by frame; the bitmap remembers its bytes. */
function slowDecoder() {
  const pending: { blob: Blob; done(): void; fail(): void }[] = [];
  const decode = vi.fn(
    (blob: Blob) =>
      new Promise<TestBitmap>((resolve, reject) => {
        const bitmap = { width: 4, height: 3, close: vi.fn(), blob };
        pending.push({ blob, done: () => resolve(bitmap), fail: () => reject(new Error('kaputt')) });
      }),
  );
  return { decode, pending };
}

const settle = () => new Promise((r) => setTimeout(r, 0));

describe('dataUrlToBlob', () => {
  it('gives the bytes and type of a base64 data: URL, null for anything else', async () => {
    const blob = dataUrlToBlob('data:image/jpeg;base64,/9j/2Q==');
    expect(blob?.type).toBe('image/jpeg');
    expect(await textOf(blob!)).toBe('\xff\xd8\xff\xd9');
    expect(dataUrlToBlob('http://cam/1.jpg')).toBeNull();
    expect(dataUrlToBlob('data:image/jpeg;base64,***')).toBeNull();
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
    const painted: Blob[] = [];
    const sink = createBitmapSink({ decode, paint: (b: TestBitmap) => painted.push(b.blob) });
    sink.push(frame('1'));
    sink.push(frame('2'));
    sink.push(frame('3'));
    expect(decode).toHaveBeenCalledTimes(1);
    pending[0]!.done();
    await settle();
    expect(decode).toHaveBeenCalledTimes(2);
    pending[1]!.done();
    await settle();
    expect(await Promise.all(painted.map(textOf))).toEqual(['1', '3']);
  });

  it('paints once per screen frame: the next frame decodes meanwhile and waits for the last one to reach the screen', async () => {
    const { decode, pending } = slowDecoder();
    const painted: Blob[] = [];
    const screen: (() => void)[] = [];
    const sink = createBitmapSink({ decode, paint: (b: TestBitmap) => painted.push(b.blob), painted: () => new Promise<void>((r) => screen.push(r)) });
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
    expect(await Promise.all(painted.map(textOf))).toEqual(['1', '2', '3']);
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
