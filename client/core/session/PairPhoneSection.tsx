import { useEffect, useMemo } from 'preact/hooks';
import type { PairingQr } from '../api/session';
import { useStore } from '../store';
import { PairingCode } from './pairing';
import { PAIRING_TEXTS as T } from './texts';

/** Settings, "Einrichtung": a QR code that signs the phone in as this user. */
export function PairPhoneSection({ create }: { create: () => Promise<PairingQr> }) {
  const model = useMemo(() => new PairingCode(create), [create]);
  useEffect(() => () => model.dispose(), [model]);
  const s = useStore(model.state);
  return (
    <section class="settings-section pair-phone">
      <h3>{T.heading}</h3>
      <p>{T.intro}</p>
      {s.qr ? (
        <div class="pair-phone-code">
          <img src={s.qr} width={200} height={200} alt={T.pictureAlt} />
          <p class="pair-phone-remaining" role="timer">
            {T.remaining(s.remaining)}
          </p>
          <p class="pair-phone-warning">{T.warning}</p>
        </div>
      ) : null}
      {s.error ? (
        <p class="settings-error" role="alert">
          {s.error}
        </p>
      ) : null}
      <button type="button" disabled={s.busy} onClick={() => void model.request()}>
        {s.busy ? T.busy : s.qr ? T.again : T.show}
      </button>
    </section>
  );
}
