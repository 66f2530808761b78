import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import type { FastifyInstance } from 'fastify';
import { HttpError, type Context } from './context.ts';
import { serverTimestamp, type Db } from './db.ts';
import { randomToken } from './secrets.ts';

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
 * that camera's live stream.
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
    `INSERT INTO door_stations (tenant_id, number, display_name, intercom_video_url, intercom_stream_type, intercom_open_code, snapshot_token, door_opener)
     VALUES (?, ?, ?, ?, ?, ?, ?, ?)`,
  ).run(tenantId, s.number, s.display_name, url, type, s.intercom_open_code ?? null, token, s.door_opener ?? null);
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
