// A scripted SIP session behind `CallSessionPort`.
import type { SessionPhase } from '../call-state';
import type { AudioSenderLike, OutgoingSessionPort } from '../call-session';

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
  async invite(onProgress: (code: number | undefined) => void) {
    this.sent.push('invite');
    if (this.failInvite) throw new Error(this.failInvite);
    this.phase = 'Establishing';
    for (const code of this.progressCodes) onProgress(code);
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
}
