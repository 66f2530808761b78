// A scripted SIP session behind `CallSessionPort`.
import type { StatsEntry } from '../audio-quality';
import type { SessionPhase } from '../call-state';
import type { Refusal } from '../pickup';
import { InvalidTargetError, type AudioSenderLike, type CallSessionPort, type DialogId, type OutgoingSessionPort } from '../call-session';

export class FakeCallSession implements OutgoingSessionPort {
  phase: SessionPhase = 'Initial';
  /** What the engine asked the library to do, in order. */
  readonly sent: string[] = [];
  failReinvite = false;
  readonly track = { enabled: true };
  readonly dtmf = { canInsertDTMF: true, tones: [] as [string, number, number][], insertDTMF(t: string, d: number, g: number) { this.tones.push([t, d, g]); } };
  senders: AudioSenderLike[] = [{ track: this.track, dtmf: this.dtmf }];
  private listener: ((p: SessionPhase) => void) | null = null;

  onPhase(fn: (p: SessionPhase) => void) {
    this.listener = fn;
  }
  /** Provisional responses the far end sends while the INVITE is out. */
  progressCodes: (number | undefined)[] = [];
  failInvite: string | null = null;
  private refusedListener: ((r: Refusal) => void) | null = null;
  async invite(onProgress: (code: number | undefined) => void, onRefused?: (r: Refusal) => void) {
    this.sent.push('invite');
    if (this.failInvite) throw new Error(this.failInvite);
    this.phase = 'Establishing';
    this.refusedListener = onRefused ?? null;
    for (const code of this.progressCodes) onProgress(code);
  }
  /** A final refusal of our INVITE; the library ends the session before it hands the answer on. */
  refuse(code: number, reason: string, pickup = '') {
    this.to('Terminated');
    this.refusedListener?.({ code, reason, pickup });
  }
  /** The library moves the session on. */
  to(phase: SessionPhase) {
    this.phase = phase;
    this.listener?.(phase);
  }
  async accept() {
    this.sent.push('accept');
  }
  async reject(code?: number) {
    this.sent.push(`reject ${code ?? 480}`);
  }
  async cancel() {
    this.sent.push('cancel');
  }
  async bye() {
    this.sent.push('bye');
  }
  async reinvite(hold: boolean) {
    this.sent.push(hold ? 'reinvite hold' : 'reinvite resume');
    if (this.failReinvite) throw new Error('488 Not Acceptable Here');
  }
  /** The dialog this session belongs to, once established. */
  dialog: DialogId | null = null;
  dialogId() {
    return this.dialog;
  }
  private readonly referredListeners: ((next: OutgoingSessionPort, peer: { user: string; name: string }, to: string) => void)[] = [];
  onReferred(fn: (next: OutgoingSessionPort, peer: { user: string; name: string }, to: string) => void) {
    this.referredListeners.push(fn);
  }
  /** The far end transfers us to `to`; returns the new session the library made for it. */
  transferredTo(to: string, user: string, name = ''): FakeCallSession {
    const next = new FakeCallSession();
    for (const fn of this.referredListeners) fn(next, { user, name }, to);
    return next;
  }
  reinviteListeners: ((peer: { user: string; name: string }) => void)[] = [];
  onReinvite(fn: (peer: { user: string; name: string }) => void) {
    this.reinviteListeners.push(fn);
  }
  /** The far end sends a re-INVITE naming this party. */
  reinvitedBy(user: string, name = '') {
    for (const fn of this.reinviteListeners) fn({ user, name });
  }
  audioSenders() {
    return this.senders;
  }

  /** The far end's audio tracks, as the peer connection's receivers hold them. */
  receiverTracks: MediaStreamTrack[] = [];
  audioReceiverTracks() {
    return this.receiverTracks;
  }
  private readonly trackListeners: (() => void)[] = [];
  onTrack(fn: () => void) {
    this.trackListeners.push(fn);
  }
  /** The peer connection reports a track of the far end. */
  trackArrives(track: MediaStreamTrack = { kind: 'audio', id: `t${this.receiverTracks.length}` } as MediaStreamTrack) {
    this.receiverTracks.push(track);
    for (const fn of this.trackListeners) fn();
  }
  /** The statistics the next reads return; `null` makes them fail. */
  stats: StatsEntry[] | null = [];
  async statsEntries() {
    if (!this.stats) throw new Error('getStats failed');
    return this.stats.map((e) => ({ ...e }));
  }
  /** The session's peer connection; see `fakePeerConnection`. */
  pc: RTCPeerConnection | null = null;
  peerConnection() {
    return this.pc;
  }
  /** Inbound audio packets counted so far. */
  receivePackets(n: number) {
    this.stats = [{ type: 'inbound-rtp', kind: 'audio', packetsReceived: n }];
  }
  /** Set to make the far end refuse REFERs with this message. */
  failRefer: string | null = null;
  private notifyListener: ((body: string | undefined) => void) | null = null;
  async refer(to: string | CallSessionPort, onNotify: (body: string | undefined) => void) {
    if (typeof to === 'string' && /\s/.test(to)) throw new InvalidTargetError(to);
    this.sent.push(typeof to === 'string' ? `refer ${to}` : 'refer replaces');
    this.referredTo = to;
    if (this.failRefer) throw new Error(this.failRefer);
    this.notifyListener = onNotify;
  }
  referredTo: string | CallSessionPort | null = null;
  /** The far end reports the REFER's progress. */
  notify(body: string | undefined) {
    this.notifyListener?.(body);
  }
}

/** A peer connection that only knows its senders' and receivers' tracks. */
export function fakePeerConnection(senders: (MediaStreamTrack | null)[], receivers: MediaStreamTrack[]): RTCPeerConnection {
  return {
    getSenders: () => senders.map((track) => ({ track })),
    getReceivers: () => receivers.map((track) => ({ track })),
  } as unknown as RTCPeerConnection;
}
