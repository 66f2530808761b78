// The softphone object: the registration engine and the calls of its agent,
// the ringback on the page's audio element, and inside the companion app the
// native plug-in in front of the primary call controls.
import { CallEngine, type CallEngineEvents, type CallsSnapshot, type CallTracks } from './call-engine';
import type { OutgoingSessionPort } from './call-session';
import { CallTrace } from './call-trace';
import { stripNumber } from './dial-number';
import { callNative, dtmfKeys, NATIVE_DTMF_INTERVAL_MS, type NativeSipPlugin } from './native-sip';
import { RegistrationEngine, type PageSeams } from './registration-engine';
import { pickupTarget } from './pickup';
import { RemoteAudio, type AudioElementLike } from './remote-audio';
import type { SipAccount, UserAgentFactory } from './user-agent';

/** The tones the softphone plays itself; the sound is made elsewhere. */
export interface RingbackTones {
  /** A live stream carrying the ringback pattern, or null without audio. */
  startRingback(): MediaStream | null;
  stopRingback(): void;
}

export interface SoftphoneOptions extends CallEngineEvents {
  factory: UserAgentFactory;
  stunServers: readonly string[];
  page?: Partial<PageSeams>;
  trace?: CallTrace;
  /** The element the far end plays on; without one a detached element of its own. */
  audioElement?: () => AudioElementLike | null;
  /** Selects the configured output device (audio settings). */
  applyOutput?: (element: AudioElementLike) => Promise<void> | void;
  /** The ringback of outgoing calls; without it they ring silently. */
  tones?: RingbackTones;
  /** Inside the companion app: its native SIP plug-in, asked first by the primary controls. */
  native?: () => NativeSipPlugin | null;
  log?: Pick<Console, 'info' | 'warn'>;
  /** The ring groups' pickup code ("**" when unknown): a dial of it answers the picked call at once. */
  pickupCode?: () => string | null | undefined;
}

export interface Softphone {
  readonly registration: RegistrationEngine;
  readonly calls: CallEngine<OutgoingSessionPort>;
  /** (Re)starts or stops the agent for this account; unchanged accounts are left alone. */
  update(enabled: boolean, account: SipAccount | null): void;
  /**
   * Resolves with the call id, or "" when the companion app's native stack
   * placed the call. A pickup code (see `pickupCode`, and "*8") makes the
   * picked call that follows answer itself.
   */
  call(number: string, name: string): Promise<string>;
  /** A pickup dialled past `call`: see `CallEngine.expectPickup`. */
  expectPickup(ext: string): void;
  /** Blind transfer of a call, or of the primary call without an id. */
  transfer(target: string, id?: string): Promise<void>;
  attendedTransfer(heldId: string, consultId: string): Promise<void>;
  accept(): Promise<void>;
  reject(o?: { toVoicemail?: boolean }): Promise<void>;
  hangup(): Promise<void>;
  hold(): Promise<void>;
  unhold(): Promise<void>;
  mute(): Promise<void>;
  unmute(): Promise<void>;
  sendDtmf(digits: string): Promise<void>;
  switchTo(id: string): Promise<void>;
  answerCall(id: string): Promise<void>;
  rejectCall(id: string, o?: { toVoicemail?: boolean }): Promise<void>;
  hangupCall(id: string): Promise<void>;
  setHoldCall(id: string, on: boolean): Promise<void>;
  muteCall(id: string, on: boolean): void;
  sendDtmfCall(id: string, tones: string): void;
  getPeerConnection(): RTCPeerConnection | null;
  getCallTracks(): CallTracks;
  dispose(): Promise<void>;
  getCalls(): CallsSnapshot;
  subscribe(fn: (s: CallsSnapshot) => void): () => void;
}

/** The message of an error, also of a DOMException from another realm. */
function message(e: unknown): string {
  const m = (e as { message?: unknown } | null)?.message;
  return typeof m === 'string' ? m : String(e);
}

interface RingbackDeps {
  tones: RingbackTones;
  element(): AudioElementLike | null;
  applyOutput?: (element: AudioElementLike) => Promise<void> | void;
  trace: CallTrace;
  ringing(id: string): boolean;
}

/**
 * The ringback of one outgoing call on the far end's element. It belongs to
 * the call that started it: the end of another call (a held one, say) must
 * not silence it. A tone failure never reaches the call.
 */
function ringbackPlayer({ tones, element, applyOutput, trace, ringing }: RingbackDeps) {
  let owner: string | null = null;
  let playing: MediaStream | null = null;
  return {
    async start(id: string): Promise<void> {
      try {
        if (!ringing(id)) return;
        const el = element();
        const stream = tones.startRingback();
        if (!el || !stream) {
          trace.add('ringback-abort', { hasEl: !!el, hasStream: !!stream });
          // Nobody would hear it, and nobody would stop its timer.
          if (stream) tones.stopRingback();
          return;
        }
        owner = id;
        playing = stream;
        el.srcObject = stream;
        try {
          await applyOutput?.(el);
        } catch {
          // The default device plays the tone as well.
        }
        // Answered, early media or ended while the device was chosen.
        if (owner !== id || el.srcObject !== stream) return;
        try {
          await el.play();
          trace.add('ringback-playing', { sink: el.sinkId ?? '' });
        } catch (e) {
          trace.add('ringback-play-rejected', { msg: message(e) });
        }
      } catch (e) {
        trace.add('ringback-error', { msg: message(e) });
      }
    },
    stop(id: string): void {
      if (owner !== id) return;
      const stream = playing;
      owner = null;
      playing = null;
      try {
        tones.stopRingback();
      } catch {
        // Silent either way for the call.
      }
      try {
        // The far end's audio may already be on the element: leave it alone.
        const el = element();
        if (el && el.srcObject === stream) {
          el.pause();
          el.srcObject = null;
        }
      } catch {
        // As above.
      }
    },
  };
}

export function createSoftphone(options: SoftphoneOptions): Softphone {
  const { factory, stunServers, page, trace, audioElement, applyOutput, tones, native, log = console, pickupCode, ...events } = options;
  let own: AudioElementLike | null = null;
  const element = audioElement ?? (() => (own ??= Object.assign(document.createElement('audio'), { autoplay: true })));
  const audio = new RemoteAudio({ element, applyOutput, log });
  const callTrace = trace ?? new CallTrace();
  const ringback = tones
    ? ringbackPlayer({
        tones,
        element: () => audio.element(),
        applyOutput,
        trace: callTrace,
        ringing: (id) => calls.getSnapshot().calls.some((c) => c.id === id && c.state === 'ringing'),
      })
    : null;
  const calls = new CallEngine<OutgoingSessionPort>({
    ...events,
    trace: callTrace,
    log,
    audio,
    onRinging: (id) => void ringback?.start(id),
    onRingbackStop: (id) => ringback?.stop(id),
  });
  const domain = () => registration.line()?.domain ?? '';
  const registration = new RegistrationEngine({
    factory,
    stunServers,
    page,
    onInvite: (c) => void calls.addIncoming(c.session, c),
    onTeardown: () => calls.clear(),
  });

  const plugin = (): NativeSipPlugin | null => {
    try {
      return native?.() ?? null;
    } catch {
      return null;
    }
  };
  /** True when the plug-in did it; false sends the operation to the web softphone. */
  const nativeDone = async (method: string, arg?: unknown): Promise<boolean> => {
    const answer = await callNative(plugin(), method, arg);
    if (!answer) return false;
    if (!answer.ok) log.warn(`[OrvoRelay] native ${method} failed`, answer.reason);
    return answer.ok;
  };
  const primary =
    (method: string, arg: unknown, web: () => void | Promise<void>) =>
    async (): Promise<void> => {
      if (!(await nativeDone(method, arg))) await web();
    };

  return {
    registration,
    calls,
    update: (enabled, account) => registration.update(enabled, account),
    async call(number, name) {
      const p = plugin();
      const dialled = stripNumber(number);
      if (dialled && typeof p?.['call'] === 'function') {
        const answer = await callNative(p, 'call', { number: dialled });
        if (answer?.ok) {
          log.info('[OrvoRelay] native dial sent:', dialled);
          return '';
        }
        log.warn('[OrvoRelay] native dial failed, dialling with the web softphone:', answer?.reason);
      }
      let code: string | null | undefined;
      try {
        code = pickupCode?.();
      } catch {
        code = null;
      }
      return calls.call(number, name, registration.line(), { pickup: pickupTarget(number, code ?? undefined) });
    },
    expectPickup: (ext) => calls.expectPickup(ext),
    transfer: (target, id) => (id ? calls.transferCall(id, target, domain()) : calls.transfer(target, domain())),
    attendedTransfer: (heldId, consultId) => calls.attendedTransfer(heldId, consultId),
    accept: primary('accept', undefined, () => calls.accept()),
    reject: (o) => primary('hangup', undefined, () => calls.reject(o))(),
    hangup: primary('hangup', undefined, () => calls.hangup()),
    hold: primary('setHold', { hold: true }, () => calls.hold()),
    unhold: primary('setHold', { hold: false }, () => calls.unhold()),
    mute: primary('setMuted', { muted: true }, () => calls.mute()),
    unmute: primary('setMuted', { muted: false }, () => calls.unmute()),
    async sendDtmf(digits) {
      const p = plugin();
      if (typeof p?.['sendDtmf'] !== 'function') return calls.sendDtmf(digits);
      // Digit by digit: the native stack takes one key per call. Failures are
      // not retried on the web softphone, which would send the keys twice.
      const sent: Promise<unknown>[] = [];
      for (const [i, digit] of dtmfKeys(digits).entries()) {
        if (i > 0) await new Promise((r) => setTimeout(r, NATIVE_DTMF_INTERVAL_MS));
        sent.push(nativeDone('sendDtmf', { digit }));
      }
      await Promise.all(sent);
    },
    switchTo: (id) => calls.switchTo(id),
    answerCall: (id) => calls.answerCall(id),
    rejectCall: (id, o) => calls.rejectCall(id, o),
    hangupCall: (id) => calls.hangupCall(id),
    setHoldCall: (id, on) => calls.setHoldCall(id, on),
    muteCall: (id, on) => calls.muteCall(id, on),
    sendDtmfCall: (id, t) => calls.sendDtmfCall(id, t),
    getPeerConnection: () => calls.getPeerConnection(),
    getCallTracks: () => calls.getCallTracks(),
    dispose: () => registration.dispose(),
    getCalls: () => calls.getSnapshot(),
    subscribe: (fn) => calls.subscribe(fn),
  };
}
