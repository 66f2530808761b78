// The calls of one engine start: table, primary call and the per-call
// operations. Quality sampling, early media and transfers have their own
// files; the ringback's sound hooks in from outside.
import { callTransition, progressCode, type SessionPhase } from './call-state';
import { CallQualityMonitor } from './call-quality';
import { CallTrace } from './call-trace';
import { CallTakeOvers, CallTransfers, TRANSFER_ERRORS } from './call-transfer';
import { sipTarget } from './dial-number';
import { watchEarlyMedia } from './early-media';
import { CallTable, type CallInfo, type CallPeer, type CallRecord, type CallSummary } from './call-table';
import type { CallSessionPort, DialogId, OutgoingLine, OutgoingSessionPort } from './call-session';
import { isPickedUp, PickupExpectation, type Refusal } from './pickup';
import type { RemoteAudio } from './remote-audio';

export const DTMF_TONE_MS = 160;
export const DTMF_GAP_MS = 70;

export interface CallEngineEvents {
  onIncoming?(caller: { fromUser: string; fromName: string; line: string }): void;
  onEstablished?(call: { id: string; peer: CallPeer; direction: 'in' | 'out' }): void;
  /** Only when the last call has ended. */
  onEnded?(call: { id: string }): void;
  onSessionUpdate?(state: CallInfo['state'] | 'terminated'): void;
  /**
   * The far end or the telephone system refused an outgoing call. The
   * "487 Picked Up" that ends a pickup dial is its success, not a refusal.
   */
  onRefused?(call: { id: string; code: number; reason: string }): void;
}

export interface CallEngineOptions extends CallEngineEvents {
  now?: () => number;
  log?: Pick<Console, 'warn' | 'info'>;
  trace?: CallTrace;
  /** Called when an outgoing call starts ringing (the local ringback). */
  onRinging?(id: string): void;
  /** The ringback has to stop: the call is answered, brings its own sound, or ended. */
  onRingbackStop?(id: string): void;
  /** The page's audio element for the far end. */
  audio?: RemoteAudio;
}

export interface CallsSnapshot {
  calls: CallInfo[];
  summary: CallSummary;
}

/** The primary call's audio, for the local recording. */
export interface CallTracks {
  localTrack: MediaStreamTrack | null;
  remoteTrack: MediaStreamTrack | null;
}

export class CallEngine<S extends CallSessionPort = CallSessionPort> {
  private readonly table = new CallTable<S>();
  private readonly listeners = new Set<(s: CallsSnapshot) => void>();
  private snapshot: CallsSnapshot = { calls: [], summary: this.table.summary() };
  private readonly now: () => number;
  private readonly log: Pick<Console, 'warn' | 'info'>;
  private readonly trace: CallTrace;
  private readonly quality: CallQualityMonitor<S>;
  private readonly transfers: CallTransfers<S>;
  private readonly takeOvers: CallTakeOvers<S>;
  private readonly pickups: PickupExpectation;

  constructor(private readonly options: CallEngineOptions = {}) {
    this.now = options.now ?? Date.now;
    this.log = options.log ?? console;
    this.trace = options.trace ?? new CallTrace(undefined, this.now);
    this.pickups = new PickupExpectation(this.now);
    const { table, log } = this;
    const publish = () => this.publish();
    this.quality = new CallQualityMonitor({ table, now: this.now, log, publish });
    this.transfers = new CallTransfers({ table, log });
    this.takeOvers = new CallTakeOvers({
      table,
      log,
      publish,
      follow: (record) => this.follow(record),
      watchPeer: (id, session) => session.onReinvite((peer) => this.peerUpdate(id, peer)),
      attachAudio: (id) => this.attachAudio(id),
    });
  }

  /**
   * Places a call. Rejects with "SIP nicht verbunden" without a user agent and
   * "Ungültige Zielnummer: <number>" when nothing dialable is left or the
   * library refuses the target. Resolves with the call id once the INVITE is sent.
   * `pickup` marks a pickup dial: the extension it takes the call from, or ""
   * for any ringing call of the user's groups.
   */
  async call<O extends S & OutgoingSessionPort>(
    number: string,
    name: string,
    line: OutgoingLine<O> | null,
    { pickup = null }: { pickup?: string | null } = {},
  ): Promise<string> {
    if (!line) throw new Error('SIP nicht verbunden');
    await this.holdOthers('');
    const target = sipTarget(number, line.domain);
    let session: O;
    try {
      if (!target) throw new Error('empty');
      session = line.createSession(target);
    } catch {
      throw new Error(`Ungültige Zielnummer: ${number}`);
    }
    return this.place(session, { user: number, name }, target, pickup);
  }

  /**
   * The user dialled a pickup code some other way than `call`: the next
   * INVITE marked as a pickup of this extension ("" any) within the window
   * is answered at once.
   */
  expectPickup(ext: string): void {
    this.pickups.arm(ext);
  }

  /** Adds an outgoing session to the table and sends its INVITE. */
  private async place(session: S & OutgoingSessionPort, peer: CallPeer, to: string, pickup: string | null = null): Promise<string> {
    const id = this.addOutgoing(session, peer);
    // Armed before the INVITE leaves: the system sends the picked call before it answers the dial.
    if (pickup !== null) this.pickups.arm(pickup, id);
    let watching = false;
    session.onTrack(() => {
      if (watching) return;
      watching = true;
      watchEarlyMedia(id, {
        table: this.table,
        trace: this.trace,
        stopRingback: (callId) => this.options.onRingbackStop?.(callId),
        attachAudio: (callId) => this.attachAudio(callId),
      });
    });
    this.trace.add('dial', { to });
    try {
      await session.invite(
        (code) => {
          const sc = progressCode(code);
          this.trace.add('progress', { sc });
          if (this.progress(id, sc)) this.options.onRinging?.(id);
        },
        (r) => this.refused(id, r),
      );
    } catch (e) {
      this.pickups.disarm(id);
      this.trace.add('progress-error', { msg: e instanceof Error ? e.message : String(e) });
      throw e;
    }
    return id;
  }

  private refused(id: string, r: Refusal): void {
    if (isPickedUp(r)) return;
    // "Nothing To Pick Up", or the dial failed otherwise: no call is coming.
    this.pickups.disarm(id);
    this.options.onRefused?.({ id, code: r.code, reason: r.reason });
  }

  getSnapshot(): CallsSnapshot {
    return this.snapshot;
  }

  subscribe(fn: (s: CallsSnapshot) => void): () => void {
    this.listeners.add(fn);
    return () => this.listeners.delete(fn);
  }

  /**
   * An incoming INVITE. One that replaces a call of ours (the far end of an
   * attended transfer) takes over that call instead of ringing: the card
   * keeps its place and timer and shows the new party.
   */
  addIncoming(session: S, caller: { user?: string; name?: string; line?: string; replaces?: DialogId | null; pickup?: string }): string {
    if (caller.replaces) return this.takeOvers.begin(session, caller.replaces, { user: caller.user ?? '', name: caller.name ?? '' });
    if (this.pickups.take(caller.pickup)) return this.answerPickup(session, caller);
    const record = this.table.add(session, 'in', { user: caller.user, name: caller.name }, caller.line ?? '');
    this.follow(record);
    this.quality.watch();
    this.publish();
    this.options.onIncoming?.({ fromUser: record.peer.user, fromName: record.peer.name, line: record.line });
    return record.id;
  }

  /**
   * The call the user just picked up. It never rings here: no ringtone, no
   * notification, no incoming display; it is answered as it arrives.
   */
  private answerPickup(session: S, caller: { user?: string; name?: string; line?: string; pickup?: string }): string {
    const { id } = this.table.add(session, 'in', { user: caller.user, name: caller.name }, caller.line ?? '');
    this.table.update(id, { state: 'establishing' });
    this.follow(this.table.get(id)!);
    this.quality.watch();
    this.publish();
    this.log.info('[SIP] pickup answered', id, caller.pickup);
    void this.answerCall(id);
    return id;
  }

  /** An outgoing session just created; the caller sends the INVITE. */
  addOutgoing(session: S, peer: CallPeer): string {
    const record = this.table.add(session, 'out', peer);
    this.follow(record);
    this.quality.watch();
    this.publish();
    return record.id;
  }

  /** A provisional response to an outgoing call. Returns true when it started ringing. */
  progress(id: string, code: number): boolean {
    const record = this.table.get(id);
    if (!record) return false;
    const next = callTransition(record.state, { type: 'progress', code });
    if (next === record.state || next === 'removed') return false;
    this.table.update(id, { state: next });
    this.publish();
    return next === 'ringing';
  }

  /** Forgets all calls (teardown); ids keep counting within this engine. */
  clear(): void {
    // The agent is gone: a tone left running would ring on with nobody to stop it.
    for (const c of this.table.all()) this.options.onRingbackStop?.(c.id);
    this.table.clear();
    this.quality.clear();
    this.publish();
  }

  /** The primary call's WebRTC peer connection. */
  getPeerConnection(): RTCPeerConnection | null {
    const p = this.table.primary();
    if (!p) return null;
    try {
      return p.session.peerConnection();
    } catch {
      return null;
    }
  }

  /** The first audio sender track and the first audio receiver track of the primary call. */
  getCallTracks(): CallTracks {
    const none: CallTracks = { localTrack: null, remoteTrack: null };
    const pc = this.getPeerConnection();
    if (!pc) return none;
    try {
      const audio = (t: MediaStreamTrack | null | undefined): t is MediaStreamTrack => t?.kind === 'audio';
      return {
        localTrack: pc.getSenders().map((s) => s.track).find(audio) ?? null,
        remoteTrack: pc.getReceivers().map((r) => r.track).find(audio) ?? null,
      };
    } catch {
      // A connection already closed has nothing to record.
      return none;
    }
  }

  async answerCall(id: string): Promise<void> {
    const record = this.table.get(id);
    if (!record || record.direction !== 'in' || record.session.phase !== 'Initial') return;
    await this.holdOthers(id);
    try {
      await record.session.accept();
    } catch {
      // The session's own events tell the UI what happened.
    }
  }

  async rejectCall(id: string, { toVoicemail = false }: { toVoicemail?: boolean } = {}): Promise<void> {
    const record = this.table.get(id);
    if (!record) return;
    try {
      await record.session.reject(toVoicemail ? 486 : 603);
    } catch {
      // As above.
    }
  }

  async hangupCall(id: string): Promise<void> {
    const record = this.table.get(id);
    if (!record) return;
    const { session } = record;
    try {
      if (session.phase === 'Established') await session.bye();
      else if (session.phase === 'Initial' || session.phase === 'Establishing') {
        if (record.direction === 'in') await session.reject();
        else await session.cancel();
      }
    } catch {
      // As above.
    }
  }

  async setHoldCall(id: string, on: boolean): Promise<void> {
    const record = this.table.get(id);
    if (!record || record.state !== 'established') return;
    try {
      await record.session.reinvite(on);
    } catch (e) {
      // The far end must hear nothing even when it refuses the hold offer.
      this.log.warn('[SIP] hold re-INVITE failed', id, e);
      for (const s of record.session.audioSenders()) if (s.track) s.track.enabled = !on;
    }
    if (this.table.update(id, { held: on })) this.publish();
    if (!on) await this.attachAudio(id);
  }

  /** Holds every other established call, then resumes this one. */
  async switchTo(id: string): Promise<void> {
    await this.holdOthers(id);
    await this.setHoldCall(id, false);
  }

  muteCall(id: string, on: boolean): void {
    const record = this.table.get(id);
    if (!record) return;
    try {
      for (const s of record.session.audioSenders()) if (s.track) s.track.enabled = !on;
    } catch {
      // A session without media yet: the flag still shows the user's choice.
    }
    this.table.update(id, { muted: on });
    this.publish();
  }

  sendDtmfCall(id: string, tones: string): void {
    const record = this.table.get(id);
    if (!record || !tones) return;
    try {
      const dtmf = record.session.audioSenders().find((s) => s.dtmf?.canInsertDTMF)?.dtmf;
      // Inserting replaces what is still queued: keys typed faster than
      // 230 ms apart would otherwise be lost.
      dtmf?.insertDTMF((dtmf.toneBuffer ?? '') + tones, DTMF_TONE_MS, DTMF_GAP_MS);
    } catch {
      // Tones are best effort.
    }
  }

  /** Blind transfer of a call; see `CallTransfers`. */
  transferCall(id: string, target: string, domain: string): Promise<void> {
    return this.transfers.blind(id, target, domain);
  }

  /** Attended transfer of the held call to the consultation call; see `CallTransfers`. */
  attendedTransfer(heldId: string, consultId: string): Promise<void> {
    return this.transfers.attended(heldId, consultId);
  }

  /** The call the "accept"/"reject" controls mean: a waiting call before the one in conversation. */
  private incomingForControls(): CallRecord<S> | null {
    return this.table.all().find((c) => c.direction === 'in' && c.state === 'ringing') ?? null;
  }

  accept(): Promise<void> {
    const c = this.incomingForControls();
    return c ? this.answerCall(c.id) : Promise.resolve();
  }

  reject({ toVoicemail = false }: { toVoicemail?: boolean } = {}): Promise<void> {
    const c = this.incomingForControls();
    return c ? this.rejectCall(c.id, { toVoicemail }) : Promise.resolve();
  }

  hangup(): Promise<void> {
    const p = this.table.primary();
    return p ? this.hangupCall(p.id) : Promise.resolve();
  }

  transfer(target: string, domain: string): Promise<void> {
    const p = this.table.primary();
    return p ? this.transferCall(p.id, target, domain) : Promise.reject(new Error(TRANSFER_ERRORS.noCall));
  }

  hold(): Promise<void> {
    const p = this.table.primary();
    return p ? this.setHoldCall(p.id, true) : Promise.resolve();
  }

  unhold(): Promise<void> {
    const p = this.table.primary();
    return p ? this.setHoldCall(p.id, false) : Promise.resolve();
  }

  mute(): void {
    const p = this.table.primary();
    if (p) this.muteCall(p.id, true);
  }

  unmute(): void {
    const p = this.table.primary();
    if (p) this.muteCall(p.id, false);
  }

  sendDtmf(digits: string): void {
    const p = this.table.primary();
    if (p) this.sendDtmfCall(p.id, digits);
  }

  private async holdOthers(exceptId: string): Promise<void> {
    for (const other of this.table.all()) {
      if (other.id === exceptId || other.state !== 'established' || other.held) continue;
      try {
        await this.setHoldCall(other.id, true);
      } catch (e) {
        this.log.warn('[SIP] holdOthers failed', other.id, e);
      }
    }
  }

  private follow(record: CallRecord<S>): void {
    const { id, session } = record;
    // The far end of a transfer asks us to call someone else.
    session.onReferred?.((next, peer, to) => void this.place(next as S & OutgoingSessionPort, peer, to).catch(() => undefined));
    session.onPhase((phase: SessionPhase) => {
      const current = this.table.get(id);
      // A session that was replaced no longer speaks for the call.
      if (!current || current.session !== session) return;
      const next = callTransition(current.state, { type: 'session', phase });
      // The card stays "established" through the new session's own set-up:
      // only its real establishment may end the call it replaces.
      if (phase === 'Established' && this.takeOvers.established(id)) return;
      if (next === 'removed') {
        this.options.onRingbackStop?.(id);
        this.table.remove(id);
        this.quality.forget(id);
        this.publish();
        // A held call's end must not silence the call in conversation.
        if (!current.held) this.options.audio?.detach();
        if (this.table.size === 0) this.options.onEnded?.({ id });
        return;
      }
      if (next === 'established' && current.state !== 'established') {
        const first = current.startedAt === null;
        this.table.update(id, { state: next, startedAt: current.startedAt ?? this.now() });
        // The far end may change during a transfer on its side.
        if (first) record.session.onReinvite((peer) => this.peerUpdate(id, peer));
        void this.holdOthers(id).then(async () => {
          const first = this.table.get(id);
          if (!first) return;
          this.trace.add('established', { dir: first.direction });
          this.options.onRingbackStop?.(id);
          await this.attachAudio(id);
          const up = this.table.get(id);
          if (!up) return;
          this.publish();
          this.options.onEstablished?.({ id, peer: { ...up.peer }, direction: up.direction });
        });
        this.publish();
        return;
      }
      if (next !== current.state) {
        this.table.update(id, { state: next });
        this.publish();
      }
    });
  }

  /** Plays the call's far end on the page's audio element. */
  private async attachAudio(id: string): Promise<void> {
    const record = this.table.get(id);
    if (!record || !this.options.audio) return;
    let tracks: MediaStreamTrack[];
    try {
      tracks = record.session.audioReceiverTracks();
    } catch {
      return;
    }
    const attached = await this.options.audio.attach(tracks);
    if (attached) this.trace.add('call-audio-attached', { ...attached });
  }

  private peerUpdate(id: string, peer: CallPeer): void {
    const current = this.table.get(id);
    if (!current || !peer.user || peer.user === current.peer.user) return;
    this.table.update(id, { peer: { user: peer.user, name: peer.name } });
    this.publish();
  }

  private publish(): void {
    this.snapshot = { calls: this.table.list(), summary: this.table.summary() };
    for (const fn of this.listeners) fn(this.snapshot);
    this.options.onSessionUpdate?.(this.table.primary()?.state ?? 'terminated');
  }
}
