// The main screen's own view of the current call: the incoming and active
// displays, the call timer and the actions the call cards, the global call
// API and the headset use. The displays are kept apart from the call table
// so that calls announced by the service or handled by the companion app's
// native stack can be shown too.
import { avatarColour, initialsOf } from '../../core/avatar';
import type { CallEndedEvent, CallIncomingEvent } from '../../core/live/live-events';
import type { CallsSnapshot } from '../call-engine';
import type { CallPeer } from '../call-table';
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
    this.patch({ incoming: display });
    if (caller.fromUser) void this.lookUp(caller.fromUser);
  }

  onEstablished(_call?: { id: string; peer: CallPeer; direction: 'in' | 'out' }): void {
    const active = this.state.active ?? this.current ?? CONVERSATION;
    this.setCallDemo('active');
    this.patch({ active, incoming: null, timer: 0 });
  }

  onEnded(): void {
    this.current = null;
    this.currentIncoming = false;
    if (this.state.notice) return;
    this.setCallDemo('idle');
    this.patch({ incoming: null, active: null });
  }

  /**
   * Every change of the call table. A waiting call that rings out, or is
   * refused while another call goes on, never reaches `onEnded`: its
   * incoming display must not stay behind.
   */
  callsChanged(snapshot: CallsSnapshot): void {
    const ringing = snapshot.calls.filter((c) => c.direction === 'in' && c.state === 'ringing').map((c) => c.id);
    const gone = this.ringingIds.filter((id) => !snapshot.calls.some((c) => c.id === id));
    this.ringingIds = ringing;
    if (!this.state.incoming || this.state.notice || snapshot.calls.length === 0) return; // `onEnded` decides
    if (ringing.length === 0 && gone.length > 0) {
      this.currentIncoming = snapshot.calls.some((c) => c.direction === 'in' && c.state === 'established');
      this.patch({ incoming: null });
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
      this.patch({
        incoming: {
          ...shown,
          name,
          initials: initialsOf(name),
          company: contact?.organization_name ?? shown.company,
          ...(contact?.id !== undefined ? { contact_id: contact.id } : {}),
        },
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
    this.setCallDemo('active');
    this.patch({ active: display, incoming: null, banner: null, timer: 0 });
    this.deps.openCallManager?.();
    try {
      const phone = this.deps.phone();
      if (!phone) throw new Error('SIP nicht verbunden');
      await phone.call(dialled, display.name);
    } catch (e) {
      const message = e instanceof Error ? e.message : String(e);
      (this.deps.log ?? console).warn('[Tavrin] Wählen fehlgeschlagen:', e);
      this.patch({ banner: `Anruf zu ${display.name} fehlgeschlagen: ${message}` });
    }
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
        this.setCallDemo('idle');
        this.patch({ notice: null, incoming: null, active: null });
      }, VOICEMAIL_NOTICE_MS);
    }
    await this.swallow((p) => p.reject({ toVoicemail: true }));
  }

  async endCall(): Promise<void> {
    await this.swallow((p) => p.hangup());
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

  private async lookUp(number: string): Promise<void> {
    let contact: ResolvedContact | null;
    try {
      contact = contactFrom(await this.deps.resolve(number));
    } catch {
      return;
    }
    const name = contact?.display_name || contact?.name || contact?.organization_name;
    const shown = this.state.incoming;
    if (!contact || !name || !shown || shown.number !== number) return;
    const hasId = contact.id !== undefined && contact.id !== null;
    const merged: CallDisplay = {
      ...shown,
      name,
      company: contact.organization_name || '',
      initials: initialsOf(name),
      ...(hasId ? { bg: avatarColour(contact.id!), contact_id: contact.id! } : {}),
    };
    if (this.current === shown) this.current = merged;
    this.patch({ incoming: merged });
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
