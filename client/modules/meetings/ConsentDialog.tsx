// "Einwilligungen": the QR code each participant scans to confirm on their
// own phone, the link to copy, each participant's consent or the button to
// note an oral one, and a picker to add participants.
import { useEffect, useRef, useState } from 'preact/hooks';
import { useDialogKeys } from '../../core/components/use-dialog-keys';
import type { ConsentState, MeetingParticipant, MeetingRecord } from './api';
import { relativeDay } from './meeting-rules';
import { consentOf } from './participant-picker';
import { ParticipantPicker } from './ParticipantPicker';
import { CONSENT_TEXTS as T } from './texts';

export interface ConsentApi {
  meetingEinwilligung(id: MeetingRecord['id']): Promise<ConsentState>;
  meetingEinwilligungMuendlich(id: MeetingRecord['id'], body: { participant_id: number | string }): Promise<ConsentState>;
  meetingTeilnehmerAdd(id: MeetingRecord['id'], participant: MeetingParticipant): Promise<ConsentState>;
}

export interface ConsentDialogProps {
  meetingId: MeetingRecord['id'];
  api: ConsentApi;
  onClose(): void;
  now?: () => Date;
  copy?: (text: string) => Promise<void>;
}

const COPIED_MS = 2_000;

export function ConsentDialog({ meetingId, api, onClose, now = () => new Date(), copy = (t) => navigator.clipboard.writeText(t) }: ConsentDialogProps) {
  const [state, setState] = useState<ConsentState | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState<string | number | 'add' | null>(null);
  const [copied, setCopied] = useState(false);
  const [adding, setAdding] = useState<MeetingParticipant[]>([]);
  const done = useRef<HTMLButtonElement>(null);
  useDialogKeys(done, onClose);
  const merge = (next: ConsentState | undefined) => setState((old) => ({ ...old, ...(next ?? {}) }));

  useEffect(() => {
    let live = true;
    api.meetingEinwilligung(meetingId).then(
      (s) => live && setState(s),
      () => live && setError(T.loadError),
    );
    return () => void (live = false);
  }, [meetingId, api]);
  useEffect(() => {
    if (!copied) return;
    const t = setTimeout(() => setCopied(false), COPIED_MS);
    return () => clearTimeout(t);
  }, [copied]);

  const oral = async (participantId: number | string) => {
    setBusy(participantId);
    setError(null);
    try {
      merge(await api.meetingEinwilligungMuendlich(meetingId, { participant_id: participantId }));
    } catch {
      setError(T.oralFailed);
    }
    setBusy(null);
  };
  const addAll = async () => {
    setBusy('add');
    setError(null);
    let left = adding;
    for (const p of adding) {
      try {
        merge(await api.meetingTeilnehmerAdd(meetingId, p));
        left = left.slice(1);
      } catch {
        setError(T.addFailed);
        break;
      }
    }
    setAdding(left);
    setBusy(null);
  };

  const people = state?.teilnehmer ?? [];
  const at = now();
  return (
    <div class="overlay" onMouseDown={(e) => e.target === e.currentTarget && onClose()}>
      <div class="dialog meet-dialog" role="dialog" aria-modal="true" aria-labelledby="meet-consent-title">
        <h3 id="meet-consent-title">{T.title}</h3>
        {error ? (
          <div class="meet-error" role="alert">
            <strong>{T.errorTitle}</strong> {error}
          </div>
        ) : null}
        {state ? (
          <>
            <p>{T.intro}</p>
            {state.qr ? <img class="meet-qr" src={state.qr} alt={T.qrAlt} /> : null}
            {state.url ? (
              <button type="button" onClick={() => void copy(state.url!).then(() => setCopied(true), () => undefined)}>
                {copied ? T.copied : T.copy}
              </button>
            ) : null}
            {state.version ? <p class="meet-muted">{T.version(state.version)}</p> : null}
            {people.length === 0 ? (
              <p class="meet-muted">{T.nobody}</p>
            ) : (
              <ul class="meet-consents">
                {people.map((p) => {
                  const c = consentOf(p.name, state.einwilligungen);
                  return (
                    <li key={p.id}>
                      <span>{p.name}</span>{' '}
                      {c ? (
                        <span class="meet-muted">
                          {c.art === 'elektronisch' ? T.electronic : T.oral}
                          {c.granted_at ? ` · ${relativeDay(c.granted_at, at)}` : ''}
                        </span>
                      ) : (
                        <>
                          <span class="meet-muted">{T.none}</span>{' '}
                          <button type="button" disabled={busy !== null} onClick={() => void oral(p.id)}>
                            {busy === p.id ? T.oralBusy : T.oralButton}
                          </button>
                        </>
                      )}
                    </li>
                  );
                })}
              </ul>
            )}
            <ParticipantPicker value={adding} onChange={setAdding} />
            {adding.length > 0 ? (
              <button type="button" disabled={busy !== null} onClick={() => void addAll()}>
                {T.add(adding.length)}
              </button>
            ) : null}
          </>
        ) : null}
        <div class="dialog-buttons">
          <button type="button" class="dialog-primary" ref={done} onClick={onClose}>
            {T.done}
          </button>
        </div>
      </div>
    </div>
  );
}
