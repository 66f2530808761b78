// One call's card, the same in the call manager panel and in the bubble:
// who, the state, the controls for the kind of call, and the forms that
// open on it (transfer, keypad, extras). What the address book, the recorder
// and the door cameras add comes in through slots, so that the phone does not
// depend on them.
import { useDialogKeys } from '../../core/components/use-dialog-keys';
import type { ComponentChildren } from 'preact';
import { useEffect, useMemo, useRef } from 'preact/hooks';
import { useStore } from '../../core/store';
import type { BubbleContent } from '../../core/window-geometry';
import type { CallInfo } from '../call-table';
import { padKeyAction } from '../dialing/dial-pad';
import {
  callName,
  cardKind,
  consultHint,
  FOCUS_DELAY_MS,
  heldPartner,
  menuEntries,
  statusText,
  tilesFor,
  CallCardModel,
  latestOps,
  type CallCardOps,
  type CardKind,
  type Tile,
} from './call-card';
import { CARD_TEXTS as T } from './texts';
import './call-card.css';

export const KEYPAD_KEYS = ['1', '2', '3', '4', '5', '6', '7', '8', '9', '*', '0', '#'] as const;

export interface SummarySlotOptions {
  variant: 'voll' | 'kurz';
  ringing: boolean;
  /** The large window: open the caller's file. */
  onOpen(): void;
  /** The bubble: leave it; the file opens in the large window. */
  onOpenLarge(): void;
}

/** A door camera's picture for a call; cameras bring their own provider. */
export interface DoorCamera {
  hasPicture(call: CallInfo): boolean;
  /** Open the large picture at once when a door call rings ("Bei Türanruf sofort großes Videobild zeigen"). */
  autoBig?: boolean;
  render(call: CallInfo, o: { large: boolean }): ComponentChildren;
}

export interface CallCardProps {
  call: CallInfo;
  /** Every call of the table: the held call of a consultation is found there. */
  calls: readonly CallInfo[];
  /** The clock the running time is measured against (milliseconds). */
  now: number;
  variant: 'panel' | 'bubble';
  ops: CallCardOps;
  /** "Rückfrage": the target is dialled as a new call. */
  dial(target: { name: string; number: string }): void | Promise<void>;
  callerName?(number: string): string;
  renderSummary?(number: string, o: SummarySlotOptions): ComponentChildren;
  openDossier?(number: string, name: string): void;
  /** The large window's card opens the file asked for from the bubble. */
  takeDossierToOpen?(number: string): boolean;
  /** Leaves the bubble for the large window. */
  openLarge?(): void;
  /** The contact sheet's button ("Kontakt"/"Anlegen"); not in the bubble. */
  renderContact?(call: CallInfo, name: string): ComponentChildren;
  /** The recording button ("Aufnahme"/"Stopp"). */
  renderRecord?(o: { disabled: boolean }): ComponentChildren;
  door?: DoorCamera;
  /** The bubble grows with the card's forms and picture. */
  onContentSize?(size: BubbleContent): void;
  /** Brings the window to the front before a form takes the focus. */
  focusWindow?(): void;
}

function TileButton({ tile, label, pressed, expanded, onClick }: { tile: Tile; label: string; pressed?: boolean; expanded?: boolean; onClick?(): void }) {
  return (
    <button
      type="button"
      class="call-card-tile"
      data-tile={tile.id}
      disabled={!tile.enabled}
      aria-pressed={pressed}
      aria-expanded={expanded}
      onClick={onClick}
    >
      {label}
      {tile.soon ? <span class="call-card-soon"> {T.soon}</span> : null}
    </button>
  );
}

export function Keypad({ onKey, label }: { onKey(key: string): void; label: string }) {
  return (
    <div class="call-card-keypad" role="group" aria-label={label}>
      {KEYPAD_KEYS.map((k) => (
        <button type="button" key={k} aria-label={T.key(k)} onClick={() => onKey(k)}>
          {k}
        </button>
      ))}
    </div>
  );
}

export function CallCard(props: CallCardProps) {
  const { call, calls, now, variant, ops } = props;
  const bubble = variant === 'bubble';
  const live = useRef(props);
  live.current = props;
  const model = useMemo(
    () => new CallCardModel(call.id, { ops: latestOps(() => live.current.ops), dial: (t) => live.current.dial(t) }),
    [call.id],
  );
  const s = useStore(model.state);
  const name = callName(call, props.callerName);
  const kind: CardKind = cardKind(call, calls);
  const partner = heldPartner(call, calls);
  const doorPicture = !!props.door?.hasPicture(call);
  const tiles = tilesFor(kind, call, { bubble, doorPicture });
  const number = call.peer.user;
  const inputRef = useRef<HTMLInputElement>(null);
  const transferOpen = s.form === 'consult' || s.form === 'blind';

  // The bubble follows what the card shows; a card that goes away gives the room back.
  const size = model.contentSize();
  const reported = useRef<BubbleContent>('normal');
  useEffect(() => {
    if (!bubble || reported.current === size) return;
    reported.current = size;
    live.current.onContentSize?.(size);
  }, [bubble, size]);
  useEffect(
    () => () => {
      if (reported.current !== 'normal') live.current.onContentSize?.('normal');
    },
    [],
  );

  useEffect(() => {
    if (doorPicture) model.doorAvailable({ incoming: kind === 'incoming', autoBig: !!props.door?.autoBig });
  }, [doorPicture, model]);

  // The file asked for in the bubble opens here, once.
  useEffect(() => {
    const p = live.current;
    if (!bubble && number && p.openDossier && p.takeDossierToOpen?.(number)) p.openDossier(number, name);
  }, [bubble, number]);

  useEffect(() => {
    if (!transferOpen) return;
    const timer = setTimeout(() => {
      live.current.focusWindow?.();
      inputRef.current?.focus();
    }, FOCUS_DELAY_MS);
    return () => clearTimeout(timer);
  }, [transferOpen]);

  // Keys typed anywhere but in a text field go to the open keypad.
  useEffect(() => {
    if (s.form !== 'keypad') return;
    const onKey = (e: KeyboardEvent) => {
      const a = padKeyAction(e);
      if (a?.kind !== 'append' || a.key === '+') return;
      e.preventDefault();
      model.key(a.key);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [s.form, model]);

  const plain = (fn: () => void) => () => {
    model.acted();
    fn();
  };
  const id = call.id;

  const tileButton = (tile: Tile): ComponentChildren => {
    const L = T.tiles;
    switch (tile.id) {
      case 'umleiten':
        return <TileButton key={tile.id} tile={tile} label={L.umleiten} />;
      case 'voicemail':
        return <TileButton key={tile.id} tile={tile} label={L.voicemail} onClick={plain(() => ops.voicemail(id))} />;
      case 'video':
        return <TileButton key={tile.id} tile={tile} label={L.video} pressed={s.door !== 'off'} onClick={() => model.toggleVideo()} />;
      case 'akte':
        return props.openDossier ? <TileButton key={tile.id} tile={tile} label={L.akte} onClick={plain(() => props.openDossier?.(number, name))} /> : null;
      case 'kontakt':
        return props.renderContact ? (
          <span key={tile.id} class="call-card-slot">
            {props.renderContact(call, name)}
          </span>
        ) : null;
      case 'aufnahme':
        return props.renderRecord ? (
          <span key={tile.id} class="call-card-slot">
            {props.renderRecord({ disabled: !tile.enabled })}
          </span>
        ) : null;
      case 'extras':
        return <TileButton key={tile.id} tile={tile} label={L.extras} expanded={tile.enabled ? s.form === 'extras' : undefined} onClick={() => model.toggleForm('extras')} />;
      case 'rueckfrage':
        return <TileButton key={tile.id} tile={tile} label={L.rueckfrage} expanded={s.form === 'consult'} onClick={() => model.toggleForm('consult')} />;
      case 'weiterleiten':
        return <TileButton key={tile.id} tile={tile} label={L.weiterleiten} expanded={s.form === 'blind'} onClick={() => model.toggleForm('blind')} />;
      case 'halten':
        return <TileButton key={tile.id} tile={tile} label={L.halten} onClick={plain(() => ops.hold(id, true))} />;
      case 'ziffern':
        return <TileButton key={tile.id} tile={tile} label={L.ziffern} expanded={s.form === 'keypad'} onClick={() => model.toggleForm('keypad')} />;
      case 'tauschen':
        return <TileButton key={tile.id} tile={{ ...tile, enabled: tile.enabled && !s.busy }} label={L.tauschen} onClick={() => partner && void model.swap(partner.id)} />;
      case 'verbinden':
        return (
          <TileButton
            key={tile.id}
            tile={{ ...tile, enabled: tile.enabled && !s.busy }}
            label={call.state === 'established' ? L.verbinden : L.verbindenPending}
            onClick={() => partner && void model.connect(partner.id)}
          />
        );
      case 'zurueck':
        return <TileButton key={tile.id} tile={{ ...tile, enabled: tile.enabled && !s.busy }} label={L.zurueck} onClick={() => partner && void model.back(partner.id)} />;
    }
  };

  return (
    <article class="call-card" data-call-id={id} data-kind={kind} data-variant={variant} aria-label={name}>
      <div class="call-card-head">
        <span class="call-card-name">{name}</span>
        {number && number !== name ? <span class="call-card-number">{number}</span> : null}
        {call.line ? <span class="call-card-line">{T.forLine(call.line)}</span> : null}
        <span class="call-card-status">{statusText(call, now)}</span>
        {call.muted ? <span class="call-card-tag">{T.mutedTag}</span> : null}
        {call.media?.warn ? (
          <span class="call-card-tag call-card-quality" title={T.qualityTitle}>
            {call.media.warn}
          </span>
        ) : null}
      </div>

      {number && props.renderSummary
        ? props.renderSummary(number, {
            variant: bubble ? 'kurz' : 'voll',
            ringing: kind === 'incoming',
            onOpen: () => props.openDossier?.(number, name),
            onOpenLarge: () => props.openLarge?.(),
          })
        : null}

      {kind === 'consultation' ? <p class="call-card-hint">{consultHint(name, partner ? callName(partner, props.callerName) : null)}</p> : null}

      <div class="call-card-main">
        {kind === 'incoming' ? (
          <>
            <button type="button" class="call-card-reject" onClick={plain(() => void ops.hangup(id))}>
              {T.reject}
            </button>
            <button type="button" class="call-card-accept" onClick={plain(() => ops.answer(id))}>
              {T.accept}
            </button>
          </>
        ) : kind === 'held' ? (
          <button type="button" class="call-card-accept" disabled={s.busy} onClick={() => void model.swap(id)}>
            {T.resume}
          </button>
        ) : (
          <>
            <button type="button" aria-pressed={call.muted} onClick={plain(() => ops.mute(id, !call.muted))}>
              {call.muted ? T.unmute : T.mute}
            </button>
            <button type="button" class="call-card-reject" onClick={plain(() => void ops.hangup(id))}>
              {T.hangup}
            </button>
          </>
        )}
      </div>

      <div class="call-card-tiles">{tiles.map(tileButton)}</div>

      {s.form === 'extras' ? (
        <div class="call-card-menu" role="group" aria-label={T.tiles.extras}>
          {menuEntries(call).map((e) => (
            <button key={e.id} type="button" disabled={!e.enabled} onClick={e.id === 'parken' ? () => model.park() : undefined}>
              {T.menu[e.id]}
              {e.soon ? <span class="call-card-soon"> {T.soon}</span> : null}
            </button>
          ))}
        </div>
      ) : null}

      {transferOpen ? (
        <form
          class="call-card-transfer"
          onSubmit={(e) => {
            e.preventDefault();
            void model.submitTransfer();
          }}
          onKeyDown={(e) => {
            if (e.key !== 'Escape') return;
            e.preventDefault();
            model.closeForm();
          }}
        >
          <label class="call-card-transfer-label">
            <span>{s.form === 'consult' ? T.transfer.consult : T.transfer.blind}</span>
            <input
              ref={inputRef}
              inputMode="tel"
              autoComplete="off"
              placeholder={T.transfer.placeholder}
              value={s.target}
              onInput={(e) => model.setTarget(e.currentTarget.value)}
            />
          </label>
          <Keypad label={T.keypad} onKey={(k) => model.appendTarget(k)} />
          <div class="call-card-transfer-buttons">
            <button type="submit" disabled={!model.canSubmit()}>
              {s.busy ? T.transfer.busy : T.transfer.submit}
            </button>
            <button type="button" onClick={() => model.closeForm()}>
              {T.transfer.cancel}
            </button>
          </div>
        </form>
      ) : null}

      {s.form === 'keypad' ? (
        <div class="call-card-dtmf">
          <output class="call-card-echo" aria-label={T.keypadEcho}>
            {s.echo}
          </output>
          <Keypad label={T.keypad} onKey={(k) => model.key(k)} />
        </div>
      ) : null}

      {props.door && s.door === 'preview' ? (
        // The enlarging control lies over the picture beside "Tür öffnen", not around it: a button inside a button reaches no one.
        <div class="call-card-door">
          <button type="button" class="call-card-door-enlarge" title={T.doorEnlarge} aria-label={T.doorEnlarge} onClick={() => model.toggleLarge()} />
          {props.door.render(call, { large: false })}
        </div>
      ) : null}
      {props.door && s.door === 'large' ? <DoorOverlay onClose={() => model.toggleLarge()}>{props.door.render(call, { large: true })}</DoorOverlay> : null}

      {s.error ? (
        <p class="call-card-error" role="alert">
          {s.error}
        </p>
      ) : null}
    </article>
  );
}

/** The large door picture over the whole window; the backdrop, "Schließen" and Escape close it. */
function DoorOverlay({ onClose, children }: { onClose(): void; children: ComponentChildren }) {
  const close = useRef<HTMLButtonElement>(null);
  useDialogKeys(close, onClose);
  return (
    <div class="overlay call-card-door-overlay" onMouseDown={(e) => e.target === e.currentTarget && onClose()}>
      <div class="dialog call-card-door-large" role="dialog" aria-modal="true" aria-label={T.doorOverlay}>
        {children}
        <button ref={close} type="button" class="call-card-door-close" title={T.doorClose} onClick={onClose}>
          {T.doorClose}
        </button>
      </div>
    </div>
  );
}
