// Settings, "Version & Konto": whether the company records calls. The policy
// is set centrally for the company; a failed request must not claim that
// calls are recorded, so it reads as no permanent recording.
import { useEffect, useState } from 'preact/hooks';
import { callRoutingApi, type RecordingPolicy } from './api';
import { RECORDING_TEXTS as T } from './texts';

export interface RecordingNoticeProps {
  openPrivacy(): void;
  api?: Pick<typeof callRoutingApi, 'recordingPolicy'>;
}

export function RecordingNotice({ openPrivacy, api = callRoutingApi }: RecordingNoticeProps) {
  const [policy, setPolicy] = useState<RecordingPolicy | null>(null);
  useEffect(() => {
    let live = true;
    api.recordingPolicy().then(
      (p) => live && setPolicy(p ?? {}),
      () => live && setPolicy({}),
    );
    return () => {
      live = false;
    };
  }, [api]);
  const mode = policy?.mode && Object.hasOwn(T.modes, policy.mode) ? T.modes[policy.mode] : undefined;
  return (
    <section class="settings-section" aria-labelledby="routing-recording">
      <h3 id="routing-recording">{T.heading}</h3>
      {policy === null ? null : mode ? (
        <>
          <p>
            {T.lead} {mode}
            {policy.announce ? T.announced : ''}
          </p>
          <p class="settings-hint">{T.recordedHint}</p>
        </>
      ) : (
        <>
          <p>{T.notRecorded}</p>
          <p class="settings-hint">{T.notRecordedHint}</p>
        </>
      )}
      <p class="settings-hint">
        {T.privacyBefore}
        <button type="button" class="settings-inline-link link" onClick={openPrivacy}>
          {T.privacyLink}
        </button>
        {T.privacyAfter}
      </p>
    </section>
  );
}
