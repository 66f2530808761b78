// A small phone for the main screen: a dial field and one row per call with
// its controls. Everything acts through the softphone's own operations.
import './call-screen.css';
import type { ComponentChildren } from 'preact';
import { useState } from 'preact/hooks';
import { initialsOf } from '../../core/avatar';
import { Avatar } from '../../core/components/Avatar';
import type { CallInfo } from '../call-table';
import type { DialTarget } from '../dial-number';
import type { CallScreenState } from './call-screen';
import { CALL_TEXTS as T } from './texts';

/** The per-call operations the rows use. */
export interface CallRowActions {
  answer(id: string): void;
  reject(id: string): void;
  hangup(id: string): void;
  hold(id: string, on: boolean): void;
  mute(id: string, on: boolean): void;
  dtmf(id: string, key: string): void;
  transfer(id: string, target: string): Promise<void>;
  connect(heldId: string, consultId: string): Promise<void>;
}

export interface CallSurfaceProps {
  calls: readonly CallInfo[];
  screen: CallScreenState;
  /** The phone cannot place calls (not registered). */
  offline: boolean;
  onDial(number: string): void;
  actions: CallRowActions;
  /**
   * A richer dial field (the app hands in the contacts' search) in place of
   * the plain one; it gets the field's name, the submit button to put in its
   * form, and the dial action.
   */
  renderDial?(parts: { label: string; submit: ComponentChildren; dial(target: DialTarget): void }): ComponentChildren;
  onDialTarget?(target: DialTarget): void;
  /**
   * The caller's name as the address book knows it, "" for none; it goes
   * before the name the call brought. A new function makes the rows and the
   * display ask again (a contact created during the call).
   */
  callerName?(number: string): string;
  /** What the app adds to each call's row (the contacts' button into the data sheet). */
  renderCallExtras?(call: CallInfo, shownName: string): ComponentChildren;
}

export const KEYPAD = ['1', '2', '3', '4', '5', '6', '7', '8', '9', '*', '0', '#'] as const;

export function formatTimer(seconds: number): string {
  const s = Math.max(0, Math.floor(seconds));
  const h = Math.floor(s / 3600);
  const mm = String(Math.floor((s % 3600) / 60)).padStart(2, '0');
  const ss = String(s % 60).padStart(2, '0');
  return h > 0 ? `${h}:${mm}:${ss}` : `${mm}:${ss}`;
}

function stateText(c: CallInfo): string {
  if (c.held) return T.state.held;
  switch (c.state) {
    case 'ringing':
      return c.direction === 'in' ? T.state.ringingIn : T.state.ringingOut;
    case 'established':
      return T.state.established;
    case 'terminated':
      return T.state.terminated;
    default:
      return c.direction === 'in' ? T.state.incoming : T.state.connecting;
  }
}

function errorText(e: unknown): string {
  return e instanceof Error ? e.message : String(e);
}

interface CallRowProps {
  call: CallInfo;
  consult: CallInfo | null;
  actions: CallRowActions;
  callerName?(number: string): string;
  extras?(call: CallInfo, shownName: string): ComponentChildren;
}

function CallRow({ call, consult, actions, callerName, extras }: CallRowProps) {
  const [keypad, setKeypad] = useState(false);
  const [target, setTarget] = useState('');
  const [error, setError] = useState<string | null>(null);
  const { id } = call;
  const ringingIn = call.direction === 'in' && call.state === 'ringing';
  const established = call.state === 'established';
  const named = (c: CallInfo) => (c.peer.user && callerName?.(c.peer.user)) || c.peer.name || c.peer.user;
  const who = named(call) || T.unknown;
  const run = (p: Promise<void>) => {
    setError(null);
    p.catch((e: unknown) => setError(errorText(e)));
  };
  return (
    <li
      class="call-row"
      data-call-id={id}
      data-state={call.state}
      data-direction={call.direction}
      data-held={String(call.held)}
      data-muted={String(call.muted)}
    >
      <div class="call-row-head">
        <span class="call-row-name">{who}</span>
        {call.peer.user && who !== call.peer.user ? <span class="call-row-number">{call.peer.user}</span> : null}
        {call.line ? <span class="call-row-line">{T.forLine(call.line)}</span> : null}
        <span class="call-row-state">{stateText(call)}</span>
        {call.muted ? <span class="call-row-flag">{T.mutedFlag}</span> : null}
      </div>
      {call.media?.warn ? (
        <div class="call-row-warn" role="status">
          {call.media.warn}
        </div>
      ) : null}
      <div class="call-row-buttons">
        {ringingIn ? (
          <>
            <button type="button" class="btn-accept" onClick={() => actions.answer(id)}>
              {T.accept}
            </button>
            <button type="button" class="btn-reject" onClick={() => actions.reject(id)}>
              {T.reject}
            </button>
          </>
        ) : (
          <button type="button" class="btn-reject" onClick={() => actions.hangup(id)}>
            {T.hangup}
          </button>
        )}
        {established ? (
          <>
            <button type="button" aria-pressed={call.held} onClick={() => actions.hold(id, !call.held)}>
              {call.held ? T.resume : T.hold}
            </button>
            <button type="button" aria-pressed={call.muted} onClick={() => actions.mute(id, !call.muted)}>
              {call.muted ? T.unmute : T.mute}
            </button>
            <button type="button" aria-expanded={keypad} onClick={() => setKeypad(!keypad)}>
              {T.keypad}
            </button>
            {call.held && consult ? (
              <button type="button" title={T.connectTitle(who, named(consult))} onClick={() => run(actions.connect(id, consult.id))}>
                {T.connect}
              </button>
            ) : null}
          </>
        ) : null}
        {extras ? <span class="call-row-extras">{extras(call, who)}</span> : null}
      </div>
      {established && keypad ? (
        <div class="keypad" role="group" aria-label={T.keypad}>
          {KEYPAD.map((k) => (
            <button type="button" key={k} aria-label={T.key(k)} onClick={() => actions.dtmf(id, k)}>
              {k}
            </button>
          ))}
        </div>
      ) : null}
      {established ? (
        <form
          class="transfer-form"
          onSubmit={(e) => {
            e.preventDefault();
            run(actions.transfer(id, target).then(() => setTarget('')));
          }}
        >
          <input
            aria-label={T.transferTo}
            inputMode="tel"
            autoComplete="off"
            placeholder={T.transferPlaceholder}
            value={target}
            onInput={(e) => setTarget(e.currentTarget.value)}
          />
          <button type="submit">{T.transfer}</button>
        </form>
      ) : null}
      {error ? (
        <div class="call-row-error" role="alert">
          {error}
        </div>
      ) : null}
    </li>
  );
}

export function CallSurface({ calls, screen, offline, onDial, actions, renderDial, onDialTarget, callerName, renderCallExtras }: CallSurfaceProps) {
  const [number, setNumber] = useState('');
  const display = screen.incoming ?? screen.active;
  const known = display?.number ? callerName?.(display.number) : '';
  const shown = display && known && known !== display.name ? { ...display, name: known, initials: initialsOf(known) } : display;
  const submit = (
    <button type="submit" title={offline ? T.offline : undefined}>
      {T.call}
    </button>
  );
  return (
    <section class="call-surface" aria-label={T.phone}>
      {renderDial ? (
        <div class="dial-form" role="group" aria-label={T.dial}>
          {renderDial({ label: T.number, submit, dial: (target) => (onDialTarget ? onDialTarget(target) : onDial(target.number ?? '')) })}
        </div>
      ) : (
        <form
          class="dial-form"
          aria-label={T.dial}
          onSubmit={(e) => {
            e.preventDefault();
            if (!number.trim()) return;
            onDial(number.trim());
            setNumber('');
          }}
        >
          <input
            aria-label={T.number}
            inputMode="tel"
            autoComplete="off"
            placeholder={T.numberPlaceholder}
            value={number}
            onInput={(e) => setNumber(e.currentTarget.value)}
          />
          <button type="submit" disabled={!number.trim()} title={offline ? T.offline : undefined}>
            {T.call}
          </button>
        </form>
      )}
      {shown ? (
        <div class="call-display" data-kind={screen.incoming ? 'incoming' : 'active'}>
          <Avatar initials={shown.initials} bg={shown.bg} />
          <span class="call-display-name">{shown.name}</span>
          {shown.company ? <span class="call-display-company">{shown.company}</span> : null}
          {shown.number && shown.number !== shown.name ? <span class="call-display-number">{shown.number}</span> : null}
          {screen.notice ? <span class="call-display-notice">{screen.notice}</span> : null}
          {!screen.incoming && screen.active ? (
            <span class="call-display-timer" aria-label={T.duration}>
              {formatTimer(screen.timer)}
            </span>
          ) : null}
        </div>
      ) : null}
      {calls.length > 0 ? (
        <ul class="call-list">
          {calls.map((c) => (
            <CallRow
              key={c.id}
              call={c}
              actions={actions}
              callerName={callerName}
              extras={renderCallExtras}
              consult={calls.find((o) => o.id !== c.id && o.state === 'established' && !o.held) ?? null}
            />
          ))}
        </ul>
      ) : null}
    </section>
  );
}

/** A dial or recording error, over the whole main screen until the user confirms it. */
export function CallErrorBanner({ text, onDismiss }: { text: string | null; onDismiss(): void }) {
  if (!text) return null;
  return (
    <div class="banner banner-error" role="alert">
      <span class="banner-text">{text}</span>
      <button type="button" class="banner-close" onClick={onDismiss}>
        {T.dismissBanner}
      </button>
    </div>
  );
}
