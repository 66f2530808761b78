// The dial field of the full layout's top bar and the "Telefon" tab of the
// compact and mobile layouts. Every dial carries the anonymous switch; only
// the full layout offers a line choice, so the tabs dial on the standard line.
import type { ComponentChildren, ComponentType } from 'preact';
import { useEffect, useRef } from 'preact/hooks';
import type { DialRequest } from '../../core/frame/module-descriptor';
import type { DialFieldProps } from '../../core/frame/phone-surface';
import { AnonButton, loadDialPad, type Colleague, type PadDial } from '../../softphone/dialing';
import { pure } from '../../core/components/pure';
import { Lazy } from '../frame/Lazy';
import { PHONE_TEXTS as T } from './texts';
import './phone.css';

/** The dial field: search, the anonymous switch and the button that dials the text as typed. */
export const TopDial = pure(function TopDial({ DialField, onDial }: { DialField: ComponentType<DialFieldProps>; onDial(target: DialRequest): void }) {
  return (
    <div class="top-dial">
      <DialField label={T.dialLabel} onDial={onDial}>
        <AnonButton />
        <button type="submit" class="top-dial-go" title={T.dialTyped} aria-label={T.dialTyped}>
          <span aria-hidden="true">✆</span>
        </button>
      </DialField>
    </div>
  );
});

/** Compact "Telefon": the dial field (focused), the favourites and what modules add ("Zuletzt"). */
export function CompactPhoneTab(p: { DialField: ComponentType<DialFieldProps>; onDial(target: DialRequest): void; favourites?: ComponentChildren; sections?: ComponentChildren }) {
  const root = useRef<HTMLDivElement>(null);
  useEffect(() => {
    root.current?.querySelector<HTMLInputElement>('.top-dial input')?.focus();
  }, []);
  return (
    <div class="phone-tab" ref={root}>
      <TopDial DialField={p.DialField} onDial={p.onDial} />
      {p.favourites}
      {p.sections}
    </div>
  );
}

const loadPad = () => loadDialPad().then((m) => m.DialPad);

/** Mobile "Telefon": under the own status, the dial pad (a chunk of its own: it brings the number formatter). */
export function MobilePhoneTab(p: { header?: ComponentChildren; colleagues: readonly Colleague[]; onDial(dial: PadDial): void }) {
  return (
    <div class="phone-tab phone-tab-mobile">
      {p.header}
      <Lazy load={loadPad} props={{ onDial: p.onDial, colleagues: p.colleagues }} />
    </div>
  );
}
