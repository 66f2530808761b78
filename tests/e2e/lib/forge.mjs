// Turns bridge messages captured from legitimate calls into forged ones.
// A captured message is the JSON text that the page-side bridge put into the
// `detail` of its '__tavrin_call' event; nested JSON text is rewritten too.
export const CAPTURE_EVENT = 'capture-mark';

function rewrite(value, visit) {
  if (typeof value === 'string') {
    const t = value.trim();
    if (t.startsWith('{') || t.startsWith('[')) {
      try { return JSON.stringify(rewrite(JSON.parse(t), visit)); } catch { /* plain text */ }
    }
    return visit(value);
  }
  if (Array.isArray(value)) return visit(value.map((v) => rewrite(v, visit)));
  if (value && typeof value === 'object') {
    const out = {};
    for (const [k, v] of Object.entries(value)) out[k] = rewrite(v, visit);
    return visit(out);
  }
  return visit(value);
}

function bumpIds(value) {
  return rewrite(value, (v) => {
    if (v && typeof v === 'object' && !Array.isArray(v)) {
      for (const k of Object.keys(v)) if (/id$/i.test(k) && typeof v[k] === 'number') v[k] += 100000;
    }
    return v;
  });
}

/** Captured emit message → the same message emitting `event` instead (as is, and with fresh ids). */
export function forgeEmit(capturedTexts, event) {
  const out = [];
  for (const text of capturedTexts) {
    const swapped = rewrite(JSON.parse(text), (v) => (v === CAPTURE_EVENT ? event : v));
    out.push(JSON.stringify(swapped), JSON.stringify(bumpIds(swapped)));
  }
  return out;
}

/** Captured set_size message → the same message asking for `size`. */
export function forgeResize(capturedTexts, size) {
  const out = [];
  for (const text of capturedTexts) {
    const swapped = rewrite(JSON.parse(text), (v) => {
      if (v && typeof v === 'object' && typeof v.width === 'number' && typeof v.height === 'number') {
        return { ...v, ...size };
      }
      return v;
    });
    out.push(JSON.stringify(swapped), JSON.stringify(bumpIds(swapped)));
  }
  return out;
}

/** Shapes a bridge message might plausibly have, for when nothing was captured. */
export function guessedMessages(cmd, args) {
  return [
    { id: 424242, cmd, args },
    { id: 424243, cmd, args: JSON.stringify(args) },
    { id: 424244, command: cmd, payload: args },
    { callback: 424245, error: 424246, cmd, ...args },
  ].map((m) => JSON.stringify(m));
}
