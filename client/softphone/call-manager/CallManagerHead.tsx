// The call manager's place in the top bar: the button that opens the panel,
// with the number of calls on it, and, while the panel is closed, the live
// call's running time with mute and hang-up, so the usual call needs no
// panel at all.
import './call-manager.css';
import { useStore, type ReadableStore } from '../../core/store';
import type { CallInfo } from '../call-table';
import type { CallManagerState } from './call-manager';
import { formatRunningTime, useSecondClock } from './clock';
import { Icon } from './icons';
import { CALL_MANAGER_TEXTS as T } from './texts';

export interface HeadCallActions {
  mute(id: string, on: boolean): void;
  hangup(id: string): void;
}

export interface CallManagerHeadProps {
  model: { state: ReadableStore<CallManagerState>; toggle(): void };
  actions: HeadCallActions;
  /** The compact layout: the button shows only its symbol and badge. */
  compact?: boolean;
  /** Not shown at all (where the surrounding app shows calls itself). */
  hidden?: boolean;
  /** The panel's element id, for assistive technology. */
  panelId?: string;
}

export function CallManagerHead({ model, actions, compact, hidden, panelId }: CallManagerHeadProps) {
  const s = useStore(model.state);
  if (hidden) return null;
  return (
    <div class={`cm-head${compact ? ' cm-head-compact' : ''}`}>
      <button type="button" class="cm-head-toggle" aria-expanded={s.open} aria-controls={s.open ? panelId : undefined} title={T.head} onClick={() => model.toggle()}>
        <Icon name="phone" />
        <span class={compact ? 'cm-hidden-label' : 'cm-head-label'}>{T.head}</span>
        {s.badge > 0 ? <span class="cm-badge">{s.badge}</span> : null}
      </button>
      {s.headShowsLive && s.live ? <LiveCall call={s.live} actions={actions} /> : null}
    </div>
  );
}

function LiveCall({ call, actions }: { call: CallInfo; actions: HeadCallActions }) {
  const now = useSecondClock(true);
  return (
    <div class="cm-head-live">
      <span class="cm-head-time" role="timer" aria-label={T.runningTime}>
        {formatRunningTime(call.startedAt, now)}
      </span>
      <button type="button" class="cm-head-mute" onClick={() => actions.mute(call.id, !call.muted)}>
        {call.muted ? T.unmute : T.mute}
      </button>
      <button type="button" class="cm-head-hangup" onClick={() => actions.hangup(call.id)}>
        {T.hangup}
      </button>
    </div>
  );
}
