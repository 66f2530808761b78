import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import type { FastifyInstance } from 'fastify';
import { HttpError, type Context } from './context.ts';
import type { Db } from './db.ts';
import { randomToken } from './secrets.ts';

/** The picture the demo door station's camera shows. */
export const DEMO_CAMERA_PICTURE = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', 'assets', 'door-camera.jpg');

export interface DoorStationSeed {
  number: string;
  display_name: string;
  intercom_open_code?: string;
}

/**
 * A door station whose camera the service itself plays: the address of its
 * picture is a path of the service with a secret of its own.
 */
export function insertDemoDoorStation(db: Db, tenantId: number, s: DoorStationSeed): void {
  const token = randomToken(24);
  db.prepare(
    `INSERT INTO door_stations (tenant_id, number, display_name, intercom_video_url, intercom_stream_type, intercom_open_code, snapshot_token)
     VALUES (?, ?, ?, ?, 'snapshot', ?, ?)`,
  ).run(tenantId, s.number, s.display_name, `/door-camera/${token}/snapshot.jpg`, s.intercom_open_code ?? null, token);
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
