// The SIP library's sessions behind `OutgoingSessionPort`. Only reached
// through the lazily loaded user agent, so the library stays out of the
// initial bundle here too.
import type * as SipModule from 'sip.js';
import type { Session } from 'sip.js';
import type { StatsEntry } from './audio-quality';
import type { SessionPhase } from './call-state';
import { InvalidTargetError, type AudioSenderLike, type CallSessionPort, type OutgoingSessionPort } from './call-session';
import { holdOffer } from './hold-offer';
import { PICKUP_HEADER } from './pickup';

type Sip = typeof SipModule;
type LibSession = Session;

/** The microphone constraint of the moment (the audio input setting). */
export type MicrophoneConstraint = () => boolean | MediaTrackConstraints;

function peerConnection(session: LibSession): RTCPeerConnection | undefined {
  const sdh = session.sessionDescriptionHandler as { peerConnection?: RTCPeerConnection } | undefined;
  return sdh?.peerConnection;
}

/** The library session behind each wrapper: a REFER with Replaces names the other dialog. */
const librarySessions = new WeakMap<CallSessionPort, LibSession>();

type SdhWithDelegate = { peerConnectionDelegate?: { ontrack?(e: Event): void } };

export function wrapSession(sip: Sip, session: LibSession, microphone: MicrophoneConstraint): OutgoingSessionPort {
  const isInvitation = session instanceof sip.Invitation;
  const isInviter = session instanceof sip.Inviter;
  const reinviteListeners: ((peer: { user: string; name: string }) => void)[] = [];
  const referListeners: ((next: OutgoingSessionPort, peer: { user: string; name: string }, to: string) => void)[] = [];
  const trackListeners: (() => void)[] = [];
  const hooked = new WeakSet<object>();
  const hookTracks = (sdh: unknown) => {
    const handler = sdh as SdhWithDelegate | undefined;
    if (!handler || hooked.has(handler)) return;
    hooked.add(handler);
    const previous = handler.peerConnectionDelegate;
    handler.peerConnectionDelegate = {
      ...previous,
      ontrack: (e: Event) => {
        previous?.ontrack?.(e);
        for (const fn of trackListeners) fn();
      },
    };
  };
  // Installed before the first offer: the outgoing call's handler is made when the INVITE is sent.
  const previousDelegate = session.delegate;
  session.delegate = {
    ...previousDelegate,
    onInvite: (request, response, statusCode) => {
      previousDelegate?.onInvite?.(request, response, statusCode);
      const asserted = session.assertedIdentity;
      const party = asserted?.uri.user ? asserted : request.from;
      for (const fn of reinviteListeners) fn({ user: party.uri.user ?? '', name: party.displayName ?? '' });
    },
    onSessionDescriptionHandler: (sdh, provisional) => {
      previousDelegate?.onSessionDescriptionHandler?.(sdh, provisional);
      hookTracks(sdh);
    },
    // Without this the library would follow the REFER by itself, and the new
    // call would run past the call table: no card, no controls.
    onRefer: (referral) => {
      if (referListeners.length === 0) {
        referral.reject().catch(() => undefined);
        return;
      }
      referral
        .accept()
        .then(() => {
          const inviter = referral.makeInviter({
            earlyMedia: true,
            sessionDescriptionHandlerOptions: { constraints: { audio: microphone(), video: false } },
          });
          const next = wrapSession(sip, inviter, microphone);
          const target = referral.referTo;
          const peer = { user: target.uri.user ?? '', name: target.displayName ?? '' };
          for (const fn of referListeners) fn(next, peer, String(target.uri));
        })
        .catch(() => undefined);
    },
  };

  const port: OutgoingSessionPort = {
    get phase() {
      return session.state as SessionPhase;
    },
    onPhase(fn) {
      session.stateChange.addListener((s) => fn(s as SessionPhase));
    },
    async accept() {
      if (!isInvitation) return;
      // The call engine ends the call an INVITE with Replaces takes over. The
      // library would send its own BYE to it as well; that second BYE finds
      // the dialog gone and fails the accept of a call that was accepted.
      session._replacee = undefined;
      await (session as InstanceType<Sip['Invitation']>).accept({
        sessionDescriptionHandlerOptions: { constraints: { audio: microphone(), video: false } },
      });
    },
    async reject(code) {
      if (!isInvitation) return;
      await (session as InstanceType<Sip['Invitation']>).reject(code ? { statusCode: code } : undefined);
    },
    async cancel() {
      if (isInviter) await (session as InstanceType<Sip['Inviter']>).cancel();
    },
    async bye() {
      await session.bye();
    },
    // Resolves when the far end accepts the re-INVITE, rejects when it refuses:
    // the library's own promise only says that the request went out.
    reinvite(hold) {
      return new Promise<void>((resolve, reject) => {
        session
          .invite({
            sessionDescriptionHandlerModifiers: hold ? [holdOffer] : [],
            requestDelegate: {
              onAccept: () => resolve(),
              onReject: (r) => reject(new Error(`${r.message.statusCode} ${r.message.reasonPhrase}`)),
            },
          })
          .catch(reject);
      });
    },
    async invite(onProgress, onRefused) {
      if (!isInviter) return;
      await (session as InstanceType<Sip['Inviter']>).invite({
        requestDelegate: {
          onProgress: (r) => onProgress(r.message.statusCode),
          onReject: (r) =>
            onRefused?.({
              code: r.message.statusCode ?? 0,
              reason: r.message.reasonPhrase ?? '',
              pickup: r.message.getHeader(PICKUP_HEADER) ?? '',
            }),
        },
      });
    },
    onReinvite(fn) {
      reinviteListeners.push(fn);
    },
    onReferred(fn) {
      referListeners.push(fn);
    },
    dialogId() {
      const d = session.dialog;
      return d ? { callId: d.callId, localTag: d.localTag, remoteTag: d.remoteTag } : null;
    },
    audioSenders(): AudioSenderLike[] {
      return (peerConnection(session)?.getSenders() ?? []).filter((s) => !s.track || s.track.kind === 'audio');
    },
    audioReceiverTracks() {
      return (peerConnection(session)?.getReceivers() ?? []).map((r) => r.track).filter((t) => t.kind === 'audio');
    },
    onTrack(fn) {
      trackListeners.push(fn);
      hookTracks(session.sessionDescriptionHandler);
    },
    peerConnection() {
      return peerConnection(session) ?? null;
    },
    async statsEntries(): Promise<StatsEntry[]> {
      const pc = peerConnection(session);
      if (!pc) return [];
      return [...(await pc.getStats()).values()] as StatsEntry[];
    },
    refer(to, onNotify) {
      let referTo: SipModule.URI | LibSession;
      if (typeof to === 'string') {
        const uri = sip.UserAgent.makeURI(to);
        if (!uri) return Promise.reject(new InvalidTargetError(to));
        referTo = uri;
      } else {
        const other = librarySessions.get(to);
        if (!other) return Promise.reject(new Error('unknown session'));
        referTo = other;
      }
      // Settles on the far end's answer, like the re-INVITE above.
      return new Promise<void>((resolve, reject) => {
        session
          .refer(referTo, {
            onNotify: (notification) => {
              notification.accept().catch(() => undefined);
              onNotify(notification.request.body);
            },
            requestDelegate: {
              onAccept: () => resolve(),
              onReject: (r) => reject(new Error(`${r.message.statusCode} ${r.message.reasonPhrase}`)),
            },
          })
          .catch(reject);
      });
    },
  };
  librarySessions.set(port, session);
  return port;
}
