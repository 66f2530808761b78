// The mobile dial pad's rules, without a DOM: what a typed text dials, the
// line under the display, which keys the keyboard may type, and the short
// tone each key press plays.
import { pageAudioContext, type AudioContextConstructor, type AudioContextLike } from '../tones/audio-graph';
import { dtmfPair } from '../tones/melodies';

export const PAD_KEYS: readonly (readonly [key: string, letters: string])[] = [
  ['1', ''],
  ['2', 'ABC'],
  ['3', 'DEF'],
  ['4', 'GHI'],
  ['5', 'JKL'],
  ['6', 'MNO'],
  ['7', 'PQRS'],
  ['8', 'TUV'],
  ['9', 'WXYZ'],
  ['*', ''],
  ['0', '+'],
  ['#', ''],
];

export interface Colleague {
  ext: string;
  display_extension?: string | null;
  name: string;
}

/** 2 to 4 digits: an extension in the house. */
export function isInternal(typed: string): boolean {
  return /^[0-9]{2,4}$/.test(typed);
}

export function colleagueFor(digits: string, colleagues: readonly Colleague[]): Colleague | undefined {
  return colleagues.find((c) => c.ext === digits || (c.display_extension ?? '') === digits);
}

/**
 * What an external text dials: only digits, "+", "*" and "#" remain, and a
 * number without a code in front becomes a national one. Empty when nothing
 * dialable is left.
 */
export function normaliseTyped(typed: string): string {
  const n = typed.replace(/[^0-9+*#]/g, '');
  if (!n) return '';
  return /^[*#+0]/.test(n) ? n : `0${n}`;
}

export type PadHint =
  | { kind: 'internal'; digits: string; name: string | null }
  | { kind: 'dials'; number: string }
  | { kind: 'none' };

export function padHint(typed: string, colleagues: readonly Colleague[]): PadHint {
  if (isInternal(typed)) return { kind: 'internal', digits: typed, name: colleagueFor(typed, colleagues)?.name ?? null };
  const n = normaliseTyped(typed);
  return n && n !== typed ? { kind: 'dials', number: n } : { kind: 'none' };
}

export interface PadDial {
  number: string;
  name: string;
  clir: boolean;
}

/** The dial a typed text makes; null when nothing is typed. */
export function padDial(typed: string, colleagues: readonly Colleague[], clir: boolean): PadDial | null {
  if (!typed) return null;
  if (isInternal(typed)) return { number: typed, name: colleagueFor(typed, colleagues)?.name ?? typed, clir };
  return { number: normaliseTyped(typed) || typed, name: typed, clir };
}

/** The as-you-type formatter, loaded on demand. */
export interface Formatter {
  input(text: string): string;
}

/** What the display shows for the typed text; `format` is absent until the formatter has loaded. */
export function displayText(typed: string, format?: (text: string) => string): string {
  if (!typed || isInternal(typed) || /[*#]/.test(typed) || !format) return typed;
  try {
    return format(typed) || typed;
  } catch {
    return typed;
  }
}

export interface KeyLike {
  key: string;
  metaKey: boolean;
  ctrlKey: boolean;
  altKey: boolean;
  target: EventTarget | null;
}

export type PadAction = { kind: 'append'; key: string } | { kind: 'backspace' } | { kind: 'dial' } | { kind: 'clear' } | null;

function inField(target: EventTarget | null): boolean {
  const el = target as { tagName?: unknown; isContentEditable?: unknown } | null;
  if (!el || typeof el.tagName !== 'string') return false;
  const tag = el.tagName.toUpperCase();
  return tag === 'INPUT' || tag === 'TEXTAREA' || tag === 'SELECT' || el.isContentEditable === true;
}

/** What a key stroke anywhere on the page does to the pad; null leaves it to the page. */
export function padKeyAction(e: KeyLike): PadAction {
  if (e.metaKey || e.ctrlKey || e.altKey || inField(e.target)) return null;
  if (/^[0-9+*#]$/.test(e.key)) return { kind: 'append', key: e.key };
  if (e.key === 'Backspace') return { kind: 'backspace' };
  if (e.key === 'Enter') return { kind: 'dial' };
  if (e.key === 'Escape') return { kind: 'clear' };
  return null;
}

/** Shorter and softer at the end than the in-call key tone: it only confirms the press. */
export const PAD_TONE = {
  peak: 0.18,
  floor: 0.001,
  end: 0.08,
  stop: 0.085,
} as const;

/** The key's frequency pair; "+" sounds as the "0" it shares a key with. */
export function padTonePair(key: string): readonly [number, number] | null {
  return key === '+' ? [941, 1336] : dtmfPair(key);
}

export interface PadTone {
  play(key: string): void;
}

export function createPadTone(ctor: AudioContextConstructor | undefined = pageAudioContext()): PadTone {
  let ctx: AudioContextLike | null | undefined;
  return {
    play(key) {
      const pair = padTonePair(key);
      if (!pair || !ctor) return;
      try {
        ctx ??= new ctor();
        const c = ctx;
        if (c.state === 'suspended') void c.resume().catch(() => undefined);
        const t = c.currentTime;
        const gain = c.createGain();
        gain.gain.setValueAtTime(PAD_TONE.peak, t);
        gain.gain.exponentialRampToValueAtTime(PAD_TONE.floor, t + PAD_TONE.end);
        gain.connect(c.destination);
        for (const freq of pair) {
          const osc = c.createOscillator();
          osc.type = 'sine';
          osc.frequency.value = freq;
          osc.connect(gain);
          osc.onended = () => {
            osc.disconnect();
            gain.disconnect();
          };
          osc.start(t);
          osc.stop(t + PAD_TONE.stop);
        }
      } catch {
        // A silent key press still types.
      }
    },
  };
}
