// The softphone object: the registration engine and the calls of its agent.
import { CallEngine, type CallEngineEvents, type CallsSnapshot } from './call-engine';
import type { OutgoingSessionPort } from './call-session';
import type { CallTrace } from './call-trace';
import { RegistrationEngine, type PageSeams } from './registration-engine';
import { RemoteAudio, type AudioElementLike } from './remote-audio';
import type { SipAccount, UserAgentFactory } from './user-agent';

export interface SoftphoneOptions extends CallEngineEvents {
  factory: UserAgentFactory;
  stunServers: readonly string[];
  page?: Partial<PageSeams>;
  trace?: CallTrace;
  /** The element the far end plays on; without one a detached element of its own. */
  audioElement?: () => AudioElementLike | null;
  /** Selects the configured output device (audio settings). */
  applyOutput?: (element: AudioElementLike) => Promise<void> | void;
}

export interface Softphone {
  readonly registration: RegistrationEngine;
  readonly calls: CallEngine<OutgoingSessionPort>;
  /** (Re)starts or stops the agent for this account; unchanged accounts are left alone. */
  update(enabled: boolean, account: SipAccount | null): void;
  call(number: string, name: string): Promise<string>;
  /** Blind transfer of a call, or of the primary call without an id. */
  transfer(target: string, id?: string): Promise<void>;
  attendedTransfer(heldId: string, consultId: string): Promise<void>;
  dispose(): Promise<void>;
  getCalls(): CallsSnapshot;
}

export function createSoftphone(options: SoftphoneOptions): Softphone {
  const { factory, stunServers, page, trace, audioElement, applyOutput, ...events } = options;
  let own: AudioElementLike | null = null;
  const element = audioElement ?? (() => (own ??= Object.assign(document.createElement('audio'), { autoplay: true })));
  const audio = new RemoteAudio({ element, applyOutput, log: console });
  const calls = new CallEngine<OutgoingSessionPort>({ ...events, trace, audio });
  const domain = () => registration.line()?.domain ?? '';
  const registration = new RegistrationEngine({
    factory,
    stunServers,
    page,
    onInvite: (c) => void calls.addIncoming(c.session, c),
    onTeardown: () => calls.clear(),
  });
  return {
    registration,
    calls,
    update: (enabled, account) => registration.update(enabled, account),
    call: (number, name) => calls.call(number, name, registration.line()),
    transfer: (target, id) => (id ? calls.transferCall(id, target, domain()) : calls.transfer(target, domain())),
    attendedTransfer: (heldId, consultId) => calls.attendedTransfer(heldId, consultId),
    dispose: () => registration.dispose(),
    getCalls: () => calls.getSnapshot(),
  };
}
