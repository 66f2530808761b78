import type { FastifyInstance, FastifyRequest, RouteOptions } from 'fastify';
import type { Context } from './context.ts';
import { SESSION_COOKIE } from './sessions.ts';

declare module 'fastify' {
  interface FastifyContextConfig {
    /** Answers without a session. Every other route refuses requests that have none. */
    public?: boolean;
    /** A file of the web client: served to anyone, and not written to the request log. */
    clientFile?: boolean;
  }
}

export interface RouteEntry {
  method: string;
  url: string;
  public: boolean;
  websocket: boolean;
}

/** Methods that change state: a browser sends them cross-site only in a form post or a fetch we must refuse. */
const STATE_CHANGING = new Set(['POST', 'PUT', 'PATCH', 'DELETE']);

export const NOT_SIGNED_IN = 'Nicht angemeldet oder Sitzung abgelaufen.';
export const FOREIGN_ORIGIN = 'Herkunft nicht erlaubt.';

// A Host header is a name or an address with an optional port, nothing that
// could turn the URL built from it into another one.
const HOST = /^(?:[A-Za-z0-9.-]+|\[[0-9A-Fa-f:.]+\])(?::\d{1,5})?$/;

/**
 * The origin the browser addressed: the scheme of the connection (or of the
 * proxy in front, with trustProxy) and the Host header. A page's own
 * requests carry this origin in `Origin`; a foreign page's cannot, because
 * the browser sets both headers itself and the foreign page cannot choose the
 * Host its victim's browser sends. Only the sender's own browser or a
 * non-browser client can put any Host it likes, and those have no victim's
 * cookie to ride on.
 */
export function ownOrigin(request: FastifyRequest): string | null {
  const host = request.host;
  if (!HOST.test(host)) return null;
  try {
    return new URL(`${request.protocol}://${host}`).origin;
  } catch {
    return null;
  }
}

/** The origin of the page a browser request came from: `Origin`, else the one of `Referer`; undefined for neither. */
function pageOrigin(request: FastifyRequest): string | undefined {
  const { origin, referer } = request.headers;
  const text = origin ?? referer;
  if (text === undefined) return undefined;
  try {
    // "null" (sandboxed frames, some redirects) parses to the opaque origin "null".
    return new URL(text).origin;
  } catch {
    return 'null';
  }
}

/**
 * Whether a request may act with the user's cookie: no page origin at all
 * (not a browser: tools, the companion app's native code), the service's own,
 * or one configured as trusted.
 */
export function fromOwnPage(request: FastifyRequest, allowedOrigins: readonly string[]): boolean {
  const page = pageOrigin(request);
  if (page === undefined) return true;
  if (allowedOrigins.includes(page)) return true;
  return page !== 'null' && page === ownOrigin(request);
}

/**
 * The path the router matches a request line against: without scheme and
 * host (absolute form) and query, percent-decoded. Decisions about a request
 * are taken on this, never on the raw URL, whose spelling a client chooses.
 */
export function routerPath(url: string): string {
  let p = url.split('?', 1)[0] ?? '';
  if (!p.startsWith('/')) p = p.replace(/^[a-z][a-z0-9+.-]*:\/\/[^/]*/i, '') || '/';
  try {
    return decodeURIComponent(p);
  } catch {
    return p;
  }
}

// Tokens in sign-in links and the secrets in camera picture addresses (which
// answer to anyone who has them) must not end up in the request log.
export function loggableUrl(url: string): string {
  return url.replace(/([?&]token=)[^&]*/gi, '$1…').replace(/(\/(?:api\/cameras|door-camera)\/)[^/?#]+/g, '$1…');
}

/**
 * The gate in front of every route, installed before any route is added:
 * cross-site refusal, sign-in, the headers every answer carries, the request
 * log. Returns what lists the routes added.
 */
export function installGate(app: FastifyInstance, ctx: Context, allowedOrigins: readonly string[]): () => RouteEntry[] {
  // Read when asked: hooks of a route's own plugin (static-files.ts) may
  // declare it public after this one has seen it.
  const added: RouteOptions[] = [];
  app.addHook('onRoute', (route) => {
    added.push(route);
  });
  const routes = () =>
    added.flatMap((route) =>
      [route.method].flat().map((method) => ({
        method,
        url: route.url,
        public: route.config?.public === true,
        websocket: (route as { websocket?: boolean }).websocket === true,
      })),
    );

  app.decorateRequest('auth', null);
  app.addHook('onRequest', async (request, reply) => {
    // Before the session: a foreign page must not even sign in (to an account
    // of its choosing) through the user's browser.
    const upgrade = request.headers.upgrade !== undefined;
    if ((STATE_CHANGING.has(request.method) || upgrade) && !fromOwnPage(request, allowedOrigins)) {
      return reply.code(403).send({ error: FOREIGN_ORIGIN });
    }
    request.auth = ctx.sessions.lookup(request.cookies[SESSION_COOKIE]);
    // Unmatched requests go on to the not-found handler, which runs nothing.
    if (!request.auth && !request.routeOptions.config.public && !request.is404) {
      return reply.code(401).send({ error: NOT_SIGNED_IN });
    }
  });

  app.addHook('onSend', async (request, reply) => {
    reply.header('X-Content-Type-Options', 'nosniff');
    // The page may sit in a frame of its own origin only (the desktop host
    // shows it as the top-level page).
    reply.header('Content-Security-Policy', "frame-ancestors 'self'");
    if (!request.routeOptions.config.clientFile && !reply.hasHeader('cache-control')) reply.header('Cache-Control', 'no-store');
  });

  app.addHook('onResponse', async (request, reply) => {
    // Files of the web client are logged only when they fail.
    if (request.routeOptions.config.clientFile && reply.statusCode < 400) return;
    request.log.info(`${request.method} ${loggableUrl(request.url)} ${reply.statusCode} ${reply.elapsedTime.toFixed(1)} ms`);
  });
  return routes;
}
