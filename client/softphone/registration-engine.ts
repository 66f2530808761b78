// Start, registration, self-heal and teardown of the SIP user agent. Plain
// TypeScript over the `UserAgentPort` seam: the library adapter and the UI
// both stay out of here.
import type { OutgoingLine, OutgoingSessionPort } from './call-session';
import type { IncomingCall, RegistererPort, SipAccount, UserAgentFactory, UserAgentPort } from './user-agent';

export type SipStatus = 'idle' | 'no-credentials' | 'connecting' | 'registered' | 'error';

export interface RegistrationState {
  status: SipStatus;
  /** Message of the last start failure. */
  error: string | null;
  registered: boolean;
  hasCredentials: boolean;
}

export const SIP_BUILD = 'ringback-2026-08-26b';
export const SELF_HEAL_INTERVAL_MS = 30_000;
export const DISCONNECT_HEAL_DELAY_MS = 1_500;
export const DISPLAY_NAME = 'Tavrin';

type Listener = (state: RegistrationState) => void;

export interface PageSeams {
  win: Pick<Window, 'addEventListener' | 'removeEventListener'>;
  doc: Pick<Document, 'addEventListener' | 'removeEventListener' | 'visibilityState'>;
  /** Where `__sip`, `__sipLastError` and `__orvoSipBuild` are published. */
  diag: Record<string, unknown>;
  log: Pick<Console, 'log' | 'warn'>;
}

export interface RegistrationEngineOptions {
  factory: UserAgentFactory;
  stunServers: readonly string[];
  onInvite: (call: IncomingCall) => void;
  /** The running agent goes away: its calls go with it. */
  onTeardown?: () => void;
  page?: Partial<PageSeams>;
}

/** One start of the user agent; a teardown cancels it and every callback it left behind. */
interface Run {
  account: SipAccount;
  cancelled: boolean;
  ua: UserAgentPort | null;
  registerer: RegistererPort | null;
  release: (() => void)[];
}

function message(e: unknown): string {
  return e instanceof Error ? e.message : String(e);
}

export class RegistrationEngine {
  private state: RegistrationState = { status: 'idle', error: null, registered: false, hasCredentials: false };
  private readonly listeners = new Set<Listener>();
  private readonly page: PageSeams;
  private run: Run | null = null;
  private key = 'off';
  /** The previous agent's teardown; a new agent registers only after it. */
  private settled: Promise<void> = Promise.resolve();
  private cfg: SipAccount | null = null;
  private publishedCfg: SipAccount | null = null;

  constructor(private readonly options: RegistrationEngineOptions) {
    this.page = {
      win: options.page?.win ?? window,
      doc: options.page?.doc ?? document,
      diag: options.page?.diag ?? (window as unknown as Record<string, unknown>),
      log: options.page?.log ?? console,
    };
    this.page.diag.__orvoSipBuild = SIP_BUILD;
    this.publish();
  }

  getState(): RegistrationState {
    return this.state;
  }

  subscribe(fn: Listener): () => void {
    this.listeners.add(fn);
    return () => this.listeners.delete(fn);
  }

  /**
   * Enables, disables or re-targets the engine. Only a change of enablement,
   * user name, password, domain or WebSocket address restarts the agent.
   */
  update(enabled: boolean, account: SipAccount | null): void {
    const key = enabled && account ? JSON.stringify([account.username, account.password, account.domain, account.wssUrl]) : 'off';
    if (key === this.key) return;
    this.key = key;
    this.teardown();
    this.cfg = enabled ? account : null;
    if (!enabled || !account) {
      this.set({ status: 'idle', error: null, registered: false, hasCredentials: false });
      return;
    }
    if (!account.username || !account.password) {
      this.set({ status: 'no-credentials', error: null, registered: false, hasCredentials: false });
      return;
    }
    const run: Run = { account, cancelled: false, ua: null, registerer: null, release: [] };
    this.run = run;
    void this.start(run);
  }

  /** Stops the agent for good (main screen gone). Resolves once it has unregistered and stopped. */
  dispose(): Promise<void> {
    this.update(false, null);
    return this.settled;
  }

  /** Where outgoing calls go while an agent has started; null otherwise. */
  line(): OutgoingLine<OutgoingSessionPort> | null {
    const run = this.run;
    const ua = run?.registerer ? run.ua : null;
    if (!run || !ua) return null;
    return { domain: run.account.domain, createSession: (target) => ua.createSession(target) };
  }

  private async start(run: Run): Promise<void> {
    this.set({ status: 'connecting', error: null, registered: false, hasCredentials: true });
    await this.settled;
    if (run.cancelled) return;
    const { username, domain } = run.account;
    try {
      const ua = await this.options.factory({
        aor: `sip:${username}@${domain}`,
        account: run.account,
        displayName: DISPLAY_NAME,
        stunServers: this.options.stunServers,
        delegate: {
          onConnect: () => {
            if (run.cancelled || !run.registerer) return;
            run.registerer.register().catch(() => {});
          },
          onDisconnect: () => this.onDisconnect(run),
          onInvite: (call) => {
            if (!run.cancelled) this.options.onInvite(call);
          },
        },
      });
      // From here on a cancelled start must stop what it opened: the teardown
      // may have run before the agent existed.
      run.ua = ua;
      if (run.cancelled) return void ua.stop().catch(() => {});
      await ua.start();
      if (run.cancelled) return void ua.stop().catch(() => {});
      run.registerer = ua.createRegisterer((regState) => {
        if (run.cancelled) return;
        const registered = regState === 'Registered';
        this.set(registered ? { registered, status: 'registered' } : { registered });
      });
      await run.registerer.register();
      if (run.cancelled) return;
      this.arm(run);
    } catch (e) {
      const msg = message(e);
      this.page.log.warn('[SIP] init failed:', e);
      this.page.diag.__sipLastError = msg;
      if (!run.cancelled) this.set({ status: 'error', error: msg, registered: false });
    }
  }

  private onDisconnect(run: Run): void {
    if (run.cancelled) return;
    this.set({ registered: false });
    const timer = setTimeout(() => void this.selfHeal(run), DISCONNECT_HEAL_DELAY_MS);
    run.release.push(() => clearTimeout(timer));
  }

  private arm(run: Run): void {
    const interval = setInterval(() => void this.selfHeal(run), SELF_HEAL_INTERVAL_MS);
    const online = () => void this.selfHeal(run);
    const visibility = () => {
      if (this.page.doc.visibilityState === 'visible') void this.selfHeal(run);
    };
    this.page.win.addEventListener('online', online);
    this.page.doc.addEventListener('visibilitychange', visibility);
    run.release.push(
      () => clearInterval(interval),
      () => this.page.win.removeEventListener('online', online),
      () => this.page.doc.removeEventListener('visibilitychange', visibility),
    );
  }

  /** Does nothing after teardown or before the agent and its registerer exist. */
  private async selfHeal(run: Run): Promise<void> {
    const { ua, registerer } = run;
    if (run.cancelled || !ua || !registerer) return;
    try {
      if (!ua.isConnected()) {
        this.page.log.log('[SIP] Selbstheilung: Transport getrennt → reconnect');
        try {
          await ua.reconnect();
        } catch {
          await ua.start();
        }
      }
      if (run.cancelled) return;
      // The engine's own flag, not the library's registerer state: that one
      // stays "Registered" across a lost transport.
      if (!this.state.registered) {
        this.page.log.log('[SIP] Selbstheilung: nicht registriert → re-register');
        await registerer.register();
      }
    } catch {
      // A broken transport must never reach the UI; the next check tries again.
    }
  }

  private teardown(): void {
    const run = this.run;
    this.run = null;
    if (!run) return;
    run.cancelled = true;
    for (const release of run.release) release();
    run.release = [];
    this.options.onTeardown?.();
    const previous = this.settled;
    this.settled = (async () => {
      await previous;
      try {
        await run.registerer?.unregister();
      } catch {
        // The server forgets the binding on expiry anyway.
      }
      try {
        await run.ua?.stop();
      } catch {
        // Nothing left to release.
      }
    })();
  }

  private set(patch: Partial<RegistrationState>): void {
    const next = { ...this.state, ...patch };
    const same = (Object.keys(next) as (keyof RegistrationState)[]).every((k) => next[k] === this.state[k]);
    // An accepted REGISTER and the registerer's own state change report the same thing.
    if (same && this.cfg === this.publishedCfg) return;
    this.state = next;
    this.publish();
    for (const fn of this.listeners) fn(this.state);
  }

  private publish(): void {
    const cfg = this.cfg;
    this.publishedCfg = cfg;
    this.page.diag.__sip = {
      ...this.state,
      cfg: cfg ? { wssUrl: cfg.wssUrl, domain: cfg.domain, username: cfg.username, hasPass: cfg.password !== '' } : null,
    };
  }
}
