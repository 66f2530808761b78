// Hears DTMF keys in a received audio track. A WebRTC receiver plays RFC 4733
// telephone events out as the key's two tones, so the keys a caller sends on
// a call arrive as sound, wherever they were sent from. Runs in a page: the
// function uses nothing from this module's scope, so that a test can hand
// its source to a page of its own.
/* global AudioContext, MediaStream -- runs in the page */

/**
 * Starts listening to `track`. `onKey(key)` is called once for each key
 * recognised. Returns `keys()`, the keys heard so far in order, and `stop()`,
 * which ends listening and also returns them.
 */
export function listenForTones(track, onKey = () => {}) {
  const ctx = new AudioContext();
  const analyser = ctx.createAnalyser();
  analyser.fftSize = 4096;
  analyser.smoothingTimeConstant = 0;
  ctx.createMediaStreamSource(new MediaStream([track])).connect(analyser);
  const bins = new Float32Array(analyser.frequencyBinCount);
  const hz = ctx.sampleRate / analyser.fftSize;
  const level = (f) => Math.max(...[-1, 0, 1].map((d) => bins[Math.round(f / hz) + d]));
  const ROWS = [697, 770, 852, 941];
  const COLS = [1209, 1336, 1477, 1633];
  const KEYS = ['123A', '456B', '789C', '*0#D'];
  const strongest = (freqs) => {
    const l = freqs.map(level);
    const i = l.indexOf(Math.max(...l));
    // Well above silence and clearly above the other frequencies of its group.
    return l[i] > -70 && l.every((v, j) => j === i || v < l[i] - 10) ? i : -1;
  };
  const keys = [];
  let previous = null;
  let run = 0;
  const timer = setInterval(() => {
    analyser.getFloatFrequencyData(bins);
    const r = strongest(ROWS);
    const c = strongest(COLS);
    const key = r >= 0 && c >= 0 ? KEYS[r][c] : null;
    run = key !== null && key === previous ? run + 1 : 1;
    previous = key;
    // A key counts when it shows in at least three frames in a row (30 ms).
    if (key !== null && run === 3) {
      keys.push(key);
      onKey(key);
    }
  }, 10);
  return {
    keys: () => [...keys],
    stop: () => {
      clearInterval(timer);
      void ctx.close();
      return [...keys];
    },
  };
}
