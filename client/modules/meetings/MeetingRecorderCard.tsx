// The recording card: a start button when idle; while recording the clock,
// pause or resume, stop, and the way to the consents once the meeting exists.
import { useStore } from '../../core/store';
import type { MeetingRecorder } from './meeting-recorder';
import { clockText } from './meeting-rules';
import { RECORDER_TEXTS as T, START_TEXTS as S } from './texts';

export interface MeetingRecorderCardProps {
  recorder: MeetingRecorder;
  onStart(): void;
  onConsents(): void;
}

export function MeetingRecorderCard({ recorder, onStart, onConsents }: MeetingRecorderCardProps) {
  const s = useStore(recorder.state);
  if (recorder.shellTooOld) return <p class="meet-card meet-muted">{T.shellTooOld}</p>;
  if (s.mode === 'none') {
    return (
      <div class="meet-card">
        <button type="button" class="meet-primary" disabled={s.busy} onClick={onStart}>
          {S.open}
        </button>
        <p class="meet-muted">{T.idleNote}</p>
      </div>
    );
  }
  const running = s.mode === 'rec';
  return (
    <div class="meet-card meet-recording" role="group" aria-label={running ? T.running : T.paused}>
      <strong>{running ? T.running : T.paused}</strong>
      <span class="meet-clock" aria-live="off">
        {clockText(s.seconds)}
      </span>
      <p class="meet-muted">{s.notice ?? (running ? T.subRunning : T.subPaused)}</p>
      <div class="meet-buttons">
        <button type="button" disabled={s.busy} onClick={() => void (running ? recorder.pause() : recorder.resume())}>
          {running ? T.pause : T.resume}
        </button>
        <button type="button" disabled={s.busy} onClick={() => void recorder.stop()}>
          {s.busy ? T.uploading : T.stop}
        </button>
        {s.meetingId !== null ? (
          <button type="button" onClick={onConsents}>
            {T.consents}
          </button>
        ) : null}
      </div>
    </div>
  );
}
