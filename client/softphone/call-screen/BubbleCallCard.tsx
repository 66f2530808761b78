// The call as the bubble window shows it: who, how long, and the few buttons
// that fit. Everything else waits for the large window.
import type { CallSummary } from '../call-table';
import { Avatar } from '../../core/components/Avatar';
import type { CallScreen, CallScreenState } from './call-screen';
import { formatTimer } from './CallSurface';
import { CALL_TEXTS as T } from './texts';

export interface BubbleCallCardProps {
  screen: CallScreenState;
  summary: CallSummary;
  /** A call rings for the user (not one being dialled). */
  ringing: boolean;
  control: Pick<CallScreen, 'acceptIncoming' | 'rejectIncoming' | 'endCall' | 'toggleHold' | 'toggleMute'>;
}

export function BubbleCallCard({ screen, summary, ringing, control }: BubbleCallCardProps) {
  const shown = screen.incoming ?? screen.active;
  if (!shown) return null;
  return (
    <div class="bubble-call" data-kind={screen.incoming ? 'incoming' : 'active'}>
      <div class="bubble-call-who">
        <Avatar initials={shown.initials} bg={shown.bg} />
        <span class="bubble-call-name">{shown.name}</span>
        <span class="bubble-call-meta">
          {screen.notice ?? (screen.incoming ? shown.company || shown.number : formatTimer(screen.timer))}
        </span>
      </div>
      <div class="bubble-call-buttons">
        {ringing && screen.incoming ? (
          <>
            <button type="button" class="btn-accept" onClick={() => void control.acceptIncoming()}>
              {T.accept}
            </button>
            <button type="button" class="btn-reject" onClick={() => void control.rejectIncoming()}>
              {T.reject}
            </button>
          </>
        ) : (
          <>
            <button type="button" aria-pressed={summary.muted} onClick={() => void control.toggleMute()}>
              {summary.muted ? T.unmute : T.mute}
            </button>
            <button type="button" aria-pressed={summary.held} onClick={() => void control.toggleHold()}>
              {summary.held ? T.resume : T.hold}
            </button>
            <button type="button" class="btn-reject" onClick={() => void control.endCall()}>
              {T.hangup}
            </button>
          </>
        )}
      </div>
    </div>
  );
}
