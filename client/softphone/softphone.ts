// The softphone object: the registration engine and the calls of its agent.
import { CallEngine, type CallEngineEvents, type CallsSnapshot } from './call-engine';
import type { OutgoingSessionPort } from './call-session';
import type { CallTrace } from './call-trace';
import { RegistrationEngine, type PageSeams } from './registration-engine';
import type { SipAccount, UserAgentFactory } from './user-agent';

export interface SoftphoneOptions extends CallEngineEvents {
  factory: UserAgentFactory;
  stunServers: readonly string[];
  page?: Partial<PageSeams>;
  trace?: CallTrace;
}

export interface Softphone {
  readonly registration: RegistrationEngine;
  readonly calls: CallEngine<OutgoingSessionPort>;
  /** (Re)starts or stops the agent for this account; unchanged accounts are left alone. */
  update(enabled: boolean, account: SipAccount | null): void;
  call(number: string, name: string): Promise<string>;
  dispose(): Promise<void>;
  getCalls(): CallsSnapshot;
}

export function createSoftphone(options: SoftphoneOptions): Softphone {
  const { factory, stunServers, page, trace, ...events } = options;
  const calls = new CallEngine<OutgoingSessionPort>({ ...events, trace });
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
    dispose: () => registration.dispose(),
    getCalls: () => calls.getSnapshot(),
  };
}
