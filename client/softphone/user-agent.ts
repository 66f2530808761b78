// The seam between the registration engine and the SIP library. The engine
// only ever sees these shapes, so it can be driven by a fake in tests and the
// library stays out of the initial bundle.
import type { DialogId, OutgoingSessionPort } from './call-session';

export interface SipAccount {
  username: string;
  password: string;
  domain: string;
  wssUrl: string;
}

/** The library's registerer states, as reported to the engine. */
export type RegistererState = 'Initial' | 'Registered' | 'Unregistered' | 'Terminated';

/** A new incoming INVITE, with the caller from the remote identity and the line from "X-Orvo-Line". */
export interface IncomingCall {
  session: OutgoingSessionPort;
  user: string;
  name: string;
  line: string;
  /** The call of ours this INVITE replaces (header "Replaces"), if it names one. */
  replaces?: DialogId | null;
  /** A call we picked up comes as a new INVITE naming the extension it rang at ("X-Orvo-Pickup"). */
  pickup?: string;
}

export interface UserAgentDelegate {
  onConnect(): void;
  onDisconnect(error?: Error): void;
  onInvite(call: IncomingCall): void;
}

export interface RegistererPort {
  /** Sends REGISTER. Resolves when the request is on its way, not when it is accepted. */
  register(): Promise<void>;
  unregister(): Promise<void>;
}

export interface UserAgentPort {
  /** Opens the WebSocket; rejects when it cannot connect within the library's time-out. */
  start(): Promise<void>;
  stop(): Promise<void>;
  reconnect(): Promise<void>;
  isConnected(): boolean;
  /**
   * `onState` hears every registerer state change and, again, "Registered"
   * whenever a REGISTER is accepted: after a lost transport the library's
   * registerer never leaves "Registered", so a state change alone would not
   * tell that the new registration went through.
   */
  createRegisterer(onState: (state: RegistererState) => void): RegistererPort;
  /** An outgoing session to a SIP address; throws when the library cannot parse it. */
  createSession(target: string): OutgoingSessionPort;
}

export interface UserAgentSettings {
  /** "sip:<username>@<domain>" */
  aor: string;
  account: SipAccount;
  displayName: string;
  stunServers: readonly string[];
  delegate: UserAgentDelegate;
  /** The microphone constraint for answering and dialling; the default microphone when absent. */
  microphone?: () => boolean | MediaTrackConstraints;
}

/** Builds (but does not start) a user agent; rejects with "invalid SIP URI" for an unusable address of record. */
export type UserAgentFactory = (settings: UserAgentSettings) => Promise<UserAgentPort>;
