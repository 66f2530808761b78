import type { Writable } from 'node:stream';
import fastifyCookie from '@fastify/cookie';
import fastifyMultipart from '@fastify/multipart';
import fastifyWebsocket from '@fastify/websocket';
import Fastify, { LogController, type FastifyError, type FastifyInstance } from 'fastify';
import { accountRoutes } from './account.ts';
import { authRoutes, PUBLIC_PATHS } from './auth.ts';
import { contactRoutes } from './contacts.ts';
import { HttpError, type Context } from './context.ts';
import { openDatabase, type Db } from './db.ts';
import { LiveHub } from './live.ts';
import { LogMailer, type SignInMailer } from './mailer.ts';
import { seedIfEmpty } from './seed.ts';
import { SESSION_COOKIE, Sessions } from './sessions.ts';
import { isSipBaseDomain, SubscriberTable } from './sip-accounts.ts';
import { staticRoutes } from './static-files.ts';

export interface ServiceOptions {
  /** SQLite file of the service, or ":memory:". */
  db: string;
  demoPassword: string;
  /** Kamailio's subscriber database; without it no SIP account reaches the registrar. */
  sipDb?: string | null;
  /** Parent of the companies' SIP domains ("<slug>.<sipDomain>"). */
  sipDomain: string;
  sipWsPort: number;
  /** Overrides the WebSocket address derived from the SIP port. */
  sipWsUrl?: string | null;
  sipUdpPort: number;
  clientDir?: string | null;
  dlDir?: string | null;
  /** Base of sign-in links; never taken from the request's Host header. */
  publicUrl: string;
  /** Page origins besides the service's own that may open the live channel. */
  allowedOrigins?: string[];
  trustProxy?: boolean;
  now?: () => number;
  /** Receives the log as JSON lines (pino). */
  logStream?: Writable;
  logLevel?: string;
  mailer?: SignInMailer;
}

export interface Service {
  app: FastifyInstance;
  ctx: Context;
  db: Db;
  seeded: boolean;
  serving: { client: boolean; dl: boolean };
}

// Tokens in sign-in links must not end up in the request log.
function loggableUrl(url: string): string {
  return url.replace(/([?&]token=)[^&]*/g, '$1…');
}

export async function buildService(options: ServiceOptions): Promise<Service> {
  const now = options.now ?? Date.now;
  const app = Fastify({
    logger: { level: options.logLevel ?? 'info', ...(options.logStream ? { stream: options.logStream } : {}) },
    // One line per request is written by the onResponse hook below.
    logController: new LogController({ disableRequestLogging: true }),
    trustProxy: options.trustProxy ?? false,
    bodyLimit: 1024 * 1024,
  });

  const sipBaseDomain = options.sipDomain.toLowerCase();
  if (!isSipBaseDomain(sipBaseDomain)) throw new Error(`SIP domain "${options.sipDomain}" is not a host name`);
  const db = openDatabase(options.db);
  const subscribers = options.sipDb ? new SubscriberTable(options.sipDb) : null;
  const ctx: Context = {
    db,
    now,
    sessions: new Sessions(db, now),
    live: new LiveHub(),
    mailer: options.mailer ?? new LogMailer(app.log),
    subscribers,
    sip: {
      baseDomain: sipBaseDomain,
      wssUrl: options.sipWsUrl ?? `ws://127.0.0.1:${options.sipWsPort}/ws`,
      udpPort: options.sipUdpPort,
    },
    publicUrl: options.publicUrl.replace(/\/+$/, ''),
  };

  const seeded = await seedIfEmpty(db, subscribers, sipBaseDomain, options.demoPassword, now());
  if (subscribers) {
    const n = subscribers.syncFrom(db, sipBaseDomain);
    app.log.info(`SIP: ${n} Konten in ${options.sipDb} (Domains <Firma>.${sipBaseDomain})`);
  }

  await app.register(fastifyCookie);
  await app.register(fastifyMultipart, { limits: { fileSize: 50 * 1024 * 1024, files: 4 } });
  await app.register(fastifyWebsocket, { options: { maxPayload: 1024 * 1024 } });

  app.decorateRequest('auth', null);
  // Every API route and the live channel need a session, except sign-in.
  app.addHook('onRequest', async (request, reply) => {
    const urlPath = (request.url.split('?')[0] ?? '').toLowerCase();
    if (!(urlPath === '/api' || urlPath.startsWith('/api/') || urlPath === '/ws')) return;
    request.auth = ctx.sessions.lookup(request.cookies[SESSION_COOKIE]);
    if (!request.auth && !PUBLIC_PATHS.has(urlPath)) {
      await reply.code(401).send({ error: 'Nicht angemeldet oder Sitzung abgelaufen.' });
    }
  });
  app.addHook('onSend', async (request, reply) => {
    if (request.url.startsWith('/api/') && !reply.hasHeader('cache-control')) reply.header('Cache-Control', 'no-store');
  });
  app.addHook('onResponse', async (request, reply) => {
    if (request.url.startsWith('/api/') || request.url.startsWith('/ws') || request.url.startsWith('/dl/')) {
      request.log.info(
        `${request.method} ${loggableUrl(request.url)} ${reply.statusCode} ${reply.elapsedTime.toFixed(1)} ms`,
      );
    }
  });

  app.setErrorHandler((err: FastifyError | HttpError, request, reply) => {
    const status = err.statusCode ?? 500;
    if (status >= 500) request.log.error({ err }, 'Fehler bei der Bearbeitung');
    const body: { error: string; code?: string } = { error: status >= 500 ? 'Interner Fehler.' : err.message };
    if (err instanceof HttpError && err.code) body.code = err.code;
    return reply.code(status).send(body);
  });

  authRoutes(app, ctx);
  accountRoutes(app, ctx, options.allowedOrigins ?? []);
  contactRoutes(app, ctx);
  const serving = await staticRoutes(app, options.clientDir ?? null, options.dlDir ?? null);

  app.addHook('onClose', async () => {
    ctx.live.closeAll();
    subscribers?.close();
    db.close();
  });
  return { app, ctx, db, seeded, serving };
}
