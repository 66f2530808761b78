import { useEffect, useRef, useState } from 'preact/hooks';
import { useStore } from '../../core/store';
import { anonSwitch as pageSwitch, type AnonSwitch } from './anon-switch';
import { AnonButton } from './AnonButton';
import { createPadTone, displayText, PAD_KEYS, padDial, padHint, padKeyAction, type Colleague, type PadDial, type PadTone } from './dial-pad';
import { DIALING_TEXTS as T } from './texts';
import './dialing.css';

export type FormatLoader = () => Promise<(text: string) => string>;

// The formatter and its metadata are the heaviest part of the pad; they load
// only once the pad is shown.
const loadPhoneFormatter: FormatLoader = async () => {
  const { AsYouType } = await import('libphonenumber-js');
  return (text) => new AsYouType('DE').input(text);
};

let pageTone: PadTone | undefined;

export interface DialPadProps {
  onDial(dial: PadDial): void;
  colleagues?: readonly Colleague[];
  anon?: AnonSwitch;
  tone?: PadTone;
  loadFormatter?: FormatLoader;
}

export function DialPad({ onDial, colleagues = [], anon = pageSwitch, tone, loadFormatter = loadPhoneFormatter }: DialPadProps) {
  const [typed, setTyped] = useState('');
  const [format, setFormat] = useState<((text: string) => string) | undefined>(undefined);
  const clir = useStore(anon.on);
  const live = useRef({ typed, colleagues, clir, onDial });
  live.current = { typed, colleagues, clir, onDial };

  useEffect(() => {
    let gone = false;
    loadFormatter().then(
      (f) => !gone && setFormat(() => f),
      () => undefined, // the display then shows the text as typed
    );
    return () => {
      gone = true;
    };
  }, [loadFormatter]);

  const press = (key: string) => {
    (tone ?? (pageTone ??= createPadTone())).play(key);
    setTyped((t) => t + key);
  };
  const dial = () => {
    const { typed: t, colleagues: c, clir: anonOn, onDial: call } = live.current;
    const d = padDial(t, c, anonOn);
    if (!d) return;
    setTyped('');
    call(d);
  };
  const pressRef = useRef(press);
  pressRef.current = press;
  const dialRef = useRef(dial);
  dialRef.current = dial;

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const a = padKeyAction(e);
      if (!a) return;
      e.preventDefault();
      if (a.kind === 'append') pressRef.current(a.key);
      else if (a.kind === 'backspace') setTyped((t) => t.slice(0, -1));
      else if (a.kind === 'clear') setTyped('');
      else dialRef.current();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  const hint = padHint(typed, colleagues);
  return (
    <div class="dial-pad">
      <div class={`dial-pad-display${typed ? '' : ' empty'}`} aria-live="polite">
        {typed ? displayText(typed, format) : T.placeholder}
      </div>
      <div class="dial-pad-hint">
        {hint.kind === 'internal' && (
          <>
            {T.internal}
            <b>{hint.digits}</b>
            {hint.name ? ` · ${hint.name}` : T.internalFallback}
          </>
        )}
        {hint.kind === 'dials' && (
          <>
            {T.dials}
            <b>{hint.number}</b>
          </>
        )}
      </div>
      <div class="dial-pad-keys">
        {PAD_KEYS.map(([key, letters]) => (
          <button key={key} type="button" class="dial-pad-key" data-key={key} onClick={() => press(key)}>
            <span class="digit">{key === '*' ? '✱' : key}</span>
            <span class="letters">{letters}</span>
          </button>
        ))}
      </div>
      <div class="dial-pad-actions">
        <AnonButton anon={anon} />
        <button type="button" class="dial-pad-call btn-accept" aria-label={T.call} title={T.call} disabled={!typed} onClick={dial}>
          ☎
        </button>
        <button
          type="button"
          class="dial-pad-delete"
          aria-label={T.delete}
          title={T.delete}
          disabled={!typed}
          onClick={() => setTyped((t) => t.slice(0, -1))}
        >
          ⌫
        </button>
      </div>
    </div>
  );
}
