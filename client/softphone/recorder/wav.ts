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
    const s = Math.max(-1, Math.min(1, samples[i]! || 0));
    const value = s < 0 ? s * 32768 : s * 32767;
    if (pcm) pcm[i] = value;
    else v.setInt16(WAV_HEADER_BYTES + i * 2, value, true);
  }
  return buf;
}

const LITTLE_ENDIAN = new Uint8Array(new Uint16Array([1]).buffer)[0] === 1;

/** Recorded blocks resampled and encoded; null when nothing was recorded. */
export function blocksToWav(blocks: readonly Float32Array[], rate: number): ArrayBuffer | null {
  const total = blocks.reduce((n, b) => n + b.length, 0);
  if (total === 0) return null;
  const r = rate / WAV_RATE;
  if (Number.isInteger(r) && r > 1) {
    // Windows of one length, read across the blocks as they lie: joining a
    // long call's blocks first would copy every sample once more.
    const out = new Float32Array(Math.round(total / r));
    let k = 0;
    let sum = 0;
    let count = 0;
    for (const b of blocks) {
      for (let i = 0; i < b.length; i++) {
        sum += b[i]!;
        if (++count === r) {
          if (k < out.length) out[k] = sum / r;
          k += 1;
          sum = 0;
          count = 0;
        }
      }
    }
    // The last, shorter window counts when the output has a place for it.
    if (count > 0 && k < out.length) out[k] = sum / count;
    return out.length ? encodeWav(out) : null;
  }
  const joined = new Float32Array(total);
  let at = 0;
  for (const b of blocks) {
    joined.set(b, at);
    at += b.length;
  }
  const out = resampleTo16k(joined, rate);
  return out.length ? encodeWav(out) : null;
}
