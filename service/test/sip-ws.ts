// A minimal SIP-over-WebSocket user agent for tests: enough to register with
// digest authentication, send an INVITE, answer one, and send requests within
// the dialog from either side.
import crypto from 'node:crypto';
import WebSocket from 'ws';

export interface SipMessage {
  firstLine: string;
  status: number | null;
  method: string | null;
  headers: Map<string, string[]>;
  body: string;
  raw: string;
}

export function parseSip(raw: string): SipMessage {
  const split = raw.indexOf('\r\n\r\n');
  const head = split < 0 ? raw : raw.slice(0, split);
  const body = split < 0 ? '' : raw.slice(split + 4);
  const lines = head.split('\r\n');
  const firstLine = lines.shift()!;
  const headers = new Map<string, string[]>();
  for (const line of lines) {
    const i = line.indexOf(':');
    const name = line.slice(0, i).trim().toLowerCase();
    headers.set(name, [...(headers.get(name) ?? []), line.slice(i + 1).trim()]);
  }
  const status = /^SIP\/2\.0 (\d{3})/.exec(firstLine);
  return {
    firstLine,
    status: status ? Number(status[1]) : null,
    method: status ? null : firstLine.split(' ')[0]!,
    headers,
    body,
    raw,
  };
}

const md5 = (s: string) => crypto.createHash('md5').update(s).digest('hex');
const rand = () => crypto.randomBytes(6).toString('hex');

export function digestAuthorization(
  challenge: string,
  opts: { user: string; password: string; method: string; uri: string },
): string {
  const param = (name: string) => new RegExp(`${name}="?([^",]+)"?`).exec(challenge)?.[1];
  const realm = param('realm')!;
  const nonce = param('nonce')!;
  const qop = param('qop');
  const ha1 = md5(`${opts.user}:${realm}:${opts.password}`);
  const ha2 = md5(`${opts.method}:${opts.uri}`);
  const base = `Digest username="${opts.user}", realm="${realm}", nonce="${nonce}", uri="${opts.uri}", algorithm=MD5`;
  if (qop && qop.split(/[ ,]/).includes('auth')) {
    const nc = '00000001';
    const cnonce = rand();
    const response = md5(`${ha1}:${nonce}:${nc}:${cnonce}:auth:${ha2}`);
    return `${base}, qop=auth, nc=${nc}, cnonce="${cnonce}", response="${response}"`;
  }
  return `${base}, response="${md5(`${ha1}:${nonce}:${ha2}`)}"`;
}

/** What a user agent keeps of a dialog to send requests within it. */
export interface DialogState {
  callId: string;
  /** Our From header (with our tag) and the peer's To header (with its tag). */
  local: string;
  remote: string;
  /** Route set, in the order the Route headers are sent. */
  routes: string[];
  /** The peer's contact: the request URI of in-dialog requests. */
  target: string;
}

const splitRoutes = (values: string[] | undefined) => (values ?? []).flatMap((v) => v.split(/,\s*(?=<)/));
const contactUri = (m: SipMessage) => /<([^>]+)>/.exec(m.headers.get('contact')![0]!)![1]!;

export class SipWsClient {
  readonly inbox: SipMessage[] = [];
  readonly #host = `${rand()}.invalid`;
  readonly #callId = `${rand()}@test`;
  readonly #tag = rand();
  #cseq = 0;
  #waiters: (() => void)[] = [];

  private constructor(
    readonly ws: WebSocket,
    readonly user: string,
    readonly password: string,
    readonly domain: string,
    readonly displayName: string | null,
  ) {
    ws.on('message', (data) => {
      this.inbox.push(parseSip(data.toString()));
      for (const w of this.#waiters.splice(0)) w();
    });
  }

  /** `from`: the local address to connect from (a separate client); `origin`: the page origin a browser would send. */
  static connect(
    url: string,
    user: string,
    password: string,
    domain: string,
    displayName: string | null = null,
    { from, origin }: { from?: string; origin?: string } = {},
  ): Promise<SipWsClient> {
    return new Promise((resolve, reject) => {
      const ws = new WebSocket(url, 'sip', { ...(from ? { localAddress: from } : {}), ...(origin ? { origin } : {}) });
      ws.once('open', () => resolve(new SipWsClient(ws, user, password, domain, displayName)));
      ws.once('unexpected-response', (_req, res) => reject(new Error(`HTTP ${res.statusCode}`)));
      ws.once('error', reject);
    });
  }

  /** The local port of the WebSocket: the proxy knows the connection by it. */
  get localPort(): number {
    return (this.ws as unknown as { _socket: { localPort: number } })._socket.localPort;
  }

  send(text: string): void {
    this.ws.send(text);
  }

  async next(match: (m: SipMessage) => boolean, timeoutMs = 3000): Promise<SipMessage> {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const i = this.inbox.findIndex(match);
      if (i >= 0) return this.inbox.splice(i, 1)[0]!;
      const left = deadline - Date.now();
      if (left <= 0) throw new Error(`${this.user}: no matching SIP message; got ${this.inbox.map((m) => m.firstLine).join(' | ')}`);
      await new Promise<void>((resolve) => {
        const t = setTimeout(resolve, left);
        this.#waiters.push(() => {
          clearTimeout(t);
          resolve();
        });
      });
    }
  }

  /** Whether nothing matching arrives within the time. */
  async nothing(match: (m: SipMessage) => boolean, timeoutMs = 500): Promise<boolean> {
    try {
      await this.next(match, timeoutMs);
      return false;
    } catch {
      return true;
    }
  }

  /** A final answer (>= 200) to the request with this CSeq number. */
  final(cseq: number): Promise<SipMessage> {
    return this.next((m) => m.status !== null && m.status >= 200 && m.headers.get('cseq')?.[0]?.startsWith(`${cseq} `) === true);
  }

  get #from(): string {
    const name = this.displayName === null ? '' : `"${this.displayName}" `;
    return `${name}<sip:${this.user}@${this.domain}>;tag=${this.#tag}`;
  }

  get #contact(): string {
    return `Contact: <sip:${this.user}@${this.#host};transport=ws>`;
  }

  static #withBody(lines: string[], body: string | undefined): string {
    const tail = body === undefined ? ['Content-Length: 0', '', ''] : ['Content-Type: application/sdp', `Content-Length: ${Buffer.byteLength(body)}`, '', body];
    return [...lines, ...tail].join('\r\n');
  }

  #request(
    method: string,
    uri: string,
    to: string,
    extra: string[] = [],
    callId = this.#callId,
    body?: string,
  ): { text: string; cseq: number } {
    const cseq = ++this.#cseq;
    const text = SipWsClient.#withBody(
      [
        `${method} ${uri} SIP/2.0`,
        `Via: SIP/2.0/WSS ${this.#host};branch=z9hG4bK${rand()}`,
        'Max-Forwards: 70',
        `To: <${to}>`,
        `From: ${this.#from}`,
        `Call-ID: ${callId}`,
        `CSeq: ${cseq} ${method}`,
        this.#contact,
        ...extra,
      ],
      body,
    );
    return { text, cseq };
  }

  /** REGISTER (expiry 0: remove the binding), answering the digest challenge once; resolves to the final status. */
  async register(password = this.password, expires = 600): Promise<SipMessage> {
    const uri = `sip:${this.domain}`;
    const aor = `sip:${this.user}@${this.domain}`;
    const first = this.#request('REGISTER', uri, aor, [`Expires: ${expires}`]);
    this.send(first.text);
    const challenge = await this.final(first.cseq);
    if (challenge.status !== 401) return challenge;
    const auth = digestAuthorization(challenge.headers.get('www-authenticate')![0]!, {
      user: this.user,
      password,
      method: 'REGISTER',
      uri,
    });
    const second = this.#request('REGISTER', uri, aor, [`Expires: ${expires}`, `Authorization: ${auth}`]);
    this.send(second.text);
    return this.final(second.cseq);
  }

  /**
   * INVITE, answering the proxy's challenge. Resolves to the final answer; an
   * accepted call is acknowledged and comes with its dialog.
   */
  async invite(
    target: string,
    body?: string,
    extra: string[] = [],
  ): Promise<{ answer: SipMessage; dialog: DialogState | null; hangUp: () => Promise<SipMessage> }> {
    const uri = target.startsWith('sip:') ? target : `sip:${target}@${this.domain}`;
    const callId = `${rand()}@test`;
    const first = this.#request('INVITE', uri, uri, extra, callId, body);
    this.send(first.text);
    let answer = await this.final(first.cseq);
    this.#ackFailure(answer, uri);
    if (answer.status === 407) {
      const auth = digestAuthorization(answer.headers.get('proxy-authenticate')![0]!, {
        user: this.user,
        password: this.password,
        method: 'INVITE',
        uri,
      });
      const second = this.#request('INVITE', uri, uri, [...extra, `Proxy-Authorization: ${auth}`], callId, body);
      this.send(second.text);
      answer = await this.final(second.cseq);
      this.#ackFailure(answer, uri);
    }
    // Route set from the Record-Route of the answer, reversed; the remote
    // target is its Contact (which the proxy gave an alias).
    const dialog: DialogState | null =
      answer.status === 200
        ? {
            callId,
            local: answer.headers.get('from')![0]!,
            remote: answer.headers.get('to')![0]!,
            routes: splitRoutes(answer.headers.get('record-route')).reverse(),
            target: contactUri(answer),
          }
        : null;
    if (dialog) this.send(this.#inDialog(dialog, 'ACK', Number(answer.headers.get('cseq')![0]!.split(' ')[0])));
    return {
      answer,
      dialog,
      hangUp: () => this.request(dialog!, 'BYE'),
    };
  }

  /** Answers an INVITE with 200 (and an SDP answer when given); resolves to the callee's side of the dialog. */
  accept(invite: SipMessage, body?: string): DialogState {
    this.reply(invite, 200, 'OK', body);
    return {
      callId: invite.headers.get('call-id')![0]!,
      local: `${invite.headers.get('to')![0]!};tag=${this.#tag}`,
      remote: invite.headers.get('from')![0]!,
      routes: splitRoutes(invite.headers.get('record-route')),
      target: contactUri(invite),
    };
  }

  #inDialog(d: DialogState, method: string, cseq: number, extra: string[] = [], body?: string): string {
    return SipWsClient.#withBody(
      [
        `${method} ${d.target} SIP/2.0`,
        `Via: SIP/2.0/WSS ${this.#host};branch=z9hG4bK${rand()}`,
        'Max-Forwards: 70',
        ...d.routes.map((r) => `Route: ${r}`),
        `To: ${d.remote}`,
        `From: ${d.local}`,
        `Call-ID: ${d.callId}`,
        `CSeq: ${cseq} ${method}`,
        ...(method === 'INVITE' || method === 'REFER' ? [this.#contact] : []),
        ...extra,
      ],
      body,
    );
  }

  /** Sends a request within a dialog; resolves to its final answer (a 2xx to a re-INVITE is acknowledged). */
  async request(d: DialogState, method: string, extra: string[] = [], body?: string): Promise<SipMessage> {
    const cseq = ++this.#cseq;
    this.send(this.#inDialog(d, method, cseq, extra, body));
    const answer = await this.final(cseq);
    if (method === 'INVITE' && answer.status === 200) this.send(this.#inDialog(d, 'ACK', cseq));
    return answer;
  }

  // A failed INVITE is acknowledged hop by hop, with the branch of the INVITE.
  #ackFailure(reply: SipMessage, uri: string): void {
    if (reply.status === null || reply.status < 300) return;
    const h = (n: string) => reply.headers.get(n)![0]!;
    this.send(
      [
        `ACK ${uri} SIP/2.0`,
        `Via: ${h('via')}`,
        'Max-Forwards: 70',
        `To: ${h('to')}`,
        `From: ${h('from')}`,
        `Call-ID: ${h('call-id')}`,
        `CSeq: ${h('cseq').split(' ')[0]} ACK`,
        'Content-Length: 0',
        '',
        '',
      ].join('\r\n'),
    );
  }

  /** Answers a received request with a final status; a 2xx to INVITE opens the dialog. */
  reply(request: SipMessage, status: number, reason: string, body?: string): void {
    const copy = (n: string) => (request.headers.get(n) ?? []).map((v) => `${n}: ${v}`);
    const to = request.headers.get('to')![0]!;
    const dialog = status < 300 && request.method === 'INVITE';
    this.send(
      SipWsClient.#withBody(
        [
          `SIP/2.0 ${status} ${reason}`,
          ...copy('via'),
          ...(dialog ? copy('record-route') : []),
          `To: ${/;tag=/.test(to) ? to : `${to};tag=${this.#tag}`}`,
          ...copy('from'),
          ...copy('call-id'),
          ...copy('cseq'),
          ...(dialog ? [this.#contact] : []),
        ],
        body,
      ),
    );
  }

  close(): void {
    this.ws.close();
  }
}
