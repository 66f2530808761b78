// Glue between the page and the companion app's native shell: device and push
// registration with the service, the native SIP stack, and the native
// incoming-call screen mirrored from the global call API.
import { COMPANION_GLUE_VERSION, shellPlatform, type NativePlugin, type NativeShell } from './companion';

export interface CompanionDeps {
  shell: NativeShell;
  /** POST a JSON body to the service; failures are only logged by the caller. */
  post: (path: string, body: Record<string, unknown>) => Promise<unknown>;
  /** The session record (GET /api/me), or null. */
  me: () => Promise<Record<string, unknown> | null>;
  /** The global call API once it exists. */
  callApi: () => CallApi | null;
  sipDomain: string;
  log?: Pick<Console, 'info' | 'warn'>;
}

/** The record the call API hands its listener: "incoming", "active" or "idle", and who. */
export interface CallStateRecord {
  state?: unknown;
  peer?: { name?: unknown; number?: unknown } | null;
}

export interface CallApi {
  sipAccept(): unknown;
  sipReject(): unknown;
  onCallState(cb: (record: CallStateRecord) => void): unknown;
  getCallState?(): unknown;
}

const CALL_API_POLL_MS = 500;
const CALL_API_POLLS = 40;
const DEFAULT_NATIVE_SIP_PORT = 5061;

function pluginOf(shell: NativeShell, name: string): NativePlugin | null {
  return shell.Plugins?.[name] ?? null;
}

async function call(p: NativePlugin | null, method: string, arg?: unknown): Promise<unknown> {
  const fn = p?.[method];
  if (typeof fn !== 'function') return undefined;
  return (fn as (a?: unknown) => unknown).call(p, arg);
}

function on(p: NativePlugin | null, event: string, cb: (data: unknown) => void): boolean {
  if (!p || typeof p.addListener !== 'function') return false;
  p.addListener(event, cb);
  return true;
}

function tokenOf(data: unknown): string | null {
  if (typeof data === 'string') return data || null;
  if (data && typeof data === 'object') {
    const d = data as Record<string, unknown>;
    const t = d['token'] ?? d['value'];
    return typeof t === 'string' && t ? t : null;
  }
  return null;
}

export class CompanionGlue {
  private lastSip: { user: string; pass: string } | null = null;
  private pendingAccept = false;
  private timers: ReturnType<typeof setTimeout>[] = [];
  private stopped = false;
  private readonly log: Pick<Console, 'info' | 'warn'>;

  constructor(private readonly deps: CompanionDeps) {
    this.log = deps.log ?? console;
  }

  stop(): void {
    this.stopped = true;
    for (const t of this.timers.splice(0)) clearTimeout(t);
  }

  async start(): Promise<void> {
    const { shell } = this.deps;
    const platform = shellPlatform(shell);
    const base = { platform, app: 'orvorelay', app_version: COMPANION_GLUE_VERSION };
    let deviceId = '';
    try {
      const r = await call(pluginOf(shell, 'Device'), 'getId');
      deviceId = tokenOf(r) ?? (r && typeof r === 'object' ? String((r as Record<string, unknown>)['identifier'] ?? '') : '');
    } catch (e) {
      this.log.warn('[OrvoRelay] Geräte-ID nicht lesbar', e);
    }
    const register = (extra: Record<string, unknown>) =>
      this.deps.post('/api/devices', { ...base, device_id: deviceId, ...extra }).catch((e: unknown) => {
        this.log.warn('[OrvoRelay] /api/devices failed', e);
      });
    await register({});

    const push = pluginOf(shell, 'PushNotifications');
    try {
      on(push, 'registration', (d) => {
        const token = tokenOf(d);
        if (token) void register({ push_token: token });
      });
      const perm = await call(push, 'requestPermissions');
      if (perm && typeof perm === 'object' && (perm as Record<string, unknown>)['receive'] === 'granted') await call(push, 'register');
    } catch (e) {
      this.log.warn('[OrvoRelay] Push nicht verfügbar', e);
    }

    const voipToken = (d: unknown) => {
      const token = tokenOf(d);
      if (token) void register({ voip_token: token });
    };
    const sip = pluginOf(shell, 'OrvoRelaySip');
    try {
      if (!on(sip, 'voipToken', voipToken)) {
        const generic = pluginOf(shell, 'VoipPush');
        on(generic, 'registration', voipToken);
        await call(generic, 'register');
      }
    } catch (e) {
      this.log.warn('[OrvoRelay] VoIP-Push nicht verfügbar', e);
    }

    try {
      await call(pluginOf(shell, 'OrvoRelayCall'), 'startKeepAlive');
    } catch (e) {
      this.log.warn('[OrvoRelay] Keep-Alive nicht gestartet', e);
    }

    await this.registerNativeSip();
    this.bindNativeButtons();
    this.watchCallApi(0);
  }

  /** Registers the native SIP stack, unless the same account is registered already. */
  async registerNativeSip(): Promise<void> {
    const sip = pluginOf(this.deps.shell, 'OrvoRelaySip');
    if (!sip) return;
    let me: Record<string, unknown> | null = null;
    try {
      me = await this.deps.me();
    } catch (e) {
      this.log.warn('[OrvoRelay] Sitzung nicht lesbar', e);
      return;
    }
    const ns = me?.['native_sip'];
    if (!ns || typeof ns !== 'object') return;
    const n = ns as Record<string, unknown>;
    const user = typeof n['user'] === 'string' ? n['user'] : '';
    const pass = typeof n['pass'] === 'string' ? n['pass'] : '';
    if (!user || !pass) return;
    if (this.lastSip && this.lastSip.user === user && this.lastSip.pass === pass) return;
    const domain = typeof n['domain'] === 'string' && n['domain'] ? n['domain'] : this.deps.sipDomain;
    const port = typeof n['port'] === 'number' && n['port'] > 0 ? n['port'] : DEFAULT_NATIVE_SIP_PORT;
    try {
      await call(sip, 'register', { user, pass, domain, port });
      this.lastSip = { user, pass };
      this.log.info(`[OrvoRelay] native SIP registriert: ${user}@${domain}:${port}`);
    } catch (e) {
      this.log.warn('[OrvoRelay] native SIP-Registrierung fehlgeschlagen', e);
    }
  }

  private bindNativeButtons(): void {
    const sip = pluginOf(this.deps.shell, 'OrvoRelaySip');
    on(sip, 'answer', () => {
      const api = this.deps.callApi();
      if (api) void Promise.resolve(api.sipAccept()).catch(() => undefined);
      else this.pendingAccept = true; // honoured once the call API is there
    });
    on(sip, 'decline', () => {
      const api = this.deps.callApi();
      if (api) void Promise.resolve(api.sipReject()).catch(() => undefined);
    });
  }

  private watchCallApi(attempt: number): void {
    if (this.stopped) return;
    const api = this.deps.callApi();
    if (!api) {
      if (attempt + 1 >= CALL_API_POLLS) return;
      this.timers.push(setTimeout(() => this.watchCallApi(attempt + 1), CALL_API_POLL_MS));
      return;
    }
    const sip = pluginOf(this.deps.shell, 'OrvoRelaySip');
    api.onCallState((record) => {
      const state = record && typeof record === 'object' ? record.state : undefined;
      if (state === 'incoming') {
        const peer = record.peer && typeof record.peer === 'object' ? record.peer : null;
        const name = typeof peer?.name === 'string' && peer.name ? peer.name : 'Anruf';
        const number = typeof peer?.number === 'string' ? peer.number : '';
        // The web call API knows no native call id; the native screen makes its own.
        void call(sip, 'showIncoming', { name, number, callId: '' });
        if (this.pendingAccept) {
          this.pendingAccept = false;
          void Promise.resolve(api.sipAccept()).catch(() => undefined);
        }
      } else if (state === 'idle') {
        void call(sip, 'endCall', { remoteEnded: true });
      }
    });
  }
}
