// The seam between the call engine and one SIP session of the library.
import type { StatsEntry } from './audio-quality';
import type { SessionPhase } from './call-state';
import type { Refusal } from './pickup';

/** A transfer target the library cannot parse. */
export class InvalidTargetError extends Error {
  constructor(target: string) {
    super(`invalid target: ${target}`);
    this.name = 'InvalidTargetError';
  }
}

export interface AudioTrackLike {
  enabled: boolean;
}

export interface DtmfSenderLike {
  readonly canInsertDTMF: boolean;
  /** Tones still waiting to be played; inserting replaces them. */
  readonly toneBuffer?: string;
  insertDTMF(tones: string, duration: number, gap: number): void;
}

/** What the engine needs of an RTCRtpSender carrying audio. */
export interface AudioSenderLike {
  readonly track: AudioTrackLike | null;
  readonly dtmf: DtmfSenderLike | null;
}

/** A dialog as a Replaces header names it: the tags as seen by the party receiving the header. */
export interface DialogId {
  callId: string;
  localTag: string;
  remoteTag: string;
}

export function sameDialog(a: DialogId | null, b: DialogId): boolean {
  return !!a && a.callId === b.callId && a.localTag === b.localTag && a.remoteTag === b.remoteTag;
}

/**
 * A Replaces header "call-id;to-tag=…;from-tag=…". For its receiver the
 * to-tag is the local tag of the dialog to replace and the from-tag the remote one.
 */
export function parseReplaces(header: string | undefined | null): DialogId | null {
  if (!header) return null;
  const [callId, ...params] = header.split(';').map((p) => p.trim());
  const param = (name: string) => params.find((p) => p.toLowerCase().startsWith(`${name}=`))?.slice(name.length + 1) ?? '';
  const localTag = param('to-tag');
  const remoteTag = param('from-tag');
  return callId && localTag && remoteTag ? { callId, localTag, remoteTag } : null;
}

export interface CallSessionPort {
  readonly phase: SessionPhase;
  onPhase(fn: (phase: SessionPhase) => void): void;
  /** Answers an incoming call (audio only, with the microphone setting). */
  accept(): Promise<void>;
  /** Refuses an incoming call; without a code the library's default (480). */
  reject(code?: 481 | 486 | 603): Promise<void>;
  /** Withdraws our own INVITE. */
  cancel(): Promise<void>;
  bye(): Promise<void>;
  /** A re-INVITE with the hold offer (true) or a plain offer (false). */
  reinvite(hold: boolean): Promise<void>;
  audioSenders(): AudioSenderLike[];
  /** The audio tracks of the peer connection's receivers (none before there is one). */
  audioReceiverTracks(): MediaStreamTrack[];
  /** Hears the peer connection's track events, also those of a connection made later. */
  onTrack(fn: () => void): void;
  /** The peer connection's statistics; none without a connection. */
  statsEntries(): Promise<StatsEntry[]>;
  /** The session's WebRTC peer connection, null before the first offer or answer. */
  peerConnection(): RTCPeerConnection | null;
  /**
   * Sends REFER to a SIP address (blind) or to another session's dialog
   * (Replaces). Every NOTIFY about it is accepted and its body handed on.
   * Resolves when the far end accepts the REFER; rejects with
   * `InvalidTargetError` for an address the library cannot parse.
   */
  refer(to: string | CallSessionPort, onNotify: (body: string | undefined) => void): Promise<void>;
  /**
   * Hears the far end's re-INVITEs with the party they name: the asserted
   * identity when it has a user part, else the request's From.
   */
  onReinvite(fn: (peer: { user: string; name: string }) => void): void;
  /** The dialog's identity, once there is a dialog. */
  dialogId?(): DialogId | null;
  /**
   * The far end sent REFER (it transfers us): the REFER is accepted and a new
   * outgoing session to the named party is handed over, its INVITE not yet sent.
   */
  onReferred?(fn: (session: OutgoingSessionPort, peer: { user: string; name: string }, to: string) => void): void;
}

/** An outgoing session before its INVITE is sent. */
export interface OutgoingSessionPort extends CallSessionPort {
  /**
   * Sends the INVITE; `onProgress` hears every provisional response's status
   * code (when it has one), `onRefused` a final refusal (after the session
   * has ended).
   */
  invite(onProgress: (code: number | undefined) => void, onRefused?: (r: Refusal) => void): Promise<void>;
}

/** Where outgoing calls are created: the running user agent and its SIP domain. */
export interface OutgoingLine<S extends OutgoingSessionPort> {
  domain: string;
  /** Throws when the library cannot parse the target. */
  createSession(target: string): S;
}
