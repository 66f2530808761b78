import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import type { Writable } from 'node:stream';
import fastifyCookie from '@fastify/cookie';
import fastifyMultipart from '@fastify/multipart';
import fastifyWebsocket from '@fastify/websocket';
import Fastify, { LogController, type FastifyError, type FastifyInstance } from 'fastify';
import { accountRoutes } from './account.ts';
import { authRoutes } from './auth.ts';
import { blocklistRoutes } from './blocklist.ts';
import { calendarWidgetRoutes } from './calendar-widget.ts';
import { calendarAndTaskRoutes } from './calendar.ts';
import type { CalDavServer } from './caldav.ts';
import { CallNotices } from './call-notices.ts';
import { cameraRoutes } from './cameras.ts';
import { chatRoutes } from './chat.ts';
import { contactRoutes } from './contacts.ts';
import { HttpError, type Context } from './context.ts';
import { openDatabase, type Db } from './db.ts';
import { dictationRoutes } from './dictation.ts';
import { installGate, type RouteEntry } from './gate.ts';
import { feedbackRoutes } from './feedback.ts';
import { DEMO_CAMERA_PICTURE, intercomRoutes } from './intercoms.ts';
import { InteractionStore, interactionRoutes } from './interactions.ts';
import { LiveHub } from './live.ts';
import { LogMailer, type SignInMailer } from './mailer.ts';
import { meetingRoutes } from './meetings.ts';
import { noteRoutes, type NoteEngine } from './notes.ts';
import { notificationRoutes } from './notifications.ts';
import { photoRoutes } from './photos.ts';
import { Presence } from './presence.ts';
import { recordingRoutes } from './recordings.ts';
import { lineRoutes, syncLines } from './lines.ts';
import { routingRoutes } from './routing.ts';
import { RoutingTable } from './routing-table.ts';
import { seedIfEmpty } from './seed.ts';
import { smartHomeRoutes } from './smart-home.ts';
import { Sessions } from './sessions.ts';
import { SipFeed } from './sip-feed.ts';
import { isSipBaseDomain, SubscriberTable } from './sip-accounts.ts';
import { staticRoutes } from './static-files.ts';
import { voicemailRoutes } from './voicemail.ts';

export interface ServiceOptions {
  /** SQLite file of the service, or ":memory:". */
  db: string;
  /**
   * Folder of the files the service keeps besides its database (contact
   * photos). Default: "<db>.files" next to the database file; a temporary
   * folder, removed at close, for ":memory:".
   */
  dataDir?: string | null;
  demoPassword: string;
  /** Kamailio's subscriber database; without it no SIP account reaches the registrar. */
  sipDb?: string | null;
  /** Parent of the companies' SIP domains ("<slug>.<sipDomain>"). */
  sipDomain: string;
  sipWsPort: number;
  /** Overrides the WebSocket address derived from the SIP port. */
  sipWsUrl?: string | null;
  sipUdpPort: number;
  /**
   * Kamailio's telephony feed (loopback port and the secret both were given):
   * colleagues' line states then follow real calls and registrations.
   */
  sipFeed?: { port: number; secret: string; syncEveryMs?: number } | null;
  clientDir?: string | null;
  dlDir?: string | null;
  /** Base of sign-in links; never taken from the request's Host header. */
  publicUrl: string;
  /** Page origins besides the service's own that may use the API and open the live channel. */
  allowedOrigins?: string[];
  trustProxy?: boolean;
  now?: () => number;
  /** Receives the log as JSON lines (pino). */
  logStream?: Writable;
  logLevel?: string;
  mailer?: SignInMailer;
  /** How often expired sessions and sign-in secrets are removed (besides at start). */
  purgeEveryMs?: number;
  /** How often call recordings past their 24 hours are deleted. */
  recordingSweepEveryMs?: number;
  /** Speech and summary back-end of call notes; default: the stand-in, which says it is one. */
  noteEngine?: NoteEngine;
  /** The demo job system calls are handed to; without it the hand-over answers `available: false`. */
  brennaUrl?: string | null;
  /** Radicale, where calendars and tasks live; default from TAVRIN_CALDAV_URL and TAVRIN_CALDAV_DIR. */
  caldav?: CalDavServer | null;
}

export interface Service {
  app: FastifyInstance;
  ctx: Context;
  db: Db;
  seeded: boolean;
  serving: { client: boolean; dl: boolean };
  /** Every route, with whether it answers without a session. */
  routes: () => RouteEntry[];
}

export async function buildService(options: ServiceOptions): Promise<Service> {
  const now = options.now ?? Date.now;
  const app = Fastify({
    logger: { level: options.logLevel ?? 'info', ...(options.logStream ? { stream: options.logStream } : {}) },
    // One line per request is written by the gate (gate.ts).
    logController: new LogController({ disableRequestLogging: true }),
    trustProxy: options.trustProxy ?? false,
    bodyLimit: 1024 * 1024,
  });

  const sipBaseDomain = options.sipDomain.toLowerCase();
  if (!isSipBaseDomain(sipBaseDomain)) throw new Error(`SIP domain "${options.sipDomain}" is not a host name`);
  const db = openDatabase(options.db);
  const subscribers = options.sipDb ? new SubscriberTable(options.sipDb) : null;
  const live = new LiveHub();
  const ctx: Context = {
    db,
    now,
    sessions: new Sessions(db, now),
    live,
    presence: new Presence(db, live),
    mailer: options.mailer ?? new LogMailer(app.log),
    subscribers,
    sip: {
      baseDomain: sipBaseDomain,
      wssUrl: options.sipWsUrl ?? `ws://127.0.0.1:${options.sipWsPort}/ws`,
      udpPort: options.sipUdpPort,
    },
    publicUrl: options.publicUrl.replace(/\/+$/, ''),
  };

  const temporaryDir = !options.dataDir && options.db === ':memory:';
  const dataDir =
    options.dataDir ?? (temporaryDir ? fs.mkdtempSync(path.join(os.tmpdir(), 'tavrin-service-')) : `${options.db}.files`);

  const seeded = await seedIfEmpty(db, subscribers, sipBaseDomain, options.demoPassword, now());
  // Nobody is connected yet: states left from the last run ("in_call",
  // "ringing" …) would show colleagues as busy who are long gone. With the
  // telephony feed, a registered phone makes its user reachable even before
  // a client says so, and an unregistered one shows offline anyway.
  const startState = options.sipFeed ? 'free' : 'offline';
  db.prepare('UPDATE users SET presence = ? WHERE presence <> ?').run(startState, startState);
  if (subscribers) {
    const n = subscribers.syncFrom(db, sipBaseDomain);
    app.log.info(`SIP: ${n} Konten in ${options.sipDb} (Domains <Firma>.${sipBaseDomain})`);
  }

  await app.register(fastifyCookie);
  await app.register(fastifyMultipart, { limits: { fileSize: 50 * 1024 * 1024, files: 4 } });
  await app.register(fastifyWebsocket, { options: { maxPayload: 1024 * 1024 } });

  const routes = installGate(app, ctx, options.allowedOrigins ?? []);

  app.setErrorHandler((err: FastifyError | HttpError, request, reply) => {
    const status = err.statusCode ?? 500;
    if (status >= 500) request.log.error({ err }, 'Fehler bei der Bearbeitung');
    const body: { error: string; code?: string } = { error: status >= 500 ? 'Interner Fehler.' : err.message };
    if (err instanceof HttpError && err.code) body.code = err.code;
    return reply.code(status).send(body);
  });

  const signIn = authRoutes(app, ctx);
  accountRoutes(app, ctx);
  // Door calls from the demo station keep its camera's picture; other
  // stations' cameras are not fetched by the service.
  const interactions = new InteractionStore(db, now, (tenantId, number) =>
    db.prepare('SELECT 1 FROM door_stations WHERE tenant_id = ? AND number = ? AND snapshot_token IS NOT NULL').get(tenantId, number)
      ? fs.readFileSync(DEMO_CAMERA_PICTURE)
      : null,
  );
  const contacts = contactRoutes(app, ctx, interactions.hooks());
  interactionRoutes(app, ctx, interactions);
  const recordingsDir = path.join(dataDir, 'recordings');
  recordingRoutes(app, ctx, interactions, recordingsDir, { sweepEveryMs: options.recordingSweepEveryMs });
  noteRoutes(app, ctx, interactions, recordingsDir, { engine: options.noteEngine, brennaUrl: options.brennaUrl ?? null });
  photoRoutes(app, contacts, path.join(dataDir, 'contact-photos'));
  blocklistRoutes(app, ctx);
  intercomRoutes(app, ctx);
  cameraRoutes(app, ctx);
  const routingTable = options.sipDb ? new RoutingTable(options.sipDb) : null;
  routingTable?.syncFrom(db, sipBaseDomain);
  routingRoutes(app, ctx, routingTable);
  if (options.sipDb) syncLines(options.sipDb, db, sipBaseDomain);
  lineRoutes(app, ctx);
  voicemailRoutes(app, ctx);
  chatRoutes(app, ctx, contacts);
  notificationRoutes(app, ctx);
  feedbackRoutes(app, ctx);
  calendarWidgetRoutes(app);
  calendarAndTaskRoutes(app, ctx, options.caldav, seeded);
  smartHomeRoutes(app, ctx);
  meetingRoutes(app, ctx, path.join(dataDir, 'meetings'), { engine: options.noteEngine, caldav: options.caldav });
  dictationRoutes(app);
  const serving = await staticRoutes(app, options.clientDir ?? null, options.dlDir ?? null);

  const feed = options.sipFeed
    ? new SipFeed(db, ctx.presence, {
        ...options.sipFeed,
        baseDomain: sipBaseDomain,
        log: app.log,
        notices: new CallNotices(db, live, contacts),
        history: interactions,
      })
    : null;
  feed?.start();

  signIn.purge();
  const purgeTimer = setInterval(() => signIn.purge(), options.purgeEveryMs ?? 10 * 60_000);
  purgeTimer.unref();

  app.addHook('onClose', async () => {
    clearInterval(purgeTimer);
    feed?.stop();
    ctx.live.closeAll();
    subscribers?.close();
    routingTable?.close();
    db.close();
    if (temporaryDir) fs.rmSync(dataDir, { recursive: true, force: true });
  });
  return { app, ctx, db, seeded, serving, routes };
}
