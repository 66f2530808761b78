import { describe, expect, it, vi } from 'vitest';
import { createBitmapSink, dataUrlToBlob, type Bitmap } from './frame-sink';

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
