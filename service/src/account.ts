import type { FastifyInstance } from 'fastify';
import { HttpError, type Context } from './context.ts';
import { serverTimestamp } from './db.ts';
import { tenantSipDomain } from './sip-accounts.ts';

/** Line states the service stores and sends in presence events. */
export const PRESENCE_VALUES = ['free', 'busy', 'away', 'offline', 'in_call', 'ringing', 'dormant', 'wrap'] as const;

interface MeRow {
  id: number;
  email: string;
  name: string;
  role: string;
  ext: string | null;
  display_extension: string | null;
  presence: string;
  tenant_id: number;
  tenant_name: string;
  tenant_slug: string;
  sip_username: string | null;
  sip_password: string | null;
}

export function accountRoutes(app: FastifyInstance, ctx: Context): void {
  const { db } = ctx;

  app.get('/api/me', async (request) => {
    const { userId, tenantId } = request.auth!;
    const row = db
      .prepare(
        `SELECT u.id, u.email, u.name, u.role, u.ext, u.display_extension, u.presence, u.tenant_id,
                t.name AS tenant_name, t.slug AS tenant_slug, s.username AS sip_username, s.password AS sip_password
         FROM users u JOIN tenants t ON t.id = u.tenant_id
         LEFT JOIN sip_accounts s ON s.user_id = u.id AND s.tenant_id = u.tenant_id
         WHERE u.id = ? AND u.tenant_id = ?`,
      )
      .get(userId, tenantId) as MeRow | undefined;
    if (!row) throw new HttpError(401, 'Nicht angemeldet.');
    const displayExt = row.display_extension ?? row.ext ?? '';
    const sipDomain = tenantSipDomain(row.tenant_slug, ctx.sip.baseDomain);
    return {
      user: {
        id: row.id,
        email: row.email,
        name: row.name,
        role: row.role,
        ext: row.ext,
        display_extension: displayExt,
        tenant_id: row.tenant_id,
      },
      display_extension: displayExt,
      tenant: { id: row.tenant_id, name: row.tenant_name, slug: row.tenant_slug },
      presence: row.presence,
      sip: row.sip_username
        ? {
            username: row.sip_username,
            password: row.sip_password,
            domain: sipDomain,
            wss_url: ctx.sip.wssUrl,
            display_extension: displayExt,
          }
        : null,
      native_sip: row.sip_username
        ? { user: row.sip_username, pass: row.sip_password, domain: sipDomain, port: ctx.sip.udpPort }
        : null,
    };
  });

  app.get('/api/modules', async (request) => {
    const rows = db
      .prepare('SELECT module FROM tenant_modules WHERE tenant_id = ? ORDER BY module')
      .all(request.auth!.tenantId) as { module: string }[];
    return { modules: rows.map((r) => r.module) };
  });

  app.get('/api/colleagues', async (request) => {
    return db
      .prepare(
        `SELECT id, ext, COALESCE(display_extension, ext) AS display_extension, name, NULL AS photo
         FROM users WHERE tenant_id = ? ORDER BY name`,
      )
      .all(request.auth!.tenantId);
  });

  app.post<{ Body: { state: (typeof PRESENCE_VALUES)[number] } }>(
    '/api/me/presence',
    {
      schema: {
        body: { type: 'object', required: ['state'], properties: { state: { type: 'string', enum: [...PRESENCE_VALUES] } } },
      },
    },
    async (request) => {
      const { userId, tenantId } = request.auth!;
      const { state } = request.body;
      const row = db.prepare('SELECT ext, presence FROM users WHERE id = ? AND tenant_id = ?').get(userId, tenantId) as
        | { ext: string | null; presence: string }
        | undefined;
      if (!row) throw new HttpError(401, 'Nicht angemeldet.');
      if (row.presence !== state) {
        // A user in a call stays shown in the call: the delta goes out only
        // when what colleagues see changes.
        ctx.presence.update(tenantId, () => {
          db.prepare('UPDATE users SET presence = ? WHERE id = ? AND tenant_id = ?').run(state, userId, tenantId);
          return row.ext ? [row.ext] : [];
        });
      }
      return { ok: true, state };
    },
  );

  const short = (max: number) => ({ type: 'string', maxLength: max }) as const;
  app.post<{
    Body: {
      platform: string;
      device_id: string;
      app?: string;
      app_version?: string;
      push_token?: string;
      voip_token?: string;
    };
  }>(
    '/api/devices',
    {
      schema: {
        body: {
          type: 'object',
          required: ['platform', 'device_id'],
          properties: {
            platform: { type: 'string', minLength: 1, maxLength: 32 },
            device_id: { type: 'string', minLength: 1, maxLength: 200 },
            app: short(64),
            app_version: short(32),
            push_token: short(4096),
            voip_token: short(4096),
          },
        },
      },
    },
    async (request) => {
      const { userId, tenantId } = request.auth!;
      const b = request.body;
      db.prepare(
        `INSERT INTO devices (tenant_id, user_id, device_id, platform, app, app_version, push_token, voip_token, updated_at)
         VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)
         ON CONFLICT (user_id, device_id) DO UPDATE SET
           platform = excluded.platform, app = excluded.app, app_version = excluded.app_version,
           push_token = COALESCE(excluded.push_token, devices.push_token),
           voip_token = COALESCE(excluded.voip_token, devices.voip_token),
           updated_at = excluded.updated_at`,
      ).run(
        tenantId,
        userId,
        b.device_id,
        b.platform,
        b.app ?? null,
        b.app_version ?? null,
        b.push_token ?? null,
        b.voip_token ?? null,
        serverTimestamp(ctx.now()),
      );
      return { ok: true };
    },
  );

  // Browsers send cookies with WebSocket handshakes, from any page: the gate
  // refuses handshakes from foreign origins like state-changing requests.
  app.get('/ws', { websocket: true }, (socket, request) => {
    const { tenantId, userId, sessionHash } = request.auth!;
    ctx.live.add(tenantId, userId, sessionHash, socket);
    socket.send(JSON.stringify({ type: 'presence.snapshot', entries: ctx.presence.snapshot(tenantId) }));
    socket.send(JSON.stringify({ type: 'callboard.snapshot', entries: ctx.presence.callboard(tenantId) }));
    // Client messages need no answer yet; a broken one must not end the channel.
    socket.on('message', () => {});
  });
}
