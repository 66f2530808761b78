// The seam between the call engine and one SIP session of the library.
import type { SessionPhase } from './call-state';

export interface AudioTrackLike {
  enabled: boolean;
}

export interface DtmfSenderLike {
  readonly canInsertDTMF: boolean;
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
