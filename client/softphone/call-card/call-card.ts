// The call card's view model: what one call's card shows (name, status, the
// kind of card and its tiles) and the card's own state — the one open form,
// the keypad echo, the door picture, the red error line — with the actions
// that change it. The panel and the bubble render the same model.
import { createStore, type Store } from '../../core/store';
import type { BubbleContent } from '../../core/window-geometry';
import type { CallInfo } from '../call-table';
import { CARD_TEXTS as T } from './texts';

export type CardKind = 'incoming' | 'established' | 'held' | 'consultation';

export type TileId =
  | 'umleiten'
  | 'voicemail'
  | 'video'
  | 'akte'
  | 'kontakt'
  | 'extras'
  | 'rueckfrage'
  | 'weiterleiten'
  | 'halten'
  | 'ziffern'
  | 'aufnahme'
  | 'tauschen'
  | 'verbinden'
  | 'zurueck';

export interface Tile {
  id: TileId;
  enabled: boolean;
  /** Not built yet: shown, disabled, marked "bald". */
  soon?: boolean;
}

export type MenuEntryId = 'parken' | 'konferenz' | 'kiNotiz';

export interface MenuEntry {
  id: MenuEntryId;
  enabled: boolean;
  soon?: boolean;
}

/** The forms of a card; only one is open at a time. */
export type CardForm = 'consult' | 'blind' | 'keypad' | 'extras';

export type DoorView = 'off' | 'preview' | 'large';

/** The keypad line keeps this many keys. */
export const ECHO_KEYS = 24;
/** The window needs to be in front before the transfer input can take the focus. */
export const FOCUS_DELAY_MS = 60;
export const PARK_CODE = '*3';

/** The far end's name: the address book's, the call's display name, its user, else "Unbekannt". */
export function callName(call: CallInfo, callerName?: (number: string) => string): string {
  const known = call.peer.user && callerName ? callerName(call.peer.user) : '';
  return known || call.peer.name || call.peer.user || T.unknown;
}

/** Minutes and seconds; minutes keep counting past the hour. */
export function minutesSeconds(totalSeconds: number): string {
  const s = Math.max(0, Math.floor(totalSeconds));
  return `${String(Math.floor(s / 60)).padStart(2, '0')}:${String(s % 60).padStart(2, '0')}`;
}

export function statusText(call: CallInfo, now: number): string {
  if (call.held) return T.status.held;
  if (call.state === 'establishing') return T.status.dialling;
  if (call.state === 'ringing') return call.direction === 'in' ? T.status.incoming : T.status.ringingOut;
  return minutesSeconds(call.startedAt === null ? 0 : (now - call.startedAt) / 1000);
}

function isHeld(c: CallInfo): boolean {
  return c.state === 'established' && c.held;
}

/** Live here, or being dialled out: the call a consultation is held with. */
function talkingOrDialling(c: CallInfo): boolean {
  if (c.state === 'established') return !c.held;
  return c.direction === 'out' && (c.state === 'establishing' || c.state === 'ringing');
}

/** The held call this call consults about, or null when it is no consultation. */
export function heldPartner(call: CallInfo, calls: readonly CallInfo[]): CallInfo | null {
  if (!talkingOrDialling(call)) return null;
  return calls.find((c) => c.id !== call.id && isHeld(c)) ?? null;
}

export function cardKind(call: CallInfo, calls: readonly CallInfo[]): CardKind {
  if (isHeld(call)) return 'held';
  if (call.direction === 'in' && call.state === 'ringing') return 'incoming';
  if (heldPartner(call, calls)) return 'consultation';
  return 'established';
}

export interface TileContext {
  /** The card sits in the bubble: no file, no contact sheet there. */
  bubble: boolean;
  /** A door-camera provider has a picture for this call. */
  doorPicture: boolean;
}

export function tilesFor(kind: CardKind, call: CallInfo, o: TileContext): Tile[] {
  const established = call.state === 'established';
  const tile = (id: TileId, enabled: boolean): Tile => ({ id, enabled });
  const soon = (id: TileId): Tile => ({ id, enabled: false, soon: true });
  const outside: Tile[] = o.bubble ? [] : [tile('akte', true), tile('kontakt', true)];
  switch (kind) {
    case 'incoming':
      return [soon('umleiten'), tile('voicemail', true), tile('video', o.doorPicture), ...outside, soon('extras')];
    case 'established':
      return [
        tile('rueckfrage', established),
        tile('weiterleiten', established),
        tile('halten', established),
        tile('ziffern', established),
        tile('aufnahme', established),
        tile('video', o.doorPicture),
        ...outside,
        tile('extras', true),
      ];
    case 'held':
      return [tile('rueckfrage', established), tile('weiterleiten', established), ...outside];
    case 'consultation':
      return [tile('tauschen', true), tile('verbinden', established), tile('zurueck', true), tile('ziffern', established), ...outside];
  }
}

export function menuEntries(call: CallInfo): MenuEntry[] {
  return [
    { id: 'parken', enabled: call.state === 'established' },
    { id: 'konferenz', enabled: false, soon: true },
    { id: 'kiNotiz', enabled: false, soon: true },
  ];
}

export function consultHint(here: string, heldName: string | null | undefined): string {
  return T.consultHint(here, heldName || T.heldDefault);
}

/** The per-call operations the card triggers. */
export interface CallCardOps {
  answer(id: string): void;
  hangup(id: string): void | Promise<void>;
  voicemail(id: string): void;
  hold(id: string, on: boolean): void;
  mute(id: string, on: boolean): void;
  /** Sends the key on the call and plays its local tone. */
  dtmf(id: string, key: string): void;
  transfer(id: string, target: string): Promise<void>;
  connect(heldId: string, consultId: string): Promise<void>;
  switchTo(id: string): Promise<void>;
  resume(id: string): Promise<void>;
}

/** The ops through whatever `current` gives at the time of the call: a card's model outlives its props. */
export function latestOps(current: () => CallCardOps): CallCardOps {
  return {
    answer: (id) => current().answer(id),
    hangup: (id) => current().hangup(id),
    voicemail: (id) => current().voicemail(id),
    hold: (id, on) => current().hold(id, on),
    mute: (id, on) => current().mute(id, on),
    dtmf: (id, key) => current().dtmf(id, key),
    transfer: (id, target) => current().transfer(id, target),
    connect: (heldId, consultId) => current().connect(heldId, consultId),
    switchTo: (id) => current().switchTo(id),
    resume: (id) => current().resume(id),
  };
}

export interface CallCardDeps {
  ops: CallCardOps;
  /** A new call to the target; the engine holds the current call by itself. */
  dial(target: { name: string; number: string }): void | Promise<void>;
}

export interface CallCardState {
  form: CardForm | null;
  /** What the transfer form holds. */
  target: string;
  /** A transfer, connect or return is under way. */
  busy: boolean;
  echo: string;
  error: string | null;
  door: DoorView;
}

const START: CallCardState = { form: null, target: '', busy: false, echo: '', error: null, door: 'off' };

function messageOf(e: unknown): string {
  const m = (e as { message?: unknown } | null)?.message;
  return typeof m === 'string' ? m : typeof e === 'string' ? e : '';
}

/** Room the bubble needs for what the card shows. */
export function contentSizeOf(s: Pick<CallCardState, 'form' | 'door'>): BubbleContent {
  if (s.door === 'large') return 'video';
  if (s.form !== null || s.door === 'preview') return 'tall';
  return 'normal';
}

export class CallCardModel {
  readonly state: Store<CallCardState> = createStore<CallCardState>(START);
  private autoBigDone = false;

  constructor(
    private readonly callId: string,
    private readonly deps: CallCardDeps,
  ) {}

  /** Opens a form (closing any other), or closes it when it is the open one. */
  toggleForm(form: CardForm): void {
    const s = this.state.get();
    if (s.busy) return;
    const next = s.form === form ? null : form;
    this.patch({ form: next, error: null, target: next === 'consult' || next === 'blind' ? '' : s.target });
  }

  closeForm(): void {
    if (this.state.get().busy) return;
    this.patch({ form: null, target: '' });
  }

  setTarget(target: string): void {
    this.patch({ target });
  }

  appendTarget(key: string): void {
    this.patch({ target: this.state.get().target + key });
  }

  canSubmit(): boolean {
    const s = this.state.get();
    return !s.busy && s.target.trim() !== '' && (s.form === 'consult' || s.form === 'blind');
  }

  /** "Weiterleiten" hands the call on; "Rückfrage" dials the target as a new call. */
  async submitTransfer(): Promise<void> {
    if (!this.canSubmit()) return;
    const { form, target } = this.state.get();
    const number = target.trim();
    const ok = await this.run(T.errors.transfer, () =>
      form === 'blind' ? this.deps.ops.transfer(this.callId, number) : Promise.resolve(this.deps.dial({ name: number, number })),
    );
    if (ok) this.patch({ form: null, target: '' });
  }

  /** A keypad key: sent on the call with its tone, and echoed. */
  key(key: string): void {
    this.deps.ops.dtmf(this.callId, key);
    this.patch({ echo: (this.state.get().echo + key).slice(-ECHO_KEYS), error: null });
  }

  park(): void {
    this.deps.ops.dtmf(this.callId, PARK_CODE);
    this.patch({ form: null, error: null });
  }

  swap(heldId: string): Promise<boolean> {
    return this.run(T.errors.swap, () => this.deps.ops.switchTo(heldId));
  }

  connect(heldId: string): Promise<boolean> {
    return this.run(T.errors.connect, () => this.deps.ops.connect(heldId, this.callId));
  }

  /** Hangs up here, then takes the held call back. */
  back(heldId: string): Promise<boolean> {
    return this.run(T.errors.back, async () => {
      await this.deps.ops.hangup(this.callId);
      await this.deps.ops.resume(heldId);
    });
  }

  /** The door camera has a picture for this call: a preview, or the large picture once when asked for. */
  doorAvailable(o: { incoming: boolean; autoBig: boolean }): void {
    if (this.state.get().door !== 'off') return;
    const big = o.autoBig && o.incoming && !this.autoBigDone;
    if (big) this.autoBigDone = true;
    this.patch({ door: big ? 'large' : 'preview' });
  }

  /** The "Video" tile: shows or hides the picture. */
  toggleVideo(): void {
    this.patch({ door: this.state.get().door === 'off' ? 'preview' : 'off', error: null });
  }

  /** A click on the picture: enlarges the preview, shrinks the large one. */
  toggleLarge(): void {
    const { door } = this.state.get();
    if (door !== 'off') this.patch({ door: door === 'large' ? 'preview' : 'large' });
  }

  /** Any other control the user works clears the red line. */
  acted(): void {
    if (this.state.get().error !== null) this.patch({ error: null });
  }

  contentSize(): BubbleContent {
    return contentSizeOf(this.state.get());
  }

  private async run(fallback: string, fn: () => Promise<void>): Promise<boolean> {
    if (this.state.get().busy) return false;
    this.patch({ busy: true, error: null });
    try {
      await fn();
      this.patch({ busy: false });
      return true;
    } catch (e) {
      this.patch({ busy: false, error: messageOf(e) || fallback });
      return false;
    }
  }

  private patch(p: Partial<CallCardState>): void {
    this.state.set({ ...this.state.get(), ...p });
  }
}
