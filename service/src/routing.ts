// The user's reachability as the telephone system keeps it: do-not-disturb,
// forwarding per condition, ring time, busy-on-busy, the presented number,
// ring-group log-ins and the rest of the switches the client shows. Stored
// per user and company; whatever changes how a call is routed is written on
// to Kamailio's tables at once (routing-table.ts).
import type { FastifyInstance } from 'fastify';
import { HttpError, type Context } from './context.ts';
import { DEFAULT_RING_SECONDS, routingRowOf, targetsOf, type RoutingTable } from './routing-table.ts';
import { tenantSipDomain } from './sip-accounts.ts';

export const FORWARD_TYPES = ['always', 'busy', 'noanswer'] as const;
type ForwardType = (typeof FORWARD_TYPES)[number];

export const RING_MIN = 5;
export const RING_MAX = 120;
export const PICKUP_CODE = '**';

// Display order of the forwarding targets by kind.
const KIND_ORDER = ['operator', 'extension', 'ring_group', 'queue', 'announcement', 'ai_secretariat'];
// Kinds whose members log in and out.
const GROUP_KINDS = "('ring_group', 'queue')";

export const BAD_TARGET = 'Dieses Umleitungsziel gibt es nicht.';
export const BAD_CLIP = 'Diese Rufnummer kann nicht signalisiert werden.';

// An external number as dialled: "+<country>…", "00<country>…" or a national "0…".
const EXTERNAL = /^(\+[1-9]\d{4,15}|00[1-9]\d{4,15}|0[1-9]\d{3,15})$/;

/** A mobile number as the switch shows it: enough to recognise, not to dial. */
export function maskNumber(e164: string): string {
  return `${e164.slice(0, 6)} ••• ${e164.slice(-3)}`;
}

// Bodies are checked here rather than by the route schema: the schema
// validator coerces ("true", 1 and null would pass as booleans, 801 as text).
function field<T>(body: unknown, name: string, ok: (v: unknown) => v is T, optional = false): T | undefined {
  const value = body && typeof body === 'object' ? (body as Record<string, unknown>)[name] : undefined;
  if (value === undefined && optional) return undefined;
  if (!ok(value)) throw new HttpError(400, `Ungültiger Wert für „${name}“.`);
  return value;
}
const isBool = (v: unknown): v is boolean => typeof v === 'boolean';
const isText = (max: number) => (v: unknown): v is string => typeof v === 'string' && v.length <= max;
const isForwardType = (v: unknown): v is ForwardType => FORWARD_TYPES.includes(v as ForwardType);
const enabledOf = (body: unknown) => field(body, 'enabled', isBool)!;
const typeQuery = {
  querystring: { type: 'object', properties: { type: { type: 'string', enum: [...FORWARD_TYPES] } } },
} as const;

export function routingRoutes(app: FastifyInstance, ctx: Context, table: RoutingTable | null): void {
  const { db } = ctx;

  const who = (userId: number, tenantId: number) => {
    const row = db
      .prepare('SELECT u.ext, t.slug FROM users u JOIN tenants t ON t.id = u.tenant_id WHERE u.id = ? AND u.tenant_id = ?')
      .get(userId, tenantId) as { ext: string | null; slug: string } | undefined;
    if (!row) throw new HttpError(401, 'Nicht angemeldet.');
    return row;
  };
  const domainOf = (slug: string) => tenantSipDomain(slug, ctx.sip.baseDomain);

  /** Hands the user's routing on to Kamailio. */
  const publishUser = (userId: number, tenantId: number) => {
    const { ext, slug } = who(userId, tenantId);
    if (table && ext) table.putUser(domainOf(slug), ext, routingRowOf(db, userId));
  };
  const publishTargets = (tenantId: number) => {
    const { slug } = db.prepare('SELECT slug FROM tenants WHERE id = ?').get(tenantId) as { slug: string };
    table?.putTargets(domainOf(slug), targetsOf(db, tenantId));
  };

  const settings = (userId: number) =>
    db.prepare('SELECT * FROM call_routing WHERE user_id = ?').get(userId) as
      | {
          dnd: number;
          parallel: number;
          voicemail: number;
          mobile_ring: number;
          mobile_e164: string | null;
          clip: string | null;
          ring_seconds: number | null;
          bob: number;
        }
      | undefined;
  /** Sets columns of the user's settings row (created with every default first). */
  const setColumn = (userId: number, tenantId: number, column: string, value: number | string | null) => {
    db.prepare('INSERT OR IGNORE INTO call_routing (user_id, tenant_id) VALUES (?, ?)').run(userId, tenantId);
    db.prepare(`UPDATE call_routing SET ${column} = ? WHERE user_id = ? AND tenant_id = ?`).run(value, userId, tenantId);
  };

  // The plain on/off switches: path, column, default, and whether Kamailio applies it.
  const switches = [
    { path: '/api/calls/dnd', column: 'dnd', fallback: false, routes: true },
    { path: '/api/calls/parallel', column: 'parallel', fallback: true, routes: false },
    { path: '/api/calls/voicemail-toggle', column: 'voicemail', fallback: true, routes: false },
  ] as const;
  for (const s of switches) {
    app.get(s.path, async (request) => {
      const value = settings(request.auth!.userId)?.[s.column];
      return { enabled: value === undefined ? s.fallback : value === 1 };
    });
    app.post(s.path, async (request) => {
      const { userId, tenantId } = request.auth!;
      const enabled = enabledOf(request.body);
      setColumn(userId, tenantId, s.column, enabled ? 1 : 0);
      if (s.routes) publishUser(userId, tenantId);
      return { enabled };
    });
  }

  const mobileAnswer = (userId: number) => {
    const s = settings(userId);
    const configured = !!s?.mobile_e164;
    return { enabled: configured && s!.mobile_ring === 1, configured, mobile_masked: configured ? maskNumber(s!.mobile_e164!) : null };
  };
  app.get('/api/calls/mobile-ring', async (request) => mobileAnswer(request.auth!.userId));
  app.post('/api/calls/mobile-ring', async (request) => {
    const { userId, tenantId } = request.auth!;
    const enabled = enabledOf(request.body);
    if (enabled && !mobileAnswer(userId).configured) {
      throw new HttpError(409, 'Für dich ist keine Handynummer hinterlegt.');
    }
    setColumn(userId, tenantId, 'mobile_ring', enabled ? 1 : 0);
    return mobileAnswer(userId);
  });

  app.get('/api/calls/bob', async (request) => ({ enabled: settings(request.auth!.userId)?.bob === 1 }));
  app.post('/api/calls/bob', async (request) => {
    const { userId, tenantId } = request.auth!;
    const enabled = enabledOf(request.body);
    setColumn(userId, tenantId, 'bob', enabled ? 1 : 0);
    publishUser(userId, tenantId);
    return { enabled };
  });
  app.delete('/api/calls/bob', async (request) => {
    const { userId, tenantId } = request.auth!;
    setColumn(userId, tenantId, 'bob', 0);
    publishUser(userId, tenantId);
    return { enabled: false };
  });

  const ringAnswer = (userId: number) => ({
    seconds: settings(userId)?.ring_seconds ?? null,
    default_seconds: DEFAULT_RING_SECONDS,
    min: RING_MIN,
    max: RING_MAX,
  });
  app.get('/api/calls/ringtime', async (request) => ringAnswer(request.auth!.userId));
  app.post('/api/calls/ringtime', async (request) => {
    const { userId, tenantId } = request.auth!;
    const isSeconds = (v: unknown): v is number => Number.isInteger(v) && (v as number) >= RING_MIN && (v as number) <= RING_MAX;
    setColumn(userId, tenantId, 'ring_seconds', field(request.body, 'seconds', isSeconds)!);
    publishUser(userId, tenantId);
    return ringAnswer(userId);
  });
  app.delete('/api/calls/ringtime', async (request) => {
    const { userId, tenantId } = request.auth!;
    setColumn(userId, tenantId, 'ring_seconds', null);
    publishUser(userId, tenantId);
    return ringAnswer(userId);
  });

  const ownNumbers = (userId: number) =>
    db.prepare('SELECT e164, label, description FROM user_numbers WHERE user_id = ? ORDER BY id').all(userId) as {
      e164: string;
      label: string | null;
      description: string | null;
    }[];
  app.get('/api/calls/numbers', async (request) => ({ numbers: ownNumbers(request.auth!.userId) }));

  app.get('/api/calls/clip', async (request) => ({ clip: settings(request.auth!.userId)?.clip ?? null }));
  app.post('/api/calls/clip', async (request) => {
    const { userId, tenantId } = request.auth!;
    const clip = field(request.body, 'clip', isText(32))!.trim();
    if (clip !== 'anonymous' && !ownNumbers(userId).some((n) => n.e164 === clip)) throw new HttpError(400, BAD_CLIP);
    setColumn(userId, tenantId, 'clip', clip);
    publishUser(userId, tenantId);
    return { clip };
  });
  app.delete('/api/calls/clip', async (request) => {
    const { userId, tenantId } = request.auth!;
    setColumn(userId, tenantId, 'clip', null);
    publishUser(userId, tenantId);
    return { clip: null };
  });

  /** Every number a call can be forwarded to inside the company, with its label and kind. */
  const forwardTargets = (userId: number, tenantId: number) => {
    const colleagues = (
      db.prepare('SELECT ext, name FROM users WHERE tenant_id = ? AND id <> ? AND ext IS NOT NULL').all(tenantId, userId) as {
        ext: string;
        name: string;
      }[]
    ).map((u) => ({ number: u.ext, label: u.name, kind: 'extension' }));
    const others = db.prepare('SELECT number, name AS label, kind FROM call_targets WHERE tenant_id = ?').all(tenantId) as {
      number: string;
      label: string;
      kind: string;
    }[];
    return [...colleagues, ...others].sort(
      (a, b) => KIND_ORDER.indexOf(a.kind) - KIND_ORDER.indexOf(b.kind) || a.number.localeCompare(b.number, 'de', { numeric: true }),
    );
  };
  app.get('/api/calls/forward-targets', async (request) => {
    const { userId, tenantId } = request.auth!;
    return { targets: forwardTargets(userId, tenantId) };
  });

  app.get<{ Querystring: { type?: ForwardType } }>('/api/calls/forward', { schema: typeQuery }, async (request) => {
    const type = request.query.type ?? 'always';
    const row = db.prepare('SELECT target FROM call_forwards WHERE user_id = ? AND type = ?').get(request.auth!.userId, type) as
      | { target: string }
      | undefined;
    return { target: row?.target ?? null, type };
  });
  app.post('/api/calls/forward', async (request) => {
    const { userId, tenantId } = request.auth!;
    const type = field(request.body, 'type', isForwardType, true) ?? 'always';
    const target = field(request.body, 'target', isText(32))!.trim();
    const internal = forwardTargets(userId, tenantId).some((t) => t.number === target);
    if (!internal && !EXTERNAL.test(target)) throw new HttpError(400, BAD_TARGET);
    db.prepare(
      `INSERT INTO call_forwards (user_id, tenant_id, type, target) VALUES (?, ?, ?, ?)
       ON CONFLICT (user_id, type) DO UPDATE SET target = excluded.target`,
    ).run(userId, tenantId, type, target);
    publishUser(userId, tenantId);
    return { target, type };
  });
  app.delete<{ Querystring: { type?: ForwardType } }>('/api/calls/forward', { schema: typeQuery }, async (request) => {
    const { userId, tenantId } = request.auth!;
    const type = request.query.type ?? 'always';
    db.prepare('DELETE FROM call_forwards WHERE user_id = ? AND tenant_id = ? AND type = ?').run(userId, tenantId, type);
    publishUser(userId, tenantId);
    return { target: null, type };
  });

  const myGroups = (userId: number) =>
    db
      .prepare(
        `SELECT t.id, t.number, t.name, m.logged_in FROM call_targets t JOIN call_target_members m ON m.target_id = t.id
         WHERE m.user_id = ? AND t.kind IN ${GROUP_KINDS} ORDER BY t.number`,
      )
      .all(userId) as { id: number; number: string; name: string; logged_in: number }[];
  app.get('/api/calls/group-logins', async (request) => ({
    groups: myGroups(request.auth!.userId).map((g) => ({ number: g.number, name: g.name, logged_in: g.logged_in === 1 })),
  }));
  app.post('/api/calls/group-login', async (request) => {
    const { userId, tenantId } = request.auth!;
    const number = field(request.body, 'group', isText(32))!.trim();
    const enabled = enabledOf(request.body);
    const group = myGroups(userId).find((g) => g.number === number);
    if (!group) throw new HttpError(404, 'Du bist nicht Mitglied dieser Gruppe.');
    db.prepare('UPDATE call_target_members SET logged_in = ? WHERE target_id = ? AND user_id = ?').run(
      enabled ? 1 : 0,
      group.id,
      userId,
    );
    publishTargets(tenantId);
    return { group: group.number, name: group.name, logged_in: enabled };
  });

  app.get('/api/me/ring-groups', async (request) => {
    const { userId } = request.auth!;
    const members = db.prepare(
      `SELECT u.ext FROM call_target_members m JOIN users u ON u.id = m.user_id
       WHERE m.target_id = ? AND u.ext IS NOT NULL ORDER BY u.ext`,
    );
    const groups = myGroups(userId).map((g) => ({
        number: g.number,
        name: g.name,
        logged_in: g.logged_in === 1,
        member_exts: (members.all(g.id) as { ext: string }[]).map((m) => m.ext),
      }));
    const memberExts = [...new Set(groups.flatMap((g) => g.member_exts))].sort();
    return { groups, member_exts: memberExts, pickup_code: PICKUP_CODE };
  });

  app.get('/api/calls/recording-policy', async (request) => {
    const row = db.prepare('SELECT mode, announce FROM recording_policies WHERE tenant_id = ?').get(request.auth!.tenantId) as
      | { mode: string; announce: number }
      | undefined;
    return { mode: row?.mode ?? 'none', announce: row?.announce === 1 };
  });
}
