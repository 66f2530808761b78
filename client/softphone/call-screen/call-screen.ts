// The main screen's own view of the current call: the incoming and active
// displays, the call timer and the actions the call cards, the global call
// API and the headset use. The displays are kept apart from the call table
// so that calls announced by the service or handled by the companion app's
// native stack can be shown too.
import { avatarColour, initialsOf } from '../../core/avatar';
import type { CallEndedEvent, CallIncomingEvent } from '../../core/live/live-events';
import type { CallsSnapshot } from '../call-engine';
import { primaryCall, type CallInfo, type CallPeer } from '../call-table';
import { dialDisplay, dialledNumber, numberChoices, type DialTarget, type PhoneEntry } from '../dial-number';

export interface CallDisplay {
  name: string;
  company: string;
  initials: string;
  bg: string;
  number: string;
  contact_id?: number | string;
  subsystem_ref?: string;
}

export interface CallScreenState {
  incoming: CallDisplay | null;
  active: CallDisplay | null;
  /** Whole seconds of the running call. */
  timer: number;
  /** "→ Anrufbeantworter" while a caller is sent to the mailbox. */
  notice: string | null;
  /** The failed-dial banner. */
  banner: string | null;
}

/** The phone's registration, as far as a dial that waits for it needs it. */
export interface RegistrationWatch {
  getState(): { status: string; registered: boolean };
  subscribe(fn: (s: { status: string; registered: boolean }) => void): () => void;
}

/** What the screen needs of the softphone: the primary and per-call operations. */
export interface CallScreenPhone {
  call(number: string, name: string): Promise<string>;
  accept(): Promise<void>;
  reject(o?: { toVoicemail?: boolean }): Promise<void>;
  hangup(): Promise<void>;
  hold(): Promise<void>;
  unhold(): Promise<void>;
  mute(): void | Promise<void>;
  unmute(): void | Promise<void>;
  transfer(target: string, id?: string): Promise<void>;
  getCalls(): CallsSnapshot;
  /** Without it the phone is taken as ready to dial. */
  registration?: RegistrationWatch;
}

export interface CallScreenDeps {
  phone(): CallScreenPhone | null;
  /** The softphone is registered, or the companion app's native stack takes the calls. */
  takesCallsItself(): boolean;
  /** The contact for a number: the JSON answer of the resolve request; throws or returns null for no match. */
  resolve(number: string): Promise<unknown>;
  /** Answering from the page brings the window forward or leaves the bubble. */
  answeredFromUi(): void | Promise<void>;
  setCallDemo(value: 'active' | 'idle'): void;
  /** The call manager opens when the user dials (it comes with the call manager view). */
  openCallManager?(): void;
  /** Several numbers and none chosen: the user picks one, or null to cancel. */
  chooseNumber?(target: DialTarget, choices: PhoneEntry[]): Promise<PhoneEntry | null>;
  log?: Pick<Console, 'warn'>;
  setInterval?: (fn: () => void, ms: number) => unknown;
  clearInterval?: (id: unknown) => void;
  setTimeout?: (fn: () => void, ms: number) => unknown;
}

export const UNKNOWN_CALLER = 'Unbekannt';
export const VOICEMAIL_NOTICE = '→ Anrufbeantworter';
export const VOICEMAIL_NOTICE_MS = 2500;
/**
 * How long a number handed over from outside waits for the registration.
 * The host keeps a dial link for 120 s but hands out no arrival time, so the
 * wait counts from the moment the page took the number.
 */
export const DIAL_WAIT_MS = 120_000;
/** Why a dial that waited for the registration in vain fails. */
const NOT_CONNECTED = 'SIP nicht verbunden';
const CONVERSATION: CallDisplay = { name: 'Gespräch', company: '', initials: '·', bg: 'bg-blue', number: '' };

/** What the companion app's native stack reports about its call. */
export interface NativeCallEvent {
  state?: string;
  name?: string;
  number?: string;
}

const EMPTY: CallScreenState = { incoming: null, active: null, timer: 0, notice: null, banner: null };

interface ResolvedContact {
  id?: number | string;
  display_name?: string;
  name?: string;
  organization_name?: string;
}

function contactFrom(answer: unknown): ResolvedContact | null {
  if (!answer || typeof answer !== 'object') return null;
  const o = answer as Record<string, unknown>;
  const c = (o['contact'] ?? o['match'] ?? o) as unknown;
  return c && typeof c === 'object' ? (c as ResolvedContact) : null;
}

export class CallScreen {
  private state: CallScreenState = EMPTY;
  private readonly listeners = new Set<(s: CallScreenState) => void>();
  /** The display of the call the user is dealing with, kept for its establishment. */
  private current: CallDisplay | null = null;
  private currentIncoming = false;
  private callDemo: 'active' | 'idle' = 'idle';
  private ticker: unknown = null;
  private noticeTimer = false;
  private ringingIds: string[] = [];
  private disposed = false;
  /**
   * The display of each call in the table, so that with two calls every
   * display can follow the call it belongs to: the incoming display the
   * call that rings, the active display the call the user is in.
   */
  private readonly displays = new Map<string, CallDisplay>();
  private incomingId: string | null = null;
  private activeId: string | null = null;
  /** The display of a dial whose call is not in the table yet. */
  private dialling: CallDisplay | null = null;
  /** Calls hung up from here that the table still lists until their session ends. */
  private readonly ended = new Set<string>();
  /** A number waiting for the registration; a newer one replaces it. */
  private waitingDial: (() => void) | null = null;

  constructor(private readonly deps: CallScreenDeps) {}

  getState(): CallScreenState {
    return this.state;
  }

  subscribe(fn: (s: CallScreenState) => void): () => void {
    this.listeners.add(fn);
    return () => this.listeners.delete(fn);
  }

  /** "in" when the current call was announced as incoming. */
  get direction(): 'in' | 'out' {
    return this.currentIncoming ? 'in' : 'out';
  }

  start(): () => void {
    const every = this.deps.setInterval ?? ((fn, ms) => setInterval(fn, ms));
    const stop = this.deps.clearInterval ?? ((id) => clearInterval(id as ReturnType<typeof setInterval>));
    this.ticker = every(() => this.tick(), 1000);
    return () => {
      this.disposed = true;
      this.waitingDial?.();
      stop(this.ticker);
      this.listeners.clear();
    };
  }

  // --- softphone callbacks -------------------------------------------------

  onIncoming(caller: { fromUser: string; fromName: string; line: string }): void {
    const name = caller.fromName || caller.fromUser || UNKNOWN_CALLER;
    const display: CallDisplay = { name, company: '', initials: initialsOf(name), bg: 'bg-orange', number: caller.fromUser };
    this.current = display;
    this.currentIncoming = true;
    // The engine lists the call before it announces it.
    const call = this.phoneCalls()
      .filter((c) => c.direction === 'in' && c.state === 'ringing' && c.peer.user === caller.fromUser && !this.displays.has(c.id))
      .at(-1);
    if (call) this.displays.set(call.id, display);
    this.incomingId = call?.id ?? null;
    this.patch({ incoming: display });
    if (caller.fromUser) void this.lookUp(caller.fromUser, display);
  }

  onEstablished(call?: { id: string; peer: CallPeer; direction: 'in' | 'out' }): void {
    const own = call ? this.displays.get(call.id) : undefined;
    // The active display may belong to the call this one puts on hold.
    const shownIsOther = call !== undefined && this.activeId !== null && this.activeId !== call.id;
    const active = own ?? (shownIsOther ? null : this.state.active) ?? this.current ?? CONVERSATION;
    if (call) {
      this.displays.set(call.id, active);
      this.activeId = call.id;
      this.currentIncoming = call.direction === 'in';
    }
    // Another call may still ring: its display stays.
    const ringing = this.ringingWithDisplay(this.phoneCalls()).find((c) => c.id !== call?.id);
    this.incomingId = ringing?.id ?? null;
    this.setCallDemo('active');
    this.patch({ active, incoming: ringing ? this.displays.get(ringing.id)! : null, timer: 0 });
  }

  onEnded(): void {
    this.current = null;
    this.currentIncoming = false;
    this.displays.clear();
    this.ended.clear();
    this.incomingId = null;
    this.activeId = null;
    if (this.state.notice) return;
    this.setCallDemo('idle');
    this.patch({ incoming: null, active: null });
  }

  /**
   * Every change of the call table. Calls that end, ring out, are answered
   * or put on hold while another call goes on never reach `onEnded`: the
   * displays follow them here.
   */
  callsChanged(snapshot: CallsSnapshot): void {
    const { calls } = snapshot;
    const listed = new Set(calls.map((c) => c.id));
    const gone = this.ringingIds.filter((id) => !listed.has(id));
    this.ringingIds = calls.filter((c) => c.direction === 'in' && c.state === 'ringing').map((c) => c.id);
    for (const id of [...this.displays.keys()]) if (!listed.has(id)) this.displays.delete(id);
    for (const id of [...this.ended]) if (!listed.has(id)) this.ended.delete(id);
    for (const c of calls) {
      if (c.direction !== 'out' || this.displays.has(c.id)) continue;
      if (this.dialling) {
        this.displays.set(c.id, this.dialling);
        if (this.state.active === this.dialling) this.activeId = c.id;
        this.dialling = null;
      } else {
        // A call the far end asked for (a transfer on its side).
        const name = c.peer.name || c.peer.user || CONVERSATION.name;
        this.displays.set(c.id, { name, company: '', initials: initialsOf(name), bg: 'bg-blue', number: c.peer.user });
      }
    }
    if (this.state.notice || calls.length === 0) return; // `onEnded` and the voicemail notice decide
    this.follow(calls, gone);
  }

  /** Puts the call that rings and the call the user is in on the displays. */
  private follow(calls: readonly CallInfo[], gone: readonly string[] = []): void {
    const live = calls.filter((c) => !this.ended.has(c.id));
    const patch: Partial<CallScreenState> = {};

    const ringing = this.ringingWithDisplay(live);
    if (ringing.length > 0) {
      if (!ringing.some((c) => c.id === this.incomingId)) {
        this.incomingId = ringing[0]!.id;
        patch.incoming = this.displays.get(this.incomingId)!;
      }
    } else if (this.incomingId !== null) {
      this.incomingId = null;
      patch.incoming = null;
    } else if (this.state.incoming && gone.length > 0 && !live.some((c) => c.direction === 'in' && c.state === 'ringing')) {
      patch.incoming = null;
    }

    // A dial on its way into the table keeps its display.
    if (!(this.dialling && this.state.active === this.dialling)) {
      const shown = (c: CallInfo) => this.displays.has(c.id);
      const established = live.filter((c) => c.state === 'established' && shown(c));
      const talking = established.filter((c) => !c.held);
      // An incoming call that was answered is the call the user is in while
      // its media is set up; leaving the displays empty meanwhile would read
      // as idle and blink the headset's lights.
      const answering = live.filter((c) => c.direction === 'in' && c.state === 'establishing' && shown(c));
      const current = live.find((c) => c.id === this.activeId);
      const next =
        talking.find((c) => c.id === this.activeId) ??
        talking[0] ??
        answering[0] ??
        current ??
        established[0] ??
        live.find((c) => c.direction === 'out' && shown(c));
      if (next) {
        const display = this.displays.get(next.id)!;
        if (this.state.active !== display) {
          if (!this.state.active) this.setCallDemo('active');
          patch.active = display;
        }
        // Back to a call that went on meanwhile (held): the timer shows its own length.
        if (this.activeId !== null && this.activeId !== next.id) {
          patch.timer = next.startedAt === null ? 0 : Math.max(0, Math.floor((Date.now() - next.startedAt) / 1000));
        }
        this.activeId = next.id;
        this.currentIncoming = next.direction === 'in';
      } else if (this.activeId !== null) {
        this.activeId = null;
        this.setCallDemo('idle');
        Object.assign(patch, { active: null, timer: 0 });
      }
    }
    if (Object.keys(patch).length > 0) this.patch(patch);
  }

  private ringingWithDisplay(calls: readonly CallInfo[]): CallInfo[] {
    return calls.filter((c) => c.direction === 'in' && c.state === 'ringing' && !this.ended.has(c.id) && this.displays.has(c.id));
  }

  private phoneCalls(): readonly CallInfo[] {
    try {
      return this.deps.phone()?.getCalls().calls ?? [];
    } catch {
      return [];
    }
  }

  // --- live events ----------------------------------------------------------

  liveIncoming(e: CallIncomingEvent): void {
    const contact = e.contact ?? null;
    const number = e.phone_e164 || e.phone_raw || '';
    if (this.deps.takesCallsItself()) {
      const shown = this.state.incoming;
      if (!shown) return;
      const name = contact?.display_name || number || shown.name;
      this.replace(shown, {
        ...shown,
        name,
        initials: initialsOf(name),
        company: contact?.organization_name ?? shown.company,
        ...(contact?.id !== undefined ? { contact_id: contact.id } : {}),
      });
      return;
    }
    const name = contact?.display_name || e.phone_e164 || e.phone_raw || UNKNOWN_CALLER;
    this.patch({
      incoming: {
        name,
        company: contact?.organization_name ?? '',
        initials: initialsOf(name),
        bg: contact?.id !== undefined ? avatarColour(contact.id) : 'bg-orange',
        number,
        ...(contact?.id !== undefined ? { contact_id: contact.id } : {}),
        ...(e.subsystem_ref ? { subsystem_ref: e.subsystem_ref } : {}),
      },
    });
  }

  liveEnded(_e?: CallEndedEvent): void {
    if (this.deps.takesCallsItself()) return;
    this.setCallDemo('idle');
    this.patch({ incoming: null, active: null });
  }

  // --- the companion app's native stack ---------------------------------------

  /**
   * A "callState" event of the companion app's native SIP stack: there the
   * native calls drive the displays. For a ringing call the caller is looked
   * up and handed back to the native call screen.
   */
  nativeCallState(e: NativeCallEvent, updateCaller?: (caller: { name: string; company: string }) => unknown): void {
    const state = String(e.state ?? '').toLowerCase();
    const number = e.number ?? '';
    if (state === 'idle' || /end|released|error/.test(state)) {
      this.setCallDemo('idle');
      this.patch({ incoming: null, active: null, timer: 0 });
    } else if (state === 'connected' || state === 'streamsrunning') {
      const name = e.name || number || 'Gespräch';
      this.setCallDemo('active');
      this.patch({ active: { name, company: '', initials: initialsOf(name), bg: 'bg-blue', number }, incoming: null, timer: 0 });
    } else if (state.startsWith('outgoing')) {
      const name = e.name || number || 'Anruf…';
      this.setCallDemo('active');
      this.patch({ active: { name, company: '', initials: initialsOf(name), bg: 'bg-blue', number } });
    } else if (state === 'incomingreceived' && number) {
      void this.deps
        .resolve(number)
        .then((answer) => {
          const c = contactFrom(answer);
          const name = c?.display_name || c?.name || c?.organization_name;
          if (!c || !name) return;
          const caller = { name, company: c.organization_name || '' };
          console.info('[Tavrin] Anrufer an die App gemeldet', caller);
          return updateCaller?.(caller);
        })
        .catch(() => undefined);
    }
  }

  // --- actions ---------------------------------------------------------------

  /** Dials a contact or `{name, number, …}`; a failure shows the dial banner. */
  async dialTarget(target: DialTarget): Promise<void> {
    let chosen = target;
    const choices = numberChoices(target);
    if (choices.length > 0) {
      const pick = this.deps.chooseNumber ? await this.deps.chooseNumber(target, choices) : null;
      if (!pick) return;
      chosen = { ...target, number: pick.e164 || pick.number || '' };
    }
    const dialled = dialledNumber(chosen);
    if (!dialled) return;
    const display = dialDisplay(chosen, dialled);
    this.current = display;
    this.currentIncoming = false;
    this.dialling = display;
    this.activeId = null;
    this.incomingId = null;
    this.setCallDemo('active');
    this.patch({ active: display, incoming: null, banner: null, timer: 0 });
    this.deps.openCallManager?.();
    try {
      const phone = this.deps.phone();
      if (!phone) throw new Error(NOT_CONNECTED);
      await phone.call(dialled, display.name);
    } catch (e) {
      this.dialFailed(display.name, e);
      // No call came of it: nothing is being dialled, and the headset and
      // the call API must not report a call.
      if (this.dialling === display) {
        this.dialling = null;
        if (this.state.active === display) {
          this.setCallDemo('idle');
          this.patch({ active: null, timer: 0 });
          this.follow(this.phoneCalls());
        }
      }
    }
  }

  /**
   * Dials a number handed over from outside (a dial link) as soon as the
   * phone can place calls: a link that arrives while the SIP connection is
   * still coming up waits for the registration instead of failing. If the
   * registration fails or does not come within `waitMs`, the dial banner
   * says so; a newer number replaces one still waiting.
   */
  dialWhenReady(target: DialTarget, waitMs = DIAL_WAIT_MS): Promise<void> {
    this.waitingDial?.();
    const registration = this.deps.phone()?.registration;
    const ready = (s: { registered: boolean }) => s.registered || this.deps.takesCallsItself();
    if (!registration || !dialledNumber(target) || ready(registration.getState())) return this.dialTarget(target);
    return new Promise<void>((resolve) => {
      let done = false;
      const finish = (outcome: 'dial' | 'fail' | 'drop') => {
        if (done) return;
        done = true;
        unsubscribe();
        if (this.waitingDial === cancel) this.waitingDial = null;
        if (outcome === 'dial') void this.dialTarget(target).then(resolve);
        else {
          if (outcome === 'fail' && !this.disposed) this.dialFailed(this.dialName(target), new Error(NOT_CONNECTED));
          resolve();
        }
      };
      const cancel = () => finish('drop');
      // The registration engine gives up for good only on these.
      const check = (s: { status: string; registered: boolean }) => {
        if (ready(s)) finish('dial');
        else if (s.status === 'error' || s.status === 'no-credentials') finish('fail');
      };
      const unsubscribe = registration.subscribe(check);
      this.waitingDial = cancel;
      const later = this.deps.setTimeout ?? ((fn, ms) => setTimeout(fn, ms));
      later(() => finish('fail'), waitMs);
      check(registration.getState());
    });
  }

  async acceptIncoming(): Promise<void> {
    try {
      await this.deps.answeredFromUi();
    } catch {
      // The call is answered whether the window moves or not.
    }
    await this.swallow((p) => p.accept());
  }

  rejectIncoming(): Promise<void> {
    return this.swallow((p) => p.reject());
  }

  async sendToVoicemail(): Promise<void> {
    this.patch({ notice: VOICEMAIL_NOTICE });
    const later = this.deps.setTimeout ?? ((fn, ms) => setTimeout(fn, ms));
    if (!this.noticeTimer) {
      this.noticeTimer = true;
      later(() => {
        this.noticeTimer = false;
        if (this.disposed) return;
        const calls = this.phoneCalls();
        if (calls.length > 0) {
          // The conversation beside the diverted caller goes on.
          this.patch({ notice: null });
          this.follow(calls);
          return;
        }
        this.setCallDemo('idle');
        this.patch({ notice: null, incoming: null, active: null });
      }, VOICEMAIL_NOTICE_MS);
    }
    await this.swallow((p) => p.reject({ toVoicemail: true }));
  }

  async endCall(): Promise<void> {
    // The call the primary hang-up ends; a call waiting beside it goes on.
    const ending = primaryCall(this.phoneCalls());
    await this.swallow((p) => p.hangup());
    const calls = this.phoneCalls();
    if (ending && calls.some((c) => c.id !== ending.id)) {
      this.ended.add(ending.id);
      this.follow(calls);
      return;
    }
    this.current = null;
    this.currentIncoming = false;
    this.setCallDemo('idle');
    this.patch({ incoming: null, active: null, timer: 0 });
  }

  toggleHold(): Promise<void> {
    return this.swallow((p) => (p.getCalls().summary.held ? p.unhold() : p.hold()));
  }

  toggleMute(): Promise<void> {
    return this.swallow((p) => (p.getCalls().summary.muted ? p.unmute() : p.mute()));
  }

  /** Blind transfer of the primary call; its errors are the card's to show. */
  async transferTo(number: string): Promise<void> {
    const phone = this.deps.phone();
    if (!phone) throw new Error('kein aktives Gespräch');
    await phone.transfer(number);
  }

  dismissBanner(): void {
    this.patch({ banner: null });
  }

  // --- internals -------------------------------------------------------------

  private async swallow(fn: (p: CallScreenPhone) => unknown): Promise<void> {
    const phone = this.deps.phone();
    if (!phone) return;
    try {
      await fn(phone);
    } catch {
      // The session's own events tell the screen what happened.
    }
  }

  private async lookUp(number: string, display: CallDisplay): Promise<void> {
    let contact: ResolvedContact | null;
    try {
      contact = contactFrom(await this.deps.resolve(number));
    } catch {
      return;
    }
    const name = contact?.display_name || contact?.name || contact?.organization_name;
    if (!contact || !name) return;
    // The caller's display, also after the live event renamed it.
    const shown = this.state.incoming?.number === number ? this.state.incoming : display;
    const hasId = contact.id !== undefined && contact.id !== null;
    this.replace(shown, {
      ...shown,
      name,
      company: contact.organization_name || '',
      initials: initialsOf(name),
      ...(hasId ? { bg: avatarColour(contact.id!), contact_id: contact.id! } : {}),
    });
  }

  /** A display changed: wherever it is shown or kept, the new one takes its place. */
  private replace(old: CallDisplay, next: CallDisplay): void {
    for (const [id, d] of this.displays) if (d === old) this.displays.set(id, next);
    if (this.current === old) this.current = next;
    if (this.dialling === old) this.dialling = next;
    const patch: Partial<CallScreenState> = {};
    if (this.state.incoming === old) patch.incoming = next;
    if (this.state.active === old) patch.active = next;
    if (Object.keys(patch).length > 0) this.patch(patch);
  }

  private dialName(target: DialTarget): string {
    const dialled = dialledNumber(target);
    return dialled ? dialDisplay(target, dialled).name : (target.name ?? target.number ?? '');
  }

  private dialFailed(name: string, e: unknown): void {
    const message = e instanceof Error ? e.message : String(e);
    (this.deps.log ?? console).warn('[Tavrin] Wählen fehlgeschlagen:', e);
    this.patch({ banner: `Anruf zu ${name} fehlgeschlagen: ${message}` });
  }

  private tick(): void {
    if (this.callDemo !== 'active' && !this.state.active) return;
    this.patch({ timer: this.state.timer + 1 });
  }

  private setCallDemo(value: 'active' | 'idle'): void {
    this.callDemo = value;
    try {
      this.deps.setCallDemo(value);
    } catch {
      // A view setting that cannot be stored does not stop the call.
    }
  }

  private patch(p: Partial<CallScreenState>): void {
    if (this.disposed) return;
    this.state = { ...this.state, ...p };
    for (const fn of [...this.listeners]) fn(this.state);
  }
}
