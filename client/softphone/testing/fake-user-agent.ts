// A scripted stand-in for the SIP library behind `UserAgentPort`.
import type { RegistererState, UserAgentFactory, UserAgentPort, UserAgentSettings } from '../user-agent';
import { FakeCallSession } from './fake-call-session';

export class FakeUserAgent implements UserAgentPort {
  connected = false;
  /** Set to make the next `start()` reject with this message. */
  failStart: string | null = null;
  failReconnect = false;
  /** Set to keep `start()` pending until the promise resolves (a slow WebSocket). */
  gate: Promise<void> | null = null;
  starts = 0;
  stops = 0;
  reconnects = 0;
  registers = 0;
  unregisters = 0;
  /** Shared ordered record of what happened, across agents. */
  constructor(
    readonly settings: UserAgentSettings,
    readonly journal: string[],
  ) {}
  private onState: ((s: RegistererState) => void) | null = null;

  async start() {
    this.starts++;
    if (this.gate) await this.gate;
    if (this.failStart) throw new Error(this.failStart);
    this.connected = true;
    this.journal.push(`start ${this.settings.account.password}`);
  }
  async stop() {
    this.stops++;
    this.connected = false;
    this.journal.push(`stop ${this.settings.account.password}`);
  }
  async reconnect() {
    this.reconnects++;
    if (this.failReconnect) throw new Error('reconnect failed');
    this.connected = true;
  }
  isConnected() {
    return this.connected;
  }
  createRegisterer(onState: (s: RegistererState) => void) {
    this.onState = onState;
    return {
      register: async () => {
        this.registers++;
        this.journal.push(`register ${this.settings.account.password}`);
      },
      unregister: async () => {
        this.unregisters++;
        this.journal.push(`unregister ${this.settings.account.password}`);
      },
    };
  }

  readonly sessions: { target: string; session: FakeCallSession }[] = [];
  /** The provisional responses every outgoing call of this agent receives. */
  progressCodes: (number | undefined)[] = [];
  createSession(target: string) {
    if (/\s/.test(target)) throw new Error('invalid target');
    const session = new FakeCallSession();
    session.progressCodes = [...this.progressCodes];
    this.sessions.push({ target, session });
    return session;
  }

  /** The server's answer to a REGISTER, or any other registerer state change. */
  registererState(s: RegistererState) {
    this.onState?.(s);
  }
  /** The WebSocket drops. */
  drop() {
    this.connected = false;
    this.settings.delegate.onDisconnect(new Error('closed'));
  }
}

export function fakeUserAgents() {
  const agents: FakeUserAgent[] = [];
  const journal: string[] = [];
  let nextStartFailure: string | null = null;
  const factory: UserAgentFactory = async (settings) => {
    if (!/^sip:[^@\s]+@[^@\s]+$/.test(settings.aor)) throw new Error('invalid SIP URI');
    const ua = new FakeUserAgent(settings, journal);
    ua.failStart = nextStartFailure;
    agents.push(ua);
    return ua;
  };
  return {
    agents,
    journal,
    factory,
    last(): FakeUserAgent {
      const ua = agents[agents.length - 1];
      if (!ua) throw new Error('no user agent was created');
      return ua;
    },
    failNextStart(msg: string) {
      nextStartFailure = msg;
    },
  };
}
