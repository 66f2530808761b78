// The SIP library's sessions behind `OutgoingSessionPort`. Only reached
// through the lazily loaded user agent, so the library stays out of the
// initial bundle here too.
import type * as SipModule from 'sip.js';
import type { Session } from 'sip.js';
import type { SessionPhase } from './call-state';
import type { AudioSenderLike, OutgoingSessionPort } from './call-session';
import { holdOffer } from './hold-offer';

type Sip = typeof SipModule;
type LibSession = Session;

/** The microphone constraint of the moment (the audio input setting). */
export type MicrophoneConstraint = () => boolean | MediaTrackConstraints;

function peerConnection(session: LibSession): RTCPeerConnection | undefined {
  const sdh = session.sessionDescriptionHandler as { peerConnection?: RTCPeerConnection } | undefined;
  return sdh?.peerConnection;
}

export function wrapSession(sip: Sip, session: LibSession, microphone: MicrophoneConstraint): OutgoingSessionPort {
  const isInvitation = session instanceof sip.Invitation;
  const isInviter = session instanceof sip.Inviter;
  return {
    get phase() {
      return session.state as SessionPhase;
    },
    onPhase(fn) {
      session.stateChange.addListener((s) => fn(s as SessionPhase));
    },
    async accept() {
      if (!isInvitation) return;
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
    async invite(onProgress) {
      if (!isInviter) return;
      await (session as InstanceType<Sip['Inviter']>).invite({
        requestDelegate: { onProgress: (r) => onProgress(r.message.statusCode) },
      });
    },
    onReinvite(fn) {
      const previous = session.delegate;
      session.delegate = {
        ...previous,
        onInvite: (request, response, statusCode) => {
          previous?.onInvite?.(request, response, statusCode);
          const asserted = session.assertedIdentity;
          const party = asserted?.uri.user ? asserted : request.from;
          fn({ user: party.uri.user ?? '', name: party.displayName ?? '' });
        },
      };
    },
    audioSenders(): AudioSenderLike[] {
      return (peerConnection(session)?.getSenders() ?? []).filter((s) => !s.track || s.track.kind === 'audio');
    },
  };
}
