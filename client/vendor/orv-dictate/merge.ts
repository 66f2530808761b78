// The additive merge: an engine reports the whole text heard since it
// started, and that text is laid over what the field held before. Engines
// restart on their own (a pause, a network hiccup) and then begin from
// nothing again; the merge must keep what the earlier run wrote.

/** Lower case, letters and digits only: how two reports of the same speech are compared. */
export function normalise(text: string): string {
  return text.toLowerCase().replace(/[^\p{L}\p{N}]/gu, '');
}

export interface AdditiveMerge {
  /** The field's new value for the engine's full text `heard`, given the field's value now; null when nothing is to be written. */
  next(heard: string, current: string): string | null;
}

export function additiveMerge(initial: string): AdditiveMerge {
  let base = initial;
  let previous = '';
  return {
    next(heard, current) {
      const t = heard.trim();
      // An empty report (a final event sent on stop) must never clear the field.
      if (!t) return null;
      // A much shorter text that is not the start of the last one is a new run
      // of the engine; a shorter revision of interim words ("Betonier" →
      // "Beton") is not, and must replace rather than add.
      if (previous && t.length < previous.length / 2 && !normalise(previous).startsWith(normalise(t))) base = current;
      previous = t;
      return `${base} ${t}`.trim();
    },
  };
}
