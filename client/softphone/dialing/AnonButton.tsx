import { useStore } from '../../core/store';
import { anonSwitch as pageSwitch, anonTitle, type AnonSwitch } from './anon-switch';
import { DIALING_TEXTS as T } from './texts';

export interface AnonButtonProps {
  anon?: AnonSwitch;
  class?: string;
}

export function AnonButton({ anon = pageSwitch, class: cls }: AnonButtonProps) {
  const on = useStore(anon.on);
  return (
    <button
      type="button"
      class={['anon-switch', on ? 'on' : '', cls ?? ''].filter(Boolean).join(' ')}
      aria-pressed={on}
      title={anonTitle(on)}
      onClick={() => anon.toggle()}
    >
      {/* The name is the sentence, the face the code: a name must contain the visible text, so the code stays out of it. */}
      <span aria-hidden="true">✱31</span>
      <span class="sr-only">{T.anonLabel}</span>
    </button>
  );
}
