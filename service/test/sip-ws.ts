// A minimal SIP-over-WebSocket user agent for tests: enough to register with
// digest authentication, send an INVITE and answer one.
import crypto from 'node:crypto';
import WebSocket from 'ws';

export interface SipMessage {
  firstLine: string;
  status: number | null;
  method: string | null;
  headers: Map<string, string[]>;
  raw: string;
}

export function parseSip(raw: string): SipMessage {
  const [head] = raw.split('\r\n\r\n');
  const lines = head!.split('\r\n');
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
  ) {
    ws.on('message', (data) => {
      this.inbox.push(parseSip(data.toString()));
      for (const w of this.#waiters.splice(0)) w();
    });
  }

  static connect(url: string, user: string, password: string, domain: string): Promise<SipWsClient> {
    return new Promise((resolve, reject) => {
      const ws = new WebSocket(url, 'sip');
      ws.once('open', () => resolve(new SipWsClient(ws, user, password, domain)));
      ws.once('error', reject);
    });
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

  /** A final answer (>= 200) to the request with this CSeq number. */
  final(cseq: number): Promise<SipMessage> {
    return this.next((m) => m.status !== null && m.status >= 200 && m.headers.get('cseq')?.[0]?.startsWith(`${cseq} `) === true);
  }

  #request(method: string, uri: string, to: string, extra: string[] = [], callId = this.#callId): { text: string; cseq: number } {
    const cseq = ++this.#cseq;
    const text = [
      `${method} ${uri} SIP/2.0`,
      `Via: SIP/2.0/WSS ${this.#host};branch=z9hG4bK${rand()}`,
      'Max-Forwards: 70',
      `To: <${to}>`,
      `From: <sip:${this.user}@${this.domain}>;tag=${this.#tag}`,
      `Call-ID: ${callId}`,
      `CSeq: ${cseq} ${method}`,
      `Contact: <sip:${this.user}@${this.#host};transport=ws>`,
      ...extra,
      'Content-Length: 0',
      '',
      '',
    ].join('\r\n');
    return { text, cseq };
  }

  /** REGISTER, answering the digest challenge once; resolves to the final status. */
  async register(password = this.password): Promise<SipMessage> {
    const uri = `sip:${this.domain}`;
    const aor = `sip:${this.user}@${this.domain}`;
    const first = this.#request('REGISTER', uri, aor, ['Expires: 600']);
    this.send(first.text);
    const challenge = await this.final(first.cseq);
    if (challenge.status !== 401) return challenge;
    const auth = digestAuthorization(challenge.headers.get('www-authenticate')![0]!, {
      user: this.user,
      password,
      method: 'REGISTER',
      uri,
    });
    const second = this.#request('REGISTER', uri, aor, ['Expires: 600', `Authorization: ${auth}`]);
    this.send(second.text);
    return this.final(second.cseq);
  }

  /**
   * INVITE without a body, answering the proxy's challenge. Resolves to the
   * final answer; an accepted call is acknowledged and can be hung up.
   */
  async invite(target: string): Promise<{ answer: SipMessage; hangUp: () => Promise<SipMessage> }> {
    const uri = target.startsWith('sip:') ? target : `sip:${target}@${this.domain}`;
    const callId = `${rand()}@test`;
    const first = this.#request('INVITE', uri, uri, [], callId);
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
      const second = this.#request('INVITE', uri, uri, [`Proxy-Authorization: ${auth}`], callId);
      this.send(second.text);
      answer = await this.final(second.cseq);
      this.#ackFailure(answer, uri);
    }
    const accepted = answer;
    const inDialog = (method: string, cseq: number) => {
      // Route set from the Record-Route of the answer, reversed; the remote
      // target is its Contact (which the proxy gave an alias).
      const routes = (accepted.headers.get('record-route') ?? []).flatMap((v) => v.split(/,\s*(?=<)/)).reverse();
      const target = /<([^>]+)>/.exec(accepted.headers.get('contact')![0]!)![1]!;
      return [
        `${method} ${target} SIP/2.0`,
        `Via: SIP/2.0/WSS ${this.#host};branch=z9hG4bK${rand()}`,
        'Max-Forwards: 70',
        ...routes.map((r) => `Route: ${r}`),
        `To: ${accepted.headers.get('to')![0]}`,
        `From: ${accepted.headers.get('from')![0]}`,
        `Call-ID: ${callId}`,
        `CSeq: ${cseq} ${method}`,
        'Content-Length: 0',
        '',
        '',
      ].join('\r\n');
    };
    const inviteCseq = Number(answer.headers.get('cseq')![0]!.split(' ')[0]);
    if (answer.status === 200) this.send(inDialog('ACK', inviteCseq));
    return {
      answer,
      hangUp: async () => {
        const cseq = ++this.#cseq;
        this.send(inDialog('BYE', cseq));
        return this.final(cseq);
      },
    };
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
  reply(request: SipMessage, status: number, reason: string): void {
    const copy = (n: string) => (request.headers.get(n) ?? []).map((v) => `${n}: ${v}`);
    const to = request.headers.get('to')![0]!;
    const dialog = status < 300 && request.method === 'INVITE';
    this.send(
      [
        `SIP/2.0 ${status} ${reason}`,
        ...copy('via'),
        ...(dialog ? copy('record-route') : []),
        `To: ${/;tag=/.test(to) ? to : `${to};tag=${this.#tag}`}`,
        ...copy('from'),
        ...copy('call-id'),
        ...copy('cseq'),
        ...(dialog ? [`Contact: <sip:${this.user}@${this.#host};transport=ws>`] : []),
        'Content-Length: 0',
        '',
        '',
      ].join('\r\n'),
    );
  }

  close(): void {
    this.ws.close();
  }
}
