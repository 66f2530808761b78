// The seam between the call engine and one SIP session of the library.
import type { StatsEntry } from './audio-quality';
import type { SessionPhase } from './call-state';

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

export interface CallSessionPort {
  readonly phase: SessionPhase;
  onPhase(fn: (phase: SessionPhase) => void): void;
  /** Answers an incoming call (audio only, with the microphone setting). */
  accept(): Promise<void>;
  /** Refuses an incoming call; without a code the library's default (480). */
  reject(code?: 486 | 603): Promise<void>;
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
}

/** An outgoing session before its INVITE is sent. */
export interface OutgoingSessionPort extends CallSessionPort {
  /** Sends the INVITE; `onProgress` hears every provisional response's status code (when it has one). */
  invite(onProgress: (code: number | undefined) => void): Promise<void>;
}

/** Where outgoing calls are created: the running user agent and its SIP domain. */
export interface OutgoingLine<S extends OutgoingSessionPort> {
  domain: string;
  /** Throws when the library cannot parse the target. */
  createSession(target: string): S;
}
