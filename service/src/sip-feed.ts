import net from 'node:net';
import type { FastifyBaseLogger } from 'fastify';
import type { CallNotices } from './call-notices.ts';
import type { Db } from './db.ts';
import type { InteractionStore } from './interactions.ts';
import type { Presence } from './presence.ts';
import type { CallReport, CompanyLines } from './telephony.ts';

/**
 * The telephony feed from Kamailio: calls and registrations of all
 * companies, pushed over a loopback TCP connection that the service opens to
 * Kamailio's event port (evapi, netstrings of JSON). The service proves
 * itself with the shared secret in every message it sends; Kamailio sends its
 * events only to connections that did.
 *
 * Registrations come as changes (a REGISTER) and as the registrar's whole
 * list, which the service asks for on connecting, when a binding expired, and
 * every `syncEveryMs` (a lost WebSocket leaves the list without a message).
 */
export interface SipFeedOptions {
  port: number;
  secret: string;
  /** Parent of the companies' SIP domains ("<slug>.<baseDomain>"). */
  baseDomain: string;
  syncEveryMs?: number;
  log: FastifyBaseLogger;
  /** Told of legs that appear and vanish, for "call.incoming" and "call.ended". */
  notices?: CallNotices | null;
  /** Writes each call into the company's call history. */
  history?: Pick<InteractionStore, 'reported'> | null;
}

interface Wire {
  ev?: unknown;
  call?: unknown;
  dom?: unknown;
  from?: unknown;
  to?: unknown;
  ext?: unknown;
  name?: unknown;
  shown?: unknown;
  line?: unknown;
  registered?: unknown;
  t?: unknown;
  dump?: unknown;
  taken?: unknown;
}

const str = (v: unknown): string | null => (typeof v === 'string' && v !== '' ? v : null);

/** The name Kamailio had from the service: a quoted-string ('"Ben Brandt"') or empty. */
function unquote(v: unknown): string | undefined {
  const s = str(v);
  if (!s) return undefined;
  try {
    const name = JSON.parse(s) as unknown;
    return typeof name === 'string' && name ? name : undefined;
  } catch {
    return undefined;
  }
}

/** Reads netstrings ("<length>:<bytes>,") from a byte stream. */
export class NetstringReader {
  #buf = Buffer.alloc(0);

  /** The complete messages in what arrived so far; throws on a broken frame. */
  push(chunk: Buffer): string[] {
    this.#buf = Buffer.concat([this.#buf, chunk]);
    const out: string[] = [];
    for (;;) {
      const colon = this.#buf.indexOf(0x3a);
      if (colon < 0) {
        if (this.#buf.length > 10) throw new Error('netstring: no length');
        break;
      }
      const head = this.#buf.subarray(0, colon).toString('latin1');
      if (!/^\d{1,9}$/.test(head)) throw new Error('netstring: bad length');
      const len = Number(head);
      if (this.#buf.length < colon + 1 + len + 1) break;
      if (this.#buf[colon + 1 + len] !== 0x2c) throw new Error('netstring: missing ","');
      out.push(this.#buf.subarray(colon + 1, colon + 1 + len).toString('utf8'));
      this.#buf = this.#buf.subarray(colon + 2 + len);
    }
    return out;
  }
}

export function netstring(text: string): string {
  return `${Buffer.byteLength(text)}:${text},`;
}

/**
 * The addresses of record ("101@demo.tavrin.localhost") in the answer to the
 * registrar's "ul.dump" (brief: `{"AoR": …}` per record; in full, under
 * `Info`), or null when the answer is no location list: then nothing is
 * known, which is not the same as nobody registered.
 */
export function registeredAors(dump: unknown): string[] | null {
  type Record = { AoR?: unknown; Info?: { AoR?: unknown } };
  const domains = (dump as { result?: { Domains?: { Domain?: { AoRs?: Record[] } }[] } } | null)?.result?.Domains;
  if (!Array.isArray(domains)) return null;
  const aors: string[] = [];
  for (const d of domains) {
    const records = d?.Domain?.AoRs;
    if (!Array.isArray(records)) return null;
    for (const r of records) {
      const aor = str(r?.AoR) ?? str(r?.Info?.AoR);
      if (!aor) return null;
      aors.push(aor);
    }
  }
  return aors;
}

/** Which extensions a call has legs at, and on which side. */
function sides(lines: CompanyLines, callId: string, call = lines.calls.get(callId)): Map<string, 'caller' | 'callee'> {
  return new Map([...(call?.legs.values() ?? [])].map((l) => [l.ext, l.side]));
}

export class SipFeed {
  readonly #opt: Required<SipFeedOptions>;
  readonly #db: Db;
  readonly #presence: Presence;
  #socket: net.Socket | null = null;
  #stopped = false;
  #retryMs = 200;
  #retryTimer: NodeJS.Timeout | null = null;
  #syncTimer: NodeJS.Timeout | null = null;
  #syncSoon: NodeJS.Timeout | null = null;
  #connected = false;
  #refusedWarned = false;
  readonly #tenantBySlug = new Map<string, number | null>();

  constructor(db: Db, presence: Presence, options: SipFeedOptions) {
    this.#db = db;
    this.#presence = presence;
    this.#opt = { syncEveryMs: 10_000, notices: null, history: null, ...options };
  }

  get connected(): boolean {
    return this.#connected;
  }

  start(): void {
    this.#connect();
    this.#syncTimer = setInterval(() => this.#sync(), this.#opt.syncEveryMs);
    this.#syncTimer.unref();
  }

  stop(): void {
    this.#stopped = true;
    for (const t of [this.#retryTimer, this.#syncSoon]) if (t) clearTimeout(t);
    if (this.#syncTimer) clearInterval(this.#syncTimer);
    this.#socket?.destroy();
  }

  #connect(): void {
    if (this.#stopped) return;
    const socket = net.connect({ host: '127.0.0.1', port: this.#opt.port });
    this.#socket = socket;
    const reader = new NetstringReader();
    let opened = false;
    socket.setNoDelay(true);
    socket.on('connect', () => {
      opened = true;
      this.#retryMs = 200;
      this.#sync();
    });
    socket.on('data', (chunk) => {
      let messages: string[];
      try {
        messages = reader.push(chunk);
      } catch (err) {
        this.#opt.log.warn(`Telefonie-Feed: unlesbare Daten (${(err as Error).message}), neu verbinden`);
        socket.destroy();
        return;
      }
      for (const m of messages) this.#handle(m);
    });
    socket.on('error', () => {});
    socket.on('close', () => {
      if (this.#socket === socket) this.#socket = null;
      // Stopped with the service: its database may be closed already.
      if (this.#stopped) return;
      if (opened && !this.#connected && !this.#refusedWarned) {
        // Kamailio closes on a wrong secret: retrying goes on, the log says it once.
        this.#refusedWarned = true;
        this.#opt.log.warn('Telefonie-Feed: Kamailio hat die Verbindung ohne Daten beendet (Geheimnis falsch?)');
      }
      if (this.#connected) {
        this.#connected = false;
        this.#opt.log.warn('Telefonie-Feed: Verbindung zu Kamailio verloren');
        // Nothing Kamailio said holds any more: calls may have ended, and
        // no phone can be reached without the registrar until it is back.
        for (const { id: tenantId } of this.#db.prepare('SELECT id FROM tenants').all() as { id: number }[]) {
          const lines = this.#presence.lines(tenantId);
          const calls = [...lines.calls.values()];
          const at = Date.now();
          this.#presence.update(tenantId, () => [...lines.clear(), ...lines.setRegistered([], at)]);
          for (const call of calls) this.#opt.history?.reported(tenantId, { ev: 'end', call: call.id, at }, call);
          for (const call of calls) this.#opt.notices?.legsChanged(tenantId, sides(lines, call.id, call), undefined, call.id);
        }
      }
      this.#retryTimer = setTimeout(() => this.#connect(), this.#retryMs);
      this.#retryTimer.unref();
      this.#retryMs = Math.min(this.#retryMs * 2, 2000);
    });
  }

  #sync(): void {
    const s = this.#socket;
    if (s && !s.connecting && !s.destroyed) s.write(netstring(`sync ${this.#opt.secret}`));
  }

  #tenantOf(domain: unknown): number | null {
    const dom = str(domain)?.toLowerCase();
    const suffix = `.${this.#opt.baseDomain}`;
    if (!dom || !dom.endsWith(suffix)) return null;
    const slug = dom.slice(0, -suffix.length);
    if (!this.#tenantBySlug.has(slug)) {
      const row = this.#db.prepare('SELECT id FROM tenants WHERE slug = ?').get(slug) as { id: number } | undefined;
      // Only found companies are kept: one created later is looked up again.
      if (!row) return null;
      this.#tenantBySlug.set(slug, row.id);
    }
    return this.#tenantBySlug.get(slug) ?? null;
  }

  #handle(text: string): void {
    let m: Wire;
    try {
      m = JSON.parse(text) as Wire;
    } catch {
      return;
    }
    // Kamailio's clock, seconds with microseconds.
    const at = typeof m.t === 'string' && Number.isFinite(Number(m.t)) ? Math.round(Number(m.t) * 1000) : Date.now();
    switch (m.ev) {
      case 'regs':
        if (!this.#connected) {
          this.#connected = true;
          this.#refusedWarned = false;
          this.#opt.log.info(`Telefonie-Feed: mit Kamailio verbunden (127.0.0.1:${this.#opt.port})`);
        }
        this.#registrations(m.dump, typeof m.taken === 'string' ? Math.round(Number(m.taken) * 1000) || at : at);
        return;
      case 'expired':
        // Let a burst of expiries end before asking for the whole list.
        if (!this.#syncSoon) {
          this.#syncSoon = setTimeout(() => {
            this.#syncSoon = null;
            this.#sync();
          }, 100);
          this.#syncSoon.unref();
        }
        return;
      case 'reg': {
        const tenantId = this.#tenantOf(m.dom);
        const ext = str(m.ext);
        if (tenantId === null || !ext) return;
        this.#presence.update(tenantId, () =>
          this.#presence.lines(tenantId).setOneRegistered(ext, m.registered === 1, at) ? [ext] : [],
        );
        return;
      }
    }
    const report = this.#callReport(m, at);
    if (!report) return;
    const tenantId = this.#tenantOf(m.dom);
    if (tenantId === null) return;
    const lines = this.#presence.lines(tenantId);
    const before = sides(lines, report.call);
    const known = lines.calls.get(report.call);
    this.#presence.update(tenantId, () => lines.apply(report));
    // Before the notices: "call.ended" makes clients reload the history.
    this.#opt.history?.reported(tenantId, report, lines.calls.get(report.call) ?? known);
    this.#opt.notices?.legsChanged(tenantId, before, lines.calls.get(report.call), report.call);
  }

  #callReport(m: Wire, at: number): CallReport | null {
    const call = str(m.call);
    if (!call) return null;
    if (m.ev === 'end') return { ev: 'end', call, at };
    if (m.ev === 'unring') {
      const ext = str(m.ext);
      return ext ? { ev: 'unring', call, ext, at } : null;
    }
    const from = str(m.from);
    const to = str(m.to);
    if (!from || !to) return null;
    if (m.ev === 'start') {
      const shown = str(m.shown);
      const line = str(m.line);
      return { ev: 'start', call, from, to, fromName: unquote(m.name), ...(shown ? { shown } : {}), ...(line ? { line } : {}), at };
    }
    const ext = str(m.ext);
    if (!ext) return null;
    if (m.ev === 'ring' || m.ev === 'answer') return { ev: m.ev, call, from, to, ext, at };
    return null;
  }

  /** The registrar's location table becomes every company's registered extensions. */
  #registrations(dump: unknown, at: number): void {
    const aors = registeredAors(dump);
    if (!aors) return;
    const byTenant = new Map<number, string[]>();
    for (const t of this.#db.prepare('SELECT id FROM tenants').all() as { id: number }[]) byTenant.set(t.id, []);
    for (const aor of aors) {
      const i = aor.lastIndexOf('@');
      if (i <= 0) continue;
      const tenantId = this.#tenantOf(aor.slice(i + 1));
      if (tenantId !== null) byTenant.get(tenantId)?.push(aor.slice(0, i));
    }
    for (const [tenantId, exts] of byTenant) {
      this.#presence.update(tenantId, () => this.#presence.lines(tenantId).setRegistered(exts, at));
    }
  }
}
