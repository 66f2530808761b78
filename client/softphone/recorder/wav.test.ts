import { describe, expect, it } from 'vitest';
import { blocksToWav, encodeWav, resampleTo16k } from './wav';

describe('resampling to 16 kHz', () => {
  it('one second at 48 000 Hz becomes 16 000 window means', () => {
    const src = Float32Array.from({ length: 48_000 }, (_, i) => i % 3); // windows of 0,1,2
    const out = resampleTo16k(src, 48_000);
    expect(out).toHaveLength(16_000);
    expect(out[0]).toBe(1);
    expect(out[15_999]).toBe(1);
  });

  it.each<[string, number[], number, number[]]>([
    ['uneven ratio (44.1 kHz): windows end at round((k+1)·r)', [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11], 44_100, [2, 5, 7.5, 10]],
    ['upsampling repeats nothing: empty windows give 0', [1, 3], 8_000, [1, 0, 3, 0]],
  ])('%s', (_, src, rate, expected) => {
    expect(Array.from(resampleTo16k(Float32Array.from(src), rate))).toEqual(expected);
  });

  it('takes a 16 kHz source as it is', () => {
    const src = Float32Array.from([0.1, 0.2]);
    expect(resampleTo16k(src, 16_000)).toBe(src);
  });
});

describe('WAV writer', () => {
  it('writes the 44-byte header field by field', () => {
    const n = 3;
    const buf = encodeWav(new Float32Array(n));
    expect(buf.byteLength).toBe(44 + 2 * n);
    const v = new DataView(buf);
    const ascii = (at: number) => String.fromCharCode(...new Uint8Array(buf, at, 4));
    expect([ascii(0), v.getUint32(4, true), ascii(8), ascii(12), v.getUint32(16, true)]).toEqual(['RIFF', 36 + 2 * n, 'WAVE', 'fmt ', 16]);
    expect([v.getUint16(20, true), v.getUint16(22, true), v.getUint32(24, true), v.getUint32(28, true), v.getUint16(32, true), v.getUint16(34, true)]).toEqual([
      1, 1, 16_000, 32_000, 2, 16,
    ]);
    expect([ascii(36), v.getUint32(40, true)]).toEqual(['data', 2 * n]);
    expect(Array.from(new Uint8Array(buf, 0, 8))).toEqual([0x52, 0x49, 0x46, 0x46, 42, 0, 0, 0]);
  });

  it.each([
    [1, 32767],
    [-1, -32768],
    [0.5, 16383],
    [-0.5, -16384],
    [3, 32767],
    [-7, -32768],
    [Number.NaN, 0],
  ])('sample %s is stored as %s, little-endian', (sample, value) => {
    const buf = encodeWav(Float32Array.from([sample]));
    expect(new DataView(buf).getInt16(44, true)).toBe(value);
  });

  it('joins blocks before resampling; no sample gives no file', () => {
    const wav = blocksToWav([new Float32Array(4096), new Float32Array(4096)], 48_000)!;
    expect(wav.byteLength).toBe(44 + 2 * Math.round(8192 / 3));
    expect(blocksToWav([], 48_000)).toBeNull();
    expect(blocksToWav([new Float32Array(0)], 48_000)).toBeNull();
  });

  // Windows that straddle blocks of uneven length (and an empty one) must give
  // the very bytes of resampling the joined samples.
  // The two sets end in a short last window that is dropped (one sample left) and one that counts (two left).
  it.each([
    [48_000, [4096, 7, 0, 1000, 4096, 3]],
    [48_000, [4096, 7, 0, 1000, 4096, 4]],
    [44_100, [4096, 7, 0, 1000, 4096, 3]],
    [16_000, [4096, 7, 0, 1000, 4096, 3]],
  ])('reads the windows across the blocks at %i Hz as if they were joined', (rate, lengths) => {
    let n = 0;
    const blocks = lengths.map((len) => Float32Array.from({ length: len }, () => Math.sin(n++ * 0.37) * 0.8));
    const joined = new Float32Array(n);
    blocks.reduce((at, b) => (joined.set(b, at), at + b.length), 0);
    expect(new Uint8Array(blocksToWav(blocks, rate)!)).toEqual(new Uint8Array(encodeWav(resampleTo16k(joined, rate))));
  });
});
