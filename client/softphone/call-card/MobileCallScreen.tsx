// The mobile layout's call screen: it covers the layout while a call rings or
// runs. One call shows the caller large with the few buttons a thumb needs;
// a consultation shows both parties as chips with swap, connect and return.
import type { ComponentChildren } from 'preact';
import { useCallback, useMemo, useRef, useState } from 'preact/hooks';
import { initialsOf } from '../../core/avatar';
import { Avatar } from '../../core/components/Avatar';
import { useDialogKeys } from '../../core/components/use-dialog-keys';
import { useStore } from '../../core/store';
import type { CallScreen, CallScreenState } from '../call-screen/call-screen';
import type { CallInfo } from '../call-table';
import { callName, CallCardModel, latestOps, type CallCardOps } from './call-card';
import { Keypad } from './CallCard';
import { consultationPair, consultationStatus, mobileStatus, waitingCall, type ConsultationPair } from './mobile-call';
import { CARD_TEXTS as T } from './texts';
import './call-card.css';

export interface MobileCallScreenProps {
  screen: CallScreenState;
  calls: readonly CallInfo[];
  /** The primary call's flags. */
  summary: { muted: boolean; held: boolean };
  control: Pick<CallScreen, 'acceptIncoming' | 'rejectIncoming' | 'sendToVoicemail' | 'endCall' | 'toggleHold' | 'toggleMute' | 'dialTarget'>;
  ops: CallCardOps;
  callerName?(number: string): string;
  /** A recording runs (the mark beside the status). */
  recording?: boolean;
  renderRecord?(o: { disabled: boolean }): ComponentChildren;
}

export function MobileCallScreen(props: MobileCallScreenProps) {
  const pair = consultationPair(props.calls);
  if (pair) return <ConsultationScreen {...props} pair={pair} />;
  if (!props.screen.incoming && !props.screen.active) return null;
  return <SingleCallScreen {...props} />;
}

function ConsultationScreen({ pair, ops, callerName }: MobileCallScreenProps & { pair: ConsultationPair }) {
  const live = useRef(ops);
  live.current = ops;
  const activeId = pair.active.id;
  const model = useMemo(
    () =>
      new CallCardModel(activeId, {
        ops: latestOps(() => live.current),
        dial: () => undefined,
      }),
    [activeId],
  );
  const s = useStore(model.state);
  const heldName = callName(pair.held, callerName);
  const activeName = callName(pair.active, callerName);
  const connected = pair.active.state === 'established';
  return (
    <section class="mobile-call" aria-label={T.mobile.screen} data-kind="consultation">
      <div class="mobile-call-chips">
        <button type="button" disabled={s.busy} onClick={() => void model.swap(pair.held.id)}>
          {T.mobile.heldChip(heldName)}
        </button>
        <button type="button" aria-current="true" disabled={s.busy} onClick={() => void model.swap(activeId)}>
          {T.mobile.activeChip(activeName)}
        </button>
      </div>
      <p class="mobile-call-status">{consultationStatus(pair)}</p>
      <div class="mobile-call-buttons">
        <button type="button" disabled={s.busy} onClick={() => void model.swap(pair.held.id)}>
          {T.tiles.tauschen}
        </button>
        {connected ? (
          <button type="button" disabled={s.busy} onClick={() => void model.connect(pair.held.id)}>
            {T.tiles.verbinden}
          </button>
        ) : null}
        <button type="button" disabled={s.busy} onClick={() => void model.back(pair.held.id)}>
          {T.tiles.zurueck}
        </button>
        <button
          type="button"
          class="call-card-reject"
          onClick={() => {
            model.acted();
            void ops.hangup(activeId);
          }}
        >
          {T.hangup}
        </button>
      </div>
      {s.error ? (
        <p class="call-card-error" role="alert">
          {s.error}
        </p>
      ) : null}
    </section>
  );
}

function SingleCallScreen({ screen, calls, summary, control, ops, callerName, recording, renderRecord }: MobileCallScreenProps) {
  const [consulting, setConsulting] = useState(false);
  const display = (screen.incoming ?? screen.active)!;
  const known = display.number && callerName ? callerName(display.number) : '';
  const name = known || display.name;
  const ringing = screen.incoming !== null && !screen.notice;
  const waiting = waitingCall(calls);
  const primary = calls.find((c) => c.state === 'established' && !c.held) ?? null;
  return (
    <section class="mobile-call" aria-label={T.mobile.screen} data-kind={ringing ? 'incoming' : 'active'}>
      <Avatar initials={known ? initialsOf(known) : display.initials} bg={display.bg} size={88} />
      <h2 class="mobile-call-name">{name}</h2>
      {display.number && display.number !== name ? <p class="mobile-call-number">{display.number}</p> : null}
      {display.company ? <p class="mobile-call-company">{display.company}</p> : null}
      <p class="mobile-call-status">
        {mobileStatus(screen, calls)}
        {recording ? <span class="mobile-call-recording"> ● {T.mobile.recordingMark}</span> : null}
      </p>
      {ringing ? (
        <div class="mobile-call-buttons">
          <button type="button" onClick={() => (waiting ? ops.voicemail(waiting.id) : void control.sendToVoicemail())}>
            {T.mobile.voicemail}
          </button>
          <button type="button" class="call-card-reject" onClick={() => (waiting ? void ops.hangup(waiting.id) : void control.rejectIncoming())}>
            {T.reject}
          </button>
          <button type="button" class="call-card-accept" onClick={() => (waiting ? ops.answer(waiting.id) : void control.acceptIncoming())}>
            {T.accept}
          </button>
        </div>
      ) : screen.notice ? null : (
        <div class="mobile-call-buttons">
          <button type="button" aria-pressed={summary.muted} onClick={() => void control.toggleMute()}>
            {T.mobile.mute}
          </button>
          <button type="button" aria-pressed={summary.held} onClick={() => void control.toggleHold()}>
            {T.mobile.hold}
          </button>
          <button type="button" aria-expanded={consulting} onClick={() => setConsulting(true)}>
            {T.mobile.consult}
          </button>
          {renderRecord ? renderRecord({ disabled: primary === null }) : null}
          <button type="button" class="call-card-reject" onClick={() => void control.endCall()}>
            {T.hangup}
          </button>
        </div>
      )}
      {consulting ? (
        <ConsultDialog
          onStart={(number) => {
            setConsulting(false);
            void control.dialTarget({ name: number, number });
          }}
          onClose={() => setConsulting(false)}
        />
      ) : null}
    </section>
  );
}

/** "Rückfrage": a number typed or keyed in; starting it dials, and the running call is held. */
function ConsultDialog({ onStart, onClose }: { onStart(number: string): void; onClose(): void }) {
  const [target, setTarget] = useState('');
  const input = useRef<HTMLInputElement>(null);
  const close = useCallback(() => onClose(), [onClose]);
  useDialogKeys(input, close);
  const number = target.trim();
  return (
    <div class="mobile-call-dialog" role="dialog" aria-modal="true" aria-label={T.mobile.consult}>
      <form
        class="mobile-call-dialog"
        onSubmit={(e) => {
          e.preventDefault();
          if (number) onStart(number);
        }}
      >
        <input
          ref={input}
          aria-label={T.mobile.number}
          inputMode="tel"
          autoComplete="off"
          placeholder={T.transfer.placeholder}
          value={target}
          onInput={(e) => setTarget(e.currentTarget.value)}
        />
        <Keypad label={T.keypad} onKey={(k) => setTarget((t) => t + k)} />
        <button type="submit" disabled={!number}>
          {T.mobile.consultStart}
        </button>
        <button type="button" onClick={onClose}>
          {T.mobile.close}
        </button>
      </form>
    </div>
  );
}
