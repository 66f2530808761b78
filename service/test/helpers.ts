import dgram from 'node:dgram';
import net from 'node:net';
import { Writable } from 'node:stream';
import WebSocket from 'ws';
import { buildService, type Service, type ServiceOptions } from '../src/app.ts';

export const PASSWORD = 'test-pw-7';

export interface Running extends Service {
  base: string;
  /** Messages written to the service log so far. */
  logMessages(): string[];
  /** Moves the service's clock forward. */
  advance(ms: number): void;
  close(): Promise<void>;
}

export async function startService(over: Partial<ServiceOptions> = {}): Promise<Running> {
  const lines: string[] = [];
  const logStream = new Writable({
    write(chunk: Buffer, _enc, done) {
      lines.push(...chunk.toString('utf8').split('\n').filter(Boolean));
      done();
    },
  });
  let offset = 0;
  const service = await buildService({
    db: ':memory:',
    demoPassword: PASSWORD,
    sipDomain: 'sip.test',
    sipWsPort: 5066,
    sipUdpPort: 5060,
    publicUrl: 'http://tavrin.test:8080',
    clientDir: null,
    now: () => Date.now() + offset,
    logStream,
    ...over,
  });
  await service.app.listen({ port: 0, host: '127.0.0.1' });
  const address = service.app.server.address();
  const port = typeof address === 'object' && address ? address.port : 0;
  return {
    ...service,
    base: `http://127.0.0.1:${port}`,
    logMessages: () => lines.map((l) => (JSON.parse(l) as { msg: string }).msg),
    advance: (ms) => {
      offset += ms;
    },
    close: () => service.app.close(),
  };
}

export interface Answer {
  status: number;
  headers: Headers;
  setCookies: string[];
  body: any;
  text: string;
}

/** A client with its own cookie jar, like one browser profile. */
export class Browser {
  cookies = new Map<string, string>();

  constructor(readonly base: string) {}

  get cookieHeader(): string {
    return [...this.cookies].map(([k, v]) => `${k}=${v}`).join('; ');
  }

  async request(method: string, path: string, body?: unknown, headers: Record<string, string> = {}): Promise<Answer> {
    const res = await fetch(this.base + path, {
      method,
      headers: {
        ...(body !== undefined ? { 'content-type': 'application/json' } : {}),
        ...(this.cookies.size ? { cookie: this.cookieHeader } : {}),
        ...headers,
      },
      body: body !== undefined ? JSON.stringify(body) : undefined,
    });
    const setCookies = res.headers.getSetCookie();
    for (const c of setCookies) {
      const [pair] = c.split(';');
      const eq = pair!.indexOf('=');
      const name = pair!.slice(0, eq);
      const value = pair!.slice(eq + 1);
      if (!value || /max-age=0|expires=thu, 01 jan 1970/i.test(c)) this.cookies.delete(name);
      else this.cookies.set(name, value);
    }
    const text = await res.text();
    let parsed: unknown = undefined;
    try {
      parsed = text ? JSON.parse(text) : {};
    } catch {
      /* not JSON */
    }
    return { status: res.status, headers: res.headers, setCookies, body: parsed, text };
  }

  get(path: string) {
    return this.request('GET', path);
  }

  post(path: string, body: unknown = {}) {
    return this.request('POST', path, body);
  }

  async login(email: string, password = PASSWORD): Promise<this> {
    const res = await this.post('/api/auth/login', { email, password });
    if (res.status !== 200) throw new Error(`login ${email}: ${res.status} ${res.text}`);
    return this;
  }

  /** Opens /ws with this browser's cookie and collects its messages. */
  openLive(headers: Record<string, string> = {}): Promise<LiveSocket> {
    return LiveSocket.open(this.base.replace(/^http/, 'ws') + '/ws', { cookie: this.cookieHeader, ...headers });
  }
}

/** Two colleagues and the administrator of "Demo GmbH", and Clara of "Nordlicht": the people a scoping test signs in. */
export async function signInDemoUsers(base: string): Promise<{ anna: Browser; ben: Browser; admin: Browser; clara: Browser }> {
  return {
    anna: await new Browser(base).login('anna@demo.test'),
    ben: await new Browser(base).login('ben@demo.test'),
    admin: await new Browser(base).login('admin@demo.test'),
    clara: await new Browser(base).login('clara@nord.test'),
  };
}

export class LiveSocket {
  readonly messages: any[] = [];
  #waiters: (() => void)[] = [];
  closed: Promise<number>;

  private constructor(readonly ws: WebSocket) {
    ws.on('message', (data) => {
      this.messages.push(JSON.parse(data.toString()));
      for (const w of this.#waiters.splice(0)) w();
    });
    this.closed = new Promise((resolve) => ws.on('close', (code) => resolve(code)));
  }

  static open(url: string, headers: Record<string, string>): Promise<LiveSocket> {
    return new Promise((resolve, reject) => {
      const ws = new WebSocket(url, { headers });
      const live = new LiveSocket(ws);
      ws.once('open', () => resolve(live));
      ws.once('unexpected-response', (_req, res) => reject(new Error(`HTTP ${res.statusCode}`)));
      ws.once('error', reject);
    });
  }

  /** The next message (after those already taken) that matches. */
  async next(match: (m: any) => boolean, timeoutMs = 2000): Promise<any> {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const found = this.messages.find(match);
      if (found) {
        this.messages.splice(this.messages.indexOf(found), 1);
        return found;
      }
      const left = deadline - Date.now();
      if (left <= 0) throw new Error(`no matching live message; got ${JSON.stringify(this.messages)}`);
      await new Promise<void>((resolve) => {
        const t = setTimeout(resolve, left);
        this.#waiters.push(() => {
          clearTimeout(t);
          resolve();
        });
      });
    }
  }

  close(): void {
    this.ws.close();
  }
}

/** A port that was free a moment ago (for programs that cannot take port 0). */
export async function freePort(kind: 'tcp' | 'udp'): Promise<number> {
  if (kind === 'tcp') {
    const srv = net.createServer();
    await new Promise<void>((r) => srv.listen(0, '127.0.0.1', r));
    const { port } = srv.address() as net.AddressInfo;
    await new Promise((r) => srv.close(r));
    return port;
  }
  const sock = dgram.createSocket('udp4');
  await new Promise<void>((r) => sock.bind(0, '127.0.0.1', r));
  const { port } = sock.address();
  await new Promise<void>((r) => sock.close(r));
  return port;
}

export interface RawAnswer {
  status: number;
  headers: Record<string, string>;
  body: string;
}

/**
 * Sends a request exactly as written (request line and headers), for what
 * fetch would normalise: absolute-form targets, percent-encoded paths, a
 * Host header of one's choosing. `from` is the local address to send from
 * (any 127.x.y.z on Linux), so that tests can be several clients.
 */
export function rawRequest(
  base: string,
  requestLine: string,
  headers: Record<string, string> = {},
  body = '',
  from?: string,
): Promise<RawAnswer> {
  const url = new URL(base);
  const all: Record<string, string> = { host: url.host, connection: 'close', ...headers };
  if (body) all['content-length'] = String(Buffer.byteLength(body));
  const text = `${requestLine}\r\n${Object.entries(all)
    .map(([k, v]) => `${k}: ${v}`)
    .join('\r\n')}\r\n\r\n${body}`;
  return new Promise((resolve, reject) => {
    const sock = net.connect({ host: url.hostname, port: Number(url.port), ...(from ? { localAddress: from } : {}) });
    const chunks: Buffer[] = [];
    sock.on('data', (d) => {
      chunks.push(d);
      // An accepted upgrade keeps the connection open: its head is enough.
      if (/^HTTP\/1\.1 101 /.test(Buffer.concat(chunks).toString('latin1'))) sock.end();
    });
    sock.on('error', reject);
    sock.on('close', () => {
      const all = Buffer.concat(chunks).toString('utf8');
      const [head = '', ...rest] = all.split('\r\n\r\n');
      const [statusLine = '', ...lines] = head.split('\r\n');
      const status = Number(/^HTTP\/1\.[01] (\d{3})/.exec(statusLine)?.[1]);
      if (!status) return reject(new Error(`no HTTP answer to ${requestLine}: ${JSON.stringify(all.slice(0, 200))}`));
      const h: Record<string, string> = {};
      for (const line of lines) {
        const i = line.indexOf(':');
        h[line.slice(0, i).toLowerCase()] = line.slice(i + 1).trim();
      }
      resolve({ status, headers: h, body: rest.join('\r\n\r\n') });
    });
    sock.write(text);
  });
}

/** A JSON POST from the local address `from`, as a separate client would send it. */
export async function postFrom(base: string, from: string, path: string, body: unknown): Promise<{ status: number; body: any }> {
  const res = await rawRequest(base, `POST ${path} HTTP/1.1`, { 'content-type': 'application/json' }, JSON.stringify(body), from);
  let parsed: unknown;
  try {
    parsed = JSON.parse(res.body);
  } catch {
    parsed = undefined;
  }
  return { status: res.status, body: parsed };
}
