// Settings, "Ausgehende Rufnummer": which number callees see. The choice is
// the reachability state's (the chip and the suppression switch show it too);
// the list of own numbers loads when the rubric is first opened.
import { useEffect, useId, useState } from 'preact/hooks';
import { useStore } from '../../core/store';
import { callRoutingApi, type PresentableNumber } from './api';
import { ANONYMOUS, clirOn, type Reachability } from './reachability';
import { activeReachability } from './routing';
import { CLIP_TEXTS as T } from './texts';
import './routing.css';

export interface ClipSettingsProps {
  /** Defaults to the running main screen's. */
  reach?: Reachability | null;
  api?: Pick<typeof callRoutingApi, 'myNumbers'>;
}

export function ClipSettings(p: ClipSettingsProps) {
  const running = useStore(activeReachability);
  const reach = p.reach ?? running;
  const api = p.api ?? callRoutingApi;
  const [numbers, setNumbers] = useState<PresentableNumber[]>([]);
  useEffect(() => {
    let live = true;
    api.myNumbers().then(
      (a) => live && setNumbers(Array.isArray(a?.numbers) ? a.numbers.filter((n) => typeof n?.e164 === 'string' && n.e164) : []),
      () => undefined, // without the list only the standard number and suppression are offered
    );
    return () => {
      live = false;
    };
  }, [api]);
  return (
    <section class="settings-section" aria-labelledby="routing-clip">
      <h3 id="routing-clip">{T.heading}</h3>
      <p class="settings-hint">{T.intro}</p>
      {reach ? <ClipChoice reach={reach} numbers={numbers} /> : <p>{T.loading}</p>}
      <p class="settings-hint">{T.ownOnly}</p>
      <p class="settings-hint">{T.oneCall}</p>
    </section>
  );
}

function ClipChoice({ reach, numbers }: { reach: Reachability; numbers: readonly PresentableNumber[] }) {
  const s = useStore(reach.state);
  const name = useId();
  if (s.clip === null) return <p>{T.loading}</p>;
  const current = s.clip.clip;
  const anon = clirOn(s);
  const disabled = reach.disabled('clip');
  const options = [
    { key: 'std', label: T.standard, checked: current === null, choose: () => reach.setClipVal('') },
    ...numbers.map((n) => ({
      key: n.e164,
      label: T.number(n.e164, n.label || n.description),
      checked: current === n.e164,
      choose: () => reach.setClipVal(n.e164),
    })),
    { key: ANONYMOUS, label: T.anonymous, checked: anon, choose: () => reach.setClir(true) },
  ];
  return (
    <fieldset class="routing-radios" aria-labelledby="routing-clip">
      {options.map((o) => (
        <label key={o.key}>
          <input type="radio" name={name} checked={o.checked} disabled={disabled} onChange={() => void o.choose()} />
          {o.label}
        </label>
      ))}
    </fieldset>
  );
}
