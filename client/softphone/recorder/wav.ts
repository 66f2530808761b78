// A call's mix as the service stores it: 16 kHz mono PCM WAV. Resampling by
// window means is a cheap low-pass that is plenty for speech and for the
// speech-to-text back-end, and it keeps the encoding of a long call well
// within the moment after hang-up.
export const WAV_RATE = 16_000;
export const WAV_HEADER_BYTES = 44;

/** The samples at 16 kHz: output k is the mean of the source window ending at round((k+1)·r). */
export function resampleTo16k(samples: Float32Array, rate: number): Float32Array {
  if (rate === WAV_RATE) return samples;
  const r = rate / WAV_RATE;
  const out = new Float32Array(Math.round(samples.length / r));
  let from = 0;
  let k = 0;
  // A whole-number ratio (48 kHz, the usual device rate) has windows of one
  // length: no rounding per output sample, which halves the time of a long call.
  if (Number.isInteger(r)) {
    const whole = Math.min(out.length, Math.floor(samples.length / r));
    for (; k < whole; k++) {
      let sum = 0;
      for (let i = from, end = from + r; i < end; i++) sum += samples[i]!;
      out[k] = sum / r;
      from += r;
    }
  }
  for (; k < out.length; k++) {
    const to = Math.min(samples.length, Math.round((k + 1) * r));
    let sum = 0;
    for (let i = from; i < to; i++) sum += samples[i]!;
    out[k] = to > from ? sum / (to - from) : 0;
    if (to > from) from = to;
  }
  return out;
}

/** 16-bit PCM WAV, mono, little-endian; values beyond ±1 are clamped. */
export function encodeWav(samples: Float32Array, rate: number = WAV_RATE): ArrayBuffer {
  const data = samples.length * 2;
  const buf = new ArrayBuffer(WAV_HEADER_BYTES + data);
  const v = new DataView(buf);
  const ascii = (at: number, s: string) => {
    for (let i = 0; i < s.length; i++) v.setUint8(at + i, s.charCodeAt(i));
  };
  ascii(0, 'RIFF');
  v.setUint32(4, 36 + data, true);
  ascii(8, 'WAVE');
  ascii(12, 'fmt ');
  v.setUint32(16, 16, true);
  v.setUint16(20, 1, true); // PCM
  v.setUint16(22, 1, true); // mono
  v.setUint32(24, rate, true);
  v.setUint32(28, rate * 2, true);
  v.setUint16(32, 2, true);
  v.setUint16(34, 16, true);
  ascii(36, 'data');
  v.setUint32(40, data, true);
  // A typed array writes several times faster than a DataView call per sample
  // (a ten-minute call is millions of them); it writes in the machine's byte
  // order, which is the file's little-endian one on every machine we meet.
  const pcm = LITTLE_ENDIAN ? new Int16Array(buf, WAV_HEADER_BYTES, samples.length) : null;
  for (let i = 0; i < samples.length; i++) {
    const value = pcmValue(samples[i]!);
    if (pcm) pcm[i] = value;
    else v.setInt16(WAV_HEADER_BYTES + i * 2, value, true);
  }
  return buf;
}

const LITTLE_ENDIAN = new Uint8Array(new Uint16Array([1]).buffer)[0] === 1;

/** One sample as the file stores it: clamped to ±1, scaled to 16 bits. */
function pcmValue(x: number): number {
  const s = Math.max(-1, Math.min(1, x || 0));
  return s < 0 ? s * 32768 : s * 32767;
}

const CHUNK_SAMPLES = 1 << 16;

/**
 * Resamples and converts the recorder's blocks as they come, so that the
 * hang-up only copies finished 16-bit samples into the file: the windows are
 * those of `resampleTo16k` on the joined samples (output k is the mean of the
 * window ending at round((k+1)·r)), counted across the blocks.
 */
export class PcmCollector {
  private readonly r: number;
  private readonly chunks: Int16Array[] = [];
  private chunk = new Int16Array(CHUNK_SAMPLES);
  private used = 0;
  /** Source samples seen, output samples written, and the open window. */
  private seen = 0;
  private k = 0;
  private edge: number;
  private sum = 0;
  private count = 0;

  constructor(readonly rate: number) {
    this.r = rate / WAV_RATE;
    this.edge = Math.round(this.r);
  }

  push(block: Float32Array): void {
    let { seen, edge, sum, count } = this;
    for (let i = 0; i < block.length; i++) {
      sum += block[i]!;
      count += 1;
      seen += 1;
      // Upsampling gives windows of no sample: each writes 0, as the resampler does.
      while (seen >= edge) {
        // Rounded to a float first, as a resampled Float32Array holds it: the same bytes either way.
        this.put(count > 0 ? Math.fround(sum / count) : 0);
        sum = 0;
        count = 0;
        this.k += 1;
        edge = Math.round((this.k + 1) * this.r);
      }
    }
    Object.assign(this, { seen, edge, sum, count });
  }

  /** Samples written so far (a last, shorter window not yet). */
  get length(): number {
    return this.chunks.length * CHUNK_SAMPLES + this.used;
  }

  /** The WAV file of everything pushed; null when no sample came. */
  toWav(): ArrayBuffer | null {
    // The last window counts when the joined samples' output has a place for it.
    const total = Math.round(this.seen / this.r);
    const tail = total - this.length;
    const n = this.length + Math.max(0, tail);
    if (n === 0) return null;
    const buf = encodeWav(new Float32Array(0));
    const out = new ArrayBuffer(WAV_HEADER_BYTES + n * 2);
    new Uint8Array(out).set(new Uint8Array(buf, 0, WAV_HEADER_BYTES));
    const v = new DataView(out);
    v.setUint32(4, 36 + n * 2, true);
    v.setUint32(40, n * 2, true);
    const bytes = new Uint8Array(out, WAV_HEADER_BYTES);
    let at = 0;
    for (const c of [...this.chunks, this.chunk.subarray(0, this.used)]) {
      const part = LITTLE_ENDIAN ? new Uint8Array(c.buffer, c.byteOffset, c.byteLength) : null;
      if (part) bytes.set(part, at);
      else c.forEach((x, j) => v.setInt16(WAV_HEADER_BYTES + at + j * 2, x, true));
      at += c.byteLength;
    }
    for (let j = 0; j < tail; j++) v.setInt16(WAV_HEADER_BYTES + at + j * 2, pcmValue(j === 0 && this.count > 0 ? Math.fround(this.sum / this.count) : 0), true);
    return out;
  }

  private put(x: number): void {
    if (this.used === CHUNK_SAMPLES) {
      this.chunks.push(this.chunk);
      this.chunk = new Int16Array(CHUNK_SAMPLES);
      this.used = 0;
    }
    this.chunk[this.used++] = pcmValue(x);
  }
}

/** Recorded blocks resampled and encoded; null when nothing was recorded. */
export function blocksToWav(blocks: readonly Float32Array[], rate: number): ArrayBuffer | null {
  const pcm = new PcmCollector(rate);
  for (const b of blocks) pcm.push(b);
  return pcm.toWav();
}
