import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import type { FastifyInstance } from 'fastify';
import { HttpError, type Context } from './context.ts';
import { serverTimestamp, type Db } from './db.ts';
import { randomToken } from './secrets.ts';
import { tenantSipDomain } from './sip-accounts.ts';

/** The picture the demo door station's camera shows. */
export const DEMO_CAMERA_PICTURE = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', 'assets', 'door-camera.jpg');

export interface DoorStationSeed {
  number: string;
  display_name: string;
  intercom_open_code?: string;
  /** The relay output the service switches to open the door. */
  door_opener?: string;
}

/** How often the demo door camera's stream sends a picture. */
const DOOR_CAMERA_FPS = 5;

/**
 * A door station whose camera the service itself plays: the address of its
 * picture is a path of the service with a secret of its own. When one of the
 * company's cameras is linked to the station's number, the station shows
 * that camera's live stream. It gets a SIP account under its number, which
 * the subscriber table takes over with the users' accounts (sip-accounts.ts),
 * so that something playing the station can ring a user.
 */
export function insertDemoDoorStation(db: Db, tenantId: number, s: DoorStationSeed): void {
  const token = randomToken(24);
  const camera = db
    .prepare('SELECT access_token, has_stream FROM cameras WHERE tenant_id = ? AND linked_intercom_number = ? ORDER BY id')
    .get(tenantId, s.number) as { access_token: string; has_stream: number } | undefined;
  const [url, type] = !camera
    ? [`/door-camera/${token}/snapshot.jpg`, 'snapshot']
    : camera.has_stream
      ? [`/api/cameras/${camera.access_token}/stream?fps=${DOOR_CAMERA_FPS}`, 'mjpeg']
      : [`/api/cameras/${camera.access_token}/snapshot`, 'snapshot'];
  db.prepare(
    `INSERT INTO door_stations (tenant_id, number, display_name, intercom_video_url, intercom_stream_type, intercom_open_code, snapshot_token, door_opener, sip_password)
     VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)`,
  ).run(tenantId, s.number, s.display_name, url, type, s.intercom_open_code ?? null, token, s.door_opener ?? null, randomToken(15));
}

export function intercomRoutes(app: FastifyInstance, ctx: Context): void {
  const { db } = ctx;

  app.get('/api/calls/intercoms', async (request) => {
    const rows = db
      .prepare(
        `SELECT id, number, display_name, intercom_video_url, intercom_stream_type, intercom_open_code
         FROM door_stations WHERE tenant_id = ? ORDER BY number`,
      )
      .all(request.auth!.tenantId) as { intercom_video_url: string | null }[];
    // The host fetches camera pictures itself: it needs the whole address.
    const items = rows.map((r) => ({
      ...r,
      intercom_video_url: r.intercom_video_url?.startsWith('/') ? ctx.publicUrl + r.intercom_video_url : r.intercom_video_url,
    }));
    return { items };
  });

  // What a door station needs to register, as an installer reads it off the
  // telephone system: for the company's administrators only. Users of the
  // company see the directory above, never the station's secret.
  app.get<{ Params: { number: string } }>(
    '/api/calls/intercoms/:number/sip-account',
    {
      schema: { params: { type: 'object', required: ['number'], properties: { number: { type: 'string', maxLength: 64 } } } },
    },
    async (request) => {
      const { tenantId, role } = request.auth!;
      if (role !== 'tenant_admin') throw new HttpError(403, 'Nur Administratoren der Firma sehen die Zugangsdaten einer Sprechstelle.');
      const row = db
        .prepare(
          `SELECT d.number, d.display_name, d.sip_password, t.slug FROM door_stations d JOIN tenants t ON t.id = d.tenant_id
           WHERE d.tenant_id = ? AND d.number = ? AND d.sip_password IS NOT NULL`,
        )
        .get(tenantId, request.params.number) as { number: string; display_name: string; sip_password: string; slug: string } | undefined;
      if (!row) throw new HttpError(404, 'Keine Sprechstelle mit eigenem SIP-Konto unter dieser Nummer.');
      return {
        username: row.number,
        password: row.sip_password,
        domain: tenantSipDomain(row.slug, ctx.sip.baseDomain),
        wss_url: ctx.sip.wssUrl,
        display_name: row.display_name,
      };
    },
  );

  // The stand-in has no relay to switch: it keeps the opening on record.
  app.post<{ Body: { number: string } }>(
    '/api/calls/intercom-open',
    {
      schema: {
        body: { type: 'object', required: ['number'], properties: { number: { type: 'string', minLength: 1, maxLength: 64 } } },
      },
    },
    async (request, reply) => {
      const { tenantId, userId } = request.auth!;
      // As the client's directory reads a caller's number.
      const number = request.body.number.replace(/[^0-9+*#]/g, '');
      if (!number) throw new HttpError(400, 'Keine Rufnummer angegeben.');
      const station = db
        .prepare('SELECT id, display_name, door_opener FROM door_stations WHERE tenant_id = ? AND number = ?')
        .get(tenantId, number) as { id: number; display_name: string; door_opener: string | null } | undefined;
      if (!station?.door_opener) throw new HttpError(404, 'Keine Sprechstelle mit Türöffner unter dieser Nummer.');
      db.prepare('INSERT INTO door_openings (tenant_id, station_id, user_id, opened_at) VALUES (?, ?, ?, ?)').run(
        tenantId,
        station.id,
        userId,
        serverTimestamp(ctx.now()),
      );
      request.log.info(`Tür geöffnet: ${station.display_name} (${number}), ${station.door_opener}, Benutzer ${userId}`);
      return reply.code(204).send();
    },
  );

  // The desktop host's camera relay fetches pictures without the page's
  // cookie, as it does from a real door camera: the address itself is the
  // key. It is handed out only to signed-in users of the station's company
  // (above), and the picture is a fixed demo image with nothing from the
  // database in it.
  app.get<{ Params: { token: string } }>(
    '/door-camera/:token/snapshot.jpg',
    {
      config: { public: true },
      schema: { params: { type: 'object', required: ['token'], properties: { token: { type: 'string', maxLength: 100 } } } },
    },
    async (request, reply) => {
      const row = db.prepare('SELECT 1 FROM door_stations WHERE snapshot_token = ?').get(request.params.token);
      if (!row) throw new HttpError(404, 'Nicht gefunden.');
      return reply.type('image/jpeg').send(fs.readFileSync(DEMO_CAMERA_PICTURE));
    },
  );
}
