/**
 * Notices for one user (alarms and hints of the company's hub), with their
 * read marks, and the push devices' channel switches: each mobile device that
 * registered a push token can be told not to announce WhatsApp or chat
 * messages.
 *
 * The notice history belongs to the module "alerts": a company without it
 * gets 400 with `code: "module_not_enabled"`. The device switches do not: they
 * concern the messages of other modules.
 *
 * Notices reach a user through `postNotification`: the company's
 * administrators post them (POST /api/admin/notifications), as the hub would.
 * The owner's live channels hear "notification.new".
 */
import type { FastifyInstance, FastifyRequest } from 'fastify';
import { HttpError, type Context } from './context.ts';
import { serverTimestamp, type Db } from './db.ts';
import type { LiveHub } from './live.ts';

export const MODULE = 'alerts';
export const CHANNELS = ['whatsapp', 'chat'] as const;
export type Channel = (typeof CHANNELS)[number];
export const LIMIT_MAX = 200;
/** The most ids one read mark takes: more than any list the service hands out. */
export const READ_MAX_IDS = 500;

export const MODULE_OFF = 'Das Modul „Meldungen“ ist für diese Firma nicht freigeschaltet.';
export const BAD_LIMIT = `Ungültige Anzahl (limit: 1 bis ${LIMIT_MAX}).`;
export const BAD_IDS = `Ungültige Liste (ids: bis zu ${READ_MAX_IDS} Nummern als Text).`;
export const DEVICE_NOT_FOUND = 'Gerät nicht gefunden.';
export const BAD_CHANNELS = `Ungültige Kanäle (off: Liste aus ${CHANNELS.join(', ')}).`;
export const ADMINS_ONLY = 'Nur Administratoren der Firma können Meldungen verschicken.';
export const RECIPIENT_UNKNOWN = 'Diesen Empfänger gibt es in der Firma nicht.';
export const TITLE_MISSING = 'Meldung ohne Titel und Text.';

interface NotificationRow {
  id: number;
  title: string | null;
  body: string | null;
  level: string;
  url: string | null;
  created_at: string;
  read_at: string | null;
}

const COLUMNS = 'id, title, body, level, url, created_at, read_at';

export interface NewNotification {
  title?: string | null;
  body?: string | null;
  level?: string | null;
  url?: string | null;
  /** Unix milliseconds. */
  at: number;
}

/** Stores a notice for its owner and tells the owner's live channels. */
export function postNotification(db: Db, live: LiveHub | null, owner: { tenantId: number; userId: number }, n: NewNotification): NotificationRow {
  const row = db
    .prepare(
      `INSERT INTO notifications (tenant_id, user_id, title, body, level, url, created_at)
       VALUES (?, ?, ?, ?, ?, ?, ?) RETURNING ${COLUMNS}`,
    )
    .get(owner.tenantId, owner.userId, n.title ?? null, n.body ?? null, n.level || 'info', n.url ?? null, serverTimestamp(n.at)) as NotificationRow;
  live?.sendToUser(owner.tenantId, owner.userId, { type: 'notification.new', notification: row });
  return row;
}

function requireModule(db: Db, tenantId: number): void {
  const on = db.prepare('SELECT 1 FROM tenant_modules WHERE tenant_id = ? AND module = ?').get(tenantId, MODULE);
  if (!on) throw new HttpError(400, MODULE_OFF, 'module_not_enabled');
}

interface DeviceRow {
  id: number;
  platform: string;
  app: string | null;
}

/** How a device is named in the list: the app, and the platform it runs on. */
const deviceLabel = (d: DeviceRow) => (d.app ? `${d.app} (${d.platform})` : d.platform);

function deviceItem(db: Db, d: DeviceRow) {
  const off = new Set((db.prepare('SELECT channel FROM device_notify_off WHERE device_id = ?').all(d.id) as { channel: Channel }[]).map((r) => r.channel));
  return { id: d.id, label: deviceLabel(d), notify_off: CHANNELS.filter((c) => off.has(c)) };
}

const optionalText = (max: number) => ({ type: ['string', 'null'], maxLength: max }) as const;

export function notificationRoutes(app: FastifyInstance, ctx: Context): void {
  const { db } = ctx;

  const owner = (request: FastifyRequest) => {
    const { tenantId, userId } = request.auth!;
    requireModule(db, tenantId);
    return { tenantId, userId };
  };

  app.get('/api/my/notifications', async (request) => {
    const { tenantId, userId } = owner(request);
    const raw = (request.query as { limit?: string }).limit;
    const limit = raw === undefined || raw === '' ? 50 : /^\d{1,4}$/.test(raw) ? Number(raw) : NaN;
    if (!(limit >= 1 && limit <= LIMIT_MAX)) throw new HttpError(400, BAD_LIMIT);
    const rows = db
      .prepare(`SELECT ${COLUMNS} FROM notifications WHERE tenant_id = ? AND user_id = ? ORDER BY created_at DESC, id DESC LIMIT ?`)
      .all(tenantId, userId, limit) as NotificationRow[];
    return { notifications: rows };
  });

  app.post<{ Body: { ids?: unknown } }>('/api/my/notifications/read', { schema: { body: { type: 'object' } } }, async (request) => {
    const { tenantId, userId } = owner(request);
    const ids = request.body.ids;
    if (!Array.isArray(ids) || ids.length > READ_MAX_IDS || !ids.every((id) => typeof id === 'string' && /^\d{1,15}$/.test(id))) {
      throw new HttpError(400, BAD_IDS);
    }
    const stamp = serverTimestamp(ctx.now());
    const mark = db.prepare('UPDATE notifications SET read_at = ? WHERE id = ? AND tenant_id = ? AND user_id = ? AND read_at IS NULL');
    // Someone else's id, or one already read, is passed over: the first mark stays.
    const marked = db.transaction(() => ids.reduce((n: number, id: string) => n + mark.run(stamp, Number(id), tenantId, userId).changes, 0))();
    return { ok: true, marked };
  });

  app.get('/api/my/notify-devices', async (request) => {
    const { tenantId, userId } = request.auth!;
    const rows = db
      .prepare('SELECT id, platform, app FROM devices WHERE tenant_id = ? AND user_id = ? AND push_token IS NOT NULL ORDER BY updated_at DESC, id DESC')
      .all(tenantId, userId) as DeviceRow[];
    return { devices: rows.map((d) => deviceItem(db, d)) };
  });

  app.post<{ Body: { id?: unknown; off?: unknown } }>('/api/my/notify-devices', { schema: { body: { type: 'object' } } }, async (request) => {
    const { tenantId, userId } = request.auth!;
    const { id, off } = request.body;
    if (!Array.isArray(off) || !off.every((c) => (CHANNELS as readonly unknown[]).includes(c))) throw new HttpError(400, BAD_CHANNELS);
    const device =
      typeof id === 'string' && /^\d{1,15}$/.test(id)
        ? (db.prepare('SELECT id, platform, app FROM devices WHERE id = ? AND tenant_id = ? AND user_id = ? AND push_token IS NOT NULL').get(Number(id), tenantId, userId) as
            | DeviceRow
            | undefined)
        : undefined;
    if (!device) throw new HttpError(404, DEVICE_NOT_FOUND);
    // The list is the device's whole new state, not a change to it.
    db.transaction(() => {
      db.prepare('DELETE FROM device_notify_off WHERE device_id = ?').run(device.id);
      const add = db.prepare('INSERT OR IGNORE INTO device_notify_off (device_id, channel) VALUES (?, ?)');
      for (const c of off as Channel[]) add.run(device.id, c);
    })();
    return { ok: true, device: deviceItem(db, device) };
  });

  // How the hub hands a notice over: JSON { to (the owner's e-mail), title,
  // body, level, url }.
  app.post<{ Body: { to: string; title?: string | null; body?: string | null; level?: string | null; url?: string | null } }>(
    '/api/admin/notifications',
    {
      schema: {
        body: {
          type: 'object',
          required: ['to'],
          properties: {
            to: { type: 'string', maxLength: 320 },
            title: optionalText(200),
            body: optionalText(2000),
            level: optionalText(32),
            url: optionalText(2000),
          },
        },
      },
    },
    async (request) => {
      const { tenantId, role } = request.auth!;
      if (role !== 'tenant_admin') throw new HttpError(403, ADMINS_ONLY);
      requireModule(db, tenantId);
      const b = request.body;
      const to = b.to.trim().toLowerCase();
      const user = db.prepare('SELECT id FROM users WHERE tenant_id = ? AND lower(email) = ?').get(tenantId, to) as { id: number } | undefined;
      if (!user) throw new HttpError(404, RECIPIENT_UNKNOWN);
      const title = b.title?.trim() || null;
      const body = b.body?.trim() || null;
      if (!title && !body) throw new HttpError(400, TITLE_MISSING);
      const notification = postNotification(db, ctx.live, { tenantId, userId: user.id }, { title, body, level: b.level?.trim().toLowerCase() || 'info', url: b.url?.trim() || null, at: ctx.now() });
      request.log.info(`Meldung ${notification.id} (${notification.level}) für ${to}`);
      return { notification };
    },
  );
}

/** The demo's notices: every level the view colours, targets into several views, one foreign address. */
const DEMO_NOTIFICATIONS: { slug: string; email: string; title: string; body: string; level: string; url: string | null; agoMin: number; read?: boolean }[] = [
  { slug: 'demo', email: 'anna@demo.test', title: 'Bewegung an der Haustür', body: 'Die Kamera „Haustür“ hat eine Bewegung erkannt.', level: 'alarm', url: '/kameras', agoMin: 3 },
  { slug: 'demo', email: 'anna@demo.test', title: 'Termin in 15 Minuten', body: 'Teambesprechung im Raum Elbe.', level: 'info', url: '#/kalender', agoMin: 50 },
  { slug: 'demo', email: 'anna@demo.test', title: 'Aufgabe überfällig', body: 'Angebot Schneider Haustechnik nachfassen.', level: 'warning', url: '/tasks/17', agoMin: 5 * 60 },
  { slug: 'demo', email: 'anna@demo.test', title: 'Heizung Lager', body: 'Vorlauftemperatur unter 30 °C.', level: 'error', url: '/smarthome', agoMin: 26 * 60 },
  { slug: 'demo', email: 'anna@demo.test', title: 'Neue Sprachnachricht', body: 'Petra Schneider hat eine Nachricht hinterlassen.', level: 'info', url: '/mailbox', agoMin: 3 * 24 * 60, read: true },
  { slug: 'demo', email: 'anna@demo.test', title: 'Wartungshinweis', body: 'Der Hub startet heute Nacht um 2 Uhr neu.', level: 'warn', url: 'https://status.example.org/hub', agoMin: 4 * 24 * 60, read: true },
];

/** Demo push device of Anna's, so that the switches have something to switch. */
const DEMO_DEVICE = { email: 'anna@demo.test', device_id: 'demo-phone-anna', platform: 'android', app: 'OrvoRelay', push_token: 'demo-push-token', off: ['whatsapp'] as Channel[] };

/** Gives the demo users of company `slug` their notices and push device. */
export function seedNotifications(db: Db, tenantId: number, slug: string, now: number): void {
  const userOf = (email: string) => (db.prepare('SELECT id FROM users WHERE tenant_id = ? AND email = ?').get(tenantId, email) as { id: number } | undefined)?.id;
  for (const n of DEMO_NOTIFICATIONS) {
    const userId = n.slug === slug ? userOf(n.email) : undefined;
    if (userId === undefined) continue;
    const at = now - n.agoMin * 60_000;
    const row = postNotification(db, null, { tenantId, userId }, { ...n, at });
    if (n.read) db.prepare('UPDATE notifications SET read_at = ? WHERE id = ?').run(serverTimestamp(at + 60_000), row.id);
  }
  const userId = slug === 'demo' ? userOf(DEMO_DEVICE.email) : undefined;
  if (userId === undefined) return;
  const device = db
    .prepare(
      `INSERT INTO devices (tenant_id, user_id, device_id, platform, app, push_token, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?) RETURNING id`,
    )
    .get(tenantId, userId, DEMO_DEVICE.device_id, DEMO_DEVICE.platform, DEMO_DEVICE.app, DEMO_DEVICE.push_token, serverTimestamp(now)) as { id: number };
  for (const c of DEMO_DEVICE.off) db.prepare('INSERT INTO device_notify_off (device_id, channel) VALUES (?, ?)').run(device.id, c);
}
