/**
 * The company's call history: one interaction per call, written from what
 * the registrar reports (so it holds whatever phone took part, not only the
 * softphones) and by clients for the calls they recorded, read page by page
 * with a stable cursor.
 *
 * A row is stored from the company's side (who dialled, which extension the
 * call was for, who answered); each reader sees it from his own side: the
 * colleague who was called sees an internal call as incoming from the
 * caller's extension, the caller as outgoing to the number he dialled.
 */
import type { FastifyInstance } from 'fastify';
import { phoneMatchKey, type CallHistory, type ContactHooks } from './contacts.ts';
import { HttpError, type Context } from './context.ts';
import { serverTimestamp, type Db } from './db.ts';
import { pictureType } from './photos.ts';
import { callerNumberShown, type Call, type CallReport } from './telephony.ts';

export const INTERACTION_NOT_FOUND = 'Interaktion nicht gefunden.';

export interface InteractionRow {
  id: number;
  tenant_id: number;
  call_ref: string | null;
  interaction_uuid: string | null;
  direction: 'in' | 'out';
  from_number: string;
  shown: string | null;
  to_number: string;
  match_key: string | null;
  contact_id: number | null;
  contact_name: string | null;
  line_name: string | null;
  source_ext: string | null;
  dest_ext: string | null;
  answered_by_ext: string | null;
  answered_by_name: string | null;
  started_at: string;
  answered_at: string | null;
  ended_at: string | null;
  duration_sec: number | null;
  live: number;
  created_by: number | null;
  recording_file: string | null;
  recording_at: number | null;
  transcript: string | null;
  summary: string | null;
  ai_note: string | null;
  door_shots: number;
}

/** Who reads the history: his own extension decides the side he sees. */
export interface Viewer {
  tenantId: number;
  userId: number;
  ext: string | null;
}

export interface PageQuery {
  limit: number;
  before?: { startedAt: string; id: number } | null;
  q?: string | null;
  mine?: boolean;
  contactId?: number | null;
}

const SELECT = `
  SELECT i.*, c.display_name AS contact_name, u.name AS answered_by_name,
         (SELECT COUNT(*) FROM interaction_door_shots d WHERE d.interaction_id = i.id) AS door_shots
  FROM interactions i
  LEFT JOIN contacts c ON c.id = i.contact_id
  LEFT JOIN users u ON u.tenant_id = i.tenant_id AND u.ext = i.answered_by_ext`;

const fold = (s: string) => s.toLocaleLowerCase('de');
// Up to this many matches a search sorts them itself; more are found sooner
// by walking the list.
const FEW = 2000;

/** "2026-12-16T20:17:31.412Z" and "2026-12-16 20:17:31" alike; null when it is neither. */
export function parseTimestamp(text: string): string | null {
  const t = text.trim();
  if (/^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}$/.test(t)) return Number.isNaN(Date.parse(`${t.replace(' ', 'T')}Z`)) ? null : t;
  if (!/^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}(:\d{2}(\.\d{1,6})?)?(Z|[+-]\d{2}:\d{2})$/.test(t)) return null;
  const ms = Date.parse(t);
  return Number.isNaN(ms) ? null : serverTimestamp(ms);
}

const msOf = (ts: string) => Date.parse(`${ts.replace(' ', 'T')}Z`);

/** The picture a door station's camera shows now, or null when there is none to take. */
export type DoorPicture = (tenantId: number, stationNumber: string) => Buffer | null;

export class InteractionStore {
  readonly #db: Db;
  readonly #now: () => number;
  readonly #doorPicture: DoorPicture;

  constructor(db: Db, now: () => number, doorPicture: DoorPicture = () => null) {
    this.#db = db;
    this.#now = now;
    this.#doorPicture = doorPicture;
    // Calls that ran when the service stopped: their end was never reported.
    db.prepare('UPDATE interactions SET live = 0 WHERE live = 1').run();
  }

  row(tenantId: number, id: number): InteractionRow | undefined {
    return this.#db.prepare(`${SELECT} WHERE i.tenant_id = ? AND i.id = ?`).get(tenantId, id) as InteractionRow | undefined;
  }

  byUuid(tenantId: number, uuid: string): InteractionRow | undefined {
    return this.#db.prepare(`${SELECT} WHERE i.tenant_id = ? AND i.interaction_uuid = ?`).get(tenantId, uuid) as
      | InteractionRow
      | undefined;
  }

  /** One page, newest first; ties on the start second are ordered by id. Calls still running are left out. */
  page(viewer: Viewer, query: PageQuery): { rows: InteractionRow[]; hasMore: boolean } {
    const where = ['i.tenant_id = ?', 'i.live = 0'];
    const args: unknown[] = [viewer.tenantId];
    if (query.before) {
      // A row value keeps the cursor one range of the page index.
      where.push('(i.started_at, i.id) < (?, ?)');
      args.push(query.before.startedAt, query.before.id);
    }
    if (query.contactId != null) {
      where.push('i.contact_id = ?');
      args.push(query.contactId);
    }
    if (query.mine) {
      const parts = ['i.created_by = ?'];
      args.push(viewer.userId);
      if (viewer.ext) {
        parts.push('i.source_ext = ?', 'i.dest_ext = ?', 'i.answered_by_ext = ?');
        args.push(viewer.ext, viewer.ext, viewer.ext);
      }
      where.push(`(${parts.join(' OR ')})`);
    }
    const q = query.q?.trim();
    if (q) {
      const needle = fold(q);
      const few = this.#fewMatches(viewer.tenantId, needle);
      if (few) {
        where.push('i.id IN (SELECT value FROM json_each(?))');
        args.push(JSON.stringify(few));
      } else {
        // Many calls match (or the text is too short for the index): walking
        // the list newest first finds a page of them soon. search_text holds
        // the summary too, so no function runs per row.
        where.push(
          `(instr(i.search_text, ?) > 0
            OR i.contact_id IN (SELECT id FROM contacts WHERE tenant_id = ? AND instr(fold(display_name), ?) > 0))`,
        );
        args.push(needle, viewer.tenantId, needle);
      }
    }
    const rows = this.#db
      .prepare(`${SELECT} WHERE ${where.join(' AND ')} ORDER BY i.started_at DESC, i.id DESC LIMIT ?`)
      .all(...args, query.limit + 1) as InteractionRow[];
    const hasMore = rows.length > query.limit;
    return { rows: hasMore ? rows.slice(0, query.limit) : rows, hasMore };
  }

  /**
   * The ids of the calls a search matches when they are few (found through
   * the trigram index and the matching contacts), else null.
   */
  #fewMatches(tenantId: number, needle: string): number[] | null {
    if ([...needle].length < 3) return null;
    const phrase = `"${needle.replace(/"/g, '""')}"`;
    const byText = this.#db
      .prepare('SELECT rowid FROM interactions_fts WHERE interactions_fts MATCH ? LIMIT ?')
      .pluck()
      .all(phrase, FEW + 1) as number[];
    if (byText.length > FEW) return null;
    const byContact = this.#db
      .prepare(
        `SELECT i.id FROM interactions i
         WHERE i.tenant_id = ? AND i.contact_id IN (SELECT id FROM contacts WHERE tenant_id = ? AND instr(fold(display_name), ?) > 0)
         LIMIT ?`,
      )
      .pluck()
      .all(tenantId, tenantId, needle, FEW + 1) as number[];
    if (byContact.length > FEW) return null;
    return [...byText, ...byContact];
  }

  #userName(tenantId: number, ext: string | null): string | null {
    if (!ext) return null;
    const u = this.#db.prepare('SELECT name FROM users WHERE tenant_id = ? AND ext = ?').get(tenantId, ext) as { name: string } | undefined;
    return u?.name ?? null;
  }

  #isExtension(tenantId: number, number: string): boolean {
    return !!this.#db.prepare('SELECT 1 FROM users WHERE tenant_id = ? AND ext = ?').get(tenantId, number);
  }

  #searchText(tenantId: number, r: { from_number: string; to_number: string; line_name: string | null; exts: (string | null)[] }): string {
    const names = r.exts.map((e) => this.#userName(tenantId, e));
    return fold([r.from_number, r.to_number, r.line_name, ...r.exts, ...names].filter(Boolean).join(' ')).replace(/\n/g, ' ');
  }

  #contactFor(tenantId: number, key: string | null): number | null {
    if (!key) return null;
    const row = this.#db
      .prepare(
        `SELECT c.id FROM contacts c WHERE c.tenant_id = ?
           AND EXISTS (SELECT 1 FROM contact_phones p WHERE p.contact_id = c.id AND p.match_key = ?)
         ORDER BY c.id LIMIT 1`,
      )
      .get(tenantId, key) as { id: number } | undefined;
    return row?.id ?? null;
  }

  /**
   * Follows a call as the registrar reports it: the row appears when the
   * call does, learns who answered, and is complete at the end. `call` is
   * the call's state after the report (before it, for the end).
   */
  reported(tenantId: number, report: CallReport, call: Call | undefined): void {
    const existing = this.#db.prepare('SELECT id, dest_ext FROM interactions WHERE tenant_id = ? AND call_ref = ?').get(tenantId, report.call) as
      | { id: number; dest_ext: string | null }
      | undefined;
    if (report.ev === 'end') {
      if (!existing) return;
      this.#db
        .prepare(
          `UPDATE interactions SET live = 0, ended_at = ?,
             duration_sec = CASE WHEN answered_at IS NULL THEN 0
                                 ELSE MAX(0, CAST(strftime('%s', ?) AS INTEGER) - CAST(strftime('%s', answered_at) AS INTEGER)) END
           WHERE id = ? AND live = 1`,
        )
        .run(serverTimestamp(report.at), serverTimestamp(report.at), existing.id);
      return;
    }
    if (!call) return;
    const sourceExt = this.#isExtension(tenantId, call.from) ? call.from : null;
    // A caller who hides or replaces his number is found by what was shown.
    const hidden = call.shown !== null;
    // A call to a group is for the extension that took it, else the first that rang.
    const destExt = this.#isExtension(tenantId, call.to)
      ? call.to
      : (call.answeredBy ?? existing?.dest_ext ?? [...call.legs.values()].find((l) => l.side === 'callee')?.ext ?? null);
    const target = this.#db.prepare('SELECT name FROM call_targets WHERE tenant_id = ? AND number = ?').get(tenantId, call.to) as
      | { name: string }
      | undefined;
    // The line the caller chose goes before the group the call was dialled to.
    const lineName = call.line || target?.name || null;
    const searchText = this.#searchText(tenantId, {
      from_number: hidden ? (call.shown === 'anonymous' ? '' : call.shown!) : call.from,
      to_number: call.to,
      line_name: lineName,
      exts: [hidden ? null : sourceExt, destExt, call.answeredBy],
    });
    if (!existing) {
      // "anonymous" has no key: a hidden caller is linked to no contact.
      const key = phoneMatchKey(sourceExt ? call.to : callerNumberShown(call));
      const id = this.#db
        .prepare(
          `INSERT INTO interactions (tenant_id, call_ref, direction, from_number, shown, to_number, match_key, contact_id, line_name,
                                     source_ext, dest_ext, answered_by_ext, started_at, answered_at, live, search_text)
           VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, ?)`,
        )
        .run(
          tenantId,
          call.id,
          sourceExt ? 'out' : 'in',
          call.from,
          call.shown,
          call.to,
          key,
          this.#contactFor(tenantId, key),
          lineName,
          sourceExt,
          destExt,
          call.answeredBy,
          serverTimestamp(call.startedAt),
          call.answeredBy ? serverTimestamp(report.at) : null,
          searchText,
        ).lastInsertRowid;
      // A door call keeps the picture of who rang.
      const picture = sourceExt ? null : this.#doorPicture(tenantId, call.from);
      if (picture) this.addDoorShot(Number(id), picture);
      return;
    }
    this.#db
      .prepare(
        `UPDATE interactions SET dest_ext = ?, answered_by_ext = COALESCE(answered_by_ext, ?),
           answered_at = COALESCE(answered_at, ?), search_text = ?, shown = COALESCE(shown, ?), line_name = COALESCE(line_name, ?)
         WHERE id = ? AND live = 1`,
      )
      .run(destExt, call.answeredBy, call.answeredBy ? serverTimestamp(report.at) : null, searchText, call.shown, lineName, existing.id);
  }

  /**
   * A call a client recorded. The registrar's row of the same call is taken
   * when there is one (the user's extension took part, it ran at the given
   * time and has no recording of someone else yet), so that the call is not
   * listed twice; the same UUID again answers the same interaction.
   */
  recorded(
    viewer: Viewer,
    body: { direction: 'in' | 'out'; phone: string; startedAt: string; durationSec: number; uuid: string },
  ): number {
    const { tenantId } = viewer;
    return this.#db.transaction(() => {
      const same = this.byUuid(tenantId, body.uuid);
      if (same) return same.id;
      if (viewer.ext) {
        const slackSec = 10;
        const row = this.#db
          .prepare(
            `SELECT id FROM interactions
             WHERE tenant_id = ? AND call_ref IS NOT NULL AND interaction_uuid IS NULL
               AND (source_ext = ? OR answered_by_ext = ?)
               AND started_at <= datetime(?, '+${slackSec} seconds')
               AND COALESCE(ended_at, ?) >= datetime(?, '-${slackSec} seconds')
             ORDER BY started_at DESC, id DESC LIMIT 1`,
          )
          .get(tenantId, viewer.ext, viewer.ext, body.startedAt, serverTimestamp(this.#now()), body.startedAt) as
          | { id: number }
          | undefined;
        if (row) {
          this.#db.prepare('UPDATE interactions SET interaction_uuid = ?, created_by = ? WHERE id = ?').run(body.uuid, viewer.userId, row.id);
          return row.id;
        }
      }
      const out = body.direction === 'out';
      const own = viewer.ext ?? '';
      const from = out ? own : body.phone;
      const to = out ? body.phone : own;
      const key = body.phone ? phoneMatchKey(body.phone) : null;
      const startMs = msOf(body.startedAt);
      return Number(
        this.#db
          .prepare(
            `INSERT INTO interactions (tenant_id, interaction_uuid, direction, from_number, to_number, match_key, contact_id,
                                       source_ext, dest_ext, answered_by_ext, started_at, answered_at, ended_at, duration_sec,
                                       created_by, search_text)
             VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)`,
          )
          .run(
            tenantId,
            body.uuid,
            body.direction,
            from,
            to,
            key,
            this.#contactFor(tenantId, key),
            out ? viewer.ext : null,
            out ? null : viewer.ext,
            out ? null : viewer.ext,
            body.startedAt,
            body.startedAt,
            serverTimestamp(startMs + body.durationSec * 1000),
            body.durationSec,
            viewer.userId,
            this.#searchText(tenantId, { from_number: from, to_number: to, line_name: null, exts: [viewer.ext] }),
          ).lastInsertRowid,
      );
    })();
  }

  /** Earlier calls from these numbers become the contact's. */
  link(tenantId: number, contactId: number, keys: string[]): number {
    if (keys.length === 0) return 0;
    return this.#db
      .prepare(
        `UPDATE interactions SET contact_id = ?
         WHERE tenant_id = ? AND contact_id IS NULL AND match_key IN (SELECT value FROM json_each(?))`,
      )
      .run(contactId, tenantId, JSON.stringify(keys)).changes;
  }

  /** A number's calls with the company, for the caller context. */
  history(tenantId: number, key: string, limit: number): CallHistory {
    const stats = this.#db
      .prepare(
        `SELECT COUNT(*) AS total,
                COALESCE(SUM(answered_by_ext IS NULL AND dest_ext IS NOT NULL AND call_ref IS NOT NULL), 0) AS missed,
                MIN(started_at) AS first_at
         FROM interactions WHERE tenant_id = ? AND match_key = ? AND live = 0`,
      )
      .get(tenantId, key) as { total: number; missed: number; first_at: string | null };
    const rows = this.#db
      .prepare(`${SELECT} WHERE i.tenant_id = ? AND i.match_key = ? AND i.live = 0 ORDER BY i.started_at DESC, i.id DESC LIMIT ?`)
      .all(tenantId, key, limit) as InteractionRow[];
    // The note's action items as the caller context lists them; a bare text is one of ours.
    const openItemsOf = (r: InteractionRow) =>
      (noteOf(r)?.action_items ?? []).map((a) =>
        typeof a === 'string'
          ? { title: a, owner: 'wir', due: null }
          : { title: a.title ?? a.text ?? null, owner: a.owner ?? null, due: a.due ?? null },
      );
    const all = this.#db
      .prepare('SELECT ai_note FROM interactions WHERE tenant_id = ? AND match_key = ? AND ai_note IS NOT NULL')
      .all(tenantId, key) as { ai_note: string }[];
    const openItems = all.reduce((n, r) => n + (parseNote(r.ai_note)?.action_items.length ?? 0), 0);
    return {
      stats: { total: stats.total, missed: stats.missed, open_items: openItems, first_at: stats.first_at },
      calls: rows.map((r) => {
        const note = noteOf(r);
        return {
          id: r.id,
          started_at: r.started_at,
          direction: r.direction,
          missed: isMissed(r),
          duration_sec: r.duration_sec,
          line_name: r.line_name,
          answered_by: r.answered_by_ext ? { name: r.answered_by_name, ext: r.answered_by_ext } : null,
          has_recording: r.recording_file !== null,
          summary: r.summary,
          outcome: note?.ai_meta.outcome ?? null,
          note: null,
          category: note?.ai_meta.category ?? null,
          callback_required: note?.ai_meta.callback_required ?? false,
          open_items: openItemsOf(r),
        };
      }),
    };
  }

  /** Stores the next door-bell picture of an interaction, numbered from 1; only JPEG and PNG bytes are taken. */
  addDoorShot(interactionId: number, bytes: Buffer): number | null {
    const type = pictureType(bytes);
    if (type !== 'jpg' && type !== 'png') return null;
    return this.#db.transaction(() => {
      const n = this.#db
        .prepare('SELECT COALESCE(MAX(n), 0) + 1 FROM interaction_door_shots WHERE interaction_id = ?')
        .pluck()
        .get(interactionId) as number;
      this.#db
        .prepare('INSERT INTO interaction_door_shots (interaction_id, n, content_type, bytes) VALUES (?, ?, ?, ?)')
        .run(interactionId, n, type === 'jpg' ? 'image/jpeg' : 'image/png', bytes);
      return n;
    })();
  }

  setTexts(id: number, texts: { transcript?: string; summary?: string; aiNote?: string }): void {
    if (texts.transcript !== undefined) this.#db.prepare('UPDATE interactions SET transcript = ? WHERE id = ?').run(texts.transcript, id);
    if (texts.summary !== undefined) {
      // The searchable numbers and names come first, the summary after a line break.
      this.#db
        .prepare(
          `UPDATE interactions SET summary = ?,
             search_text = substr(search_text, 1, instr(search_text || char(10), char(10)) - 1) || char(10) || ?
           WHERE id = ?`,
        )
        .run(texts.summary, fold(texts.summary), id);
    }
    if (texts.aiNote !== undefined) this.#db.prepare('UPDATE interactions SET ai_note = ? WHERE id = ?').run(texts.aiNote, id);
  }

  hooks(): ContactHooks {
    return {
      linkInteractions: (tenantId, contactId, keys) => this.link(tenantId, contactId, keys),
      callHistory: (tenantId, key, limit) => this.history(tenantId, key, limit),
    };
  }
}

/** What the note back-end answered, as stored with the interaction. */
export interface StoredNote {
  summary: string;
  transcript: string;
  action_items: (string | Record<string, unknown>)[];
  ai_meta: {
    is_business: boolean;
    category: string | null;
    callback_required: boolean;
    outcome: string | null;
    appointments: { start: string; title: string; location: string | null }[];
  };
}

function parseNote(text: string | null): StoredNote | null {
  if (!text) return null;
  try {
    return JSON.parse(text) as StoredNote;
  } catch {
    return null;
  }
}
const noteOf = (r: InteractionRow) => parseNote(r.ai_note);

/** Nobody took a call that was for an extension, as far as the registrar saw. */
const isMissed = (r: InteractionRow) => r.call_ref !== null && r.live === 0 && r.dest_ext !== null && r.answered_by_ext === null;

/** The row as the viewer sees it: his side decides direction and the other party's number. */
export function recordFor(r: InteractionRow, viewer: Viewer): Record<string, unknown> {
  const isCaller = !!viewer.ext && r.source_ext === viewer.ext;
  // Everyone but the caller learns of a hidden or replaced number only what
  // the ringing phone showed: an incoming call from that number.
  const hidden = r.shown !== null && !isCaller;
  let direction = r.direction;
  if (isCaller) direction = 'out';
  else if (hidden || (viewer.ext && (r.dest_ext === viewer.ext || r.answered_by_ext === viewer.ext))) direction = 'in';
  const phone = hidden ? (r.shown === 'anonymous' ? '' : r.shown) : direction === 'out' ? r.to_number : r.from_number;
  const hasRecording = r.recording_file !== null;
  return {
    id: r.id,
    direction,
    missed: direction === 'in' && isMissed(r),
    started_at: r.started_at,
    ended_at: r.ended_at,
    duration_sec: r.duration_sec,
    contact_id: r.contact_id,
    contact_name: r.contact_name,
    phone_e164: phone || null,
    line_name: r.line_name,
    answered_by_ext: r.answered_by_ext,
    answered_by_name: r.answered_by_name,
    source_ext: hidden ? null : r.source_ext,
    dest_ext: r.dest_ext,
    voicemail_at: null,
    voicemail_box: null,
    door_shots: r.door_shots,
    recording_path: null,
    recording_url: hasRecording ? `/api/interactions/${r.id}/recording` : null,
    transcript: r.transcript,
    summary: r.summary,
    interaction_uuid: r.interaction_uuid,
  };
}

export function viewerOf(db: Db, auth: { tenantId: number; userId: number }): Viewer {
  const u = db.prepare('SELECT ext FROM users WHERE id = ? AND tenant_id = ?').get(auth.userId, auth.tenantId) as { ext: string | null } | undefined;
  return { tenantId: auth.tenantId, userId: auth.userId, ext: u?.ext ?? null };
}

const TIMESTAMP = { type: 'string', minLength: 19, maxLength: 40 } as const;

export function interactionRoutes(app: FastifyInstance, ctx: Context, store: InteractionStore): void {
  app.get<{
    Querystring: { limit: number; before_ts?: string; before_id?: number; q?: string; scope?: 'mine' | 'all'; contact_id?: number };
  }>(
    '/api/interactions',
    {
      schema: {
        querystring: {
          type: 'object',
          properties: {
            limit: { type: 'integer', minimum: 1, maximum: 200, default: 50 },
            before_ts: TIMESTAMP,
            before_id: { type: 'integer', minimum: 1 },
            q: { type: 'string', maxLength: 100 },
            scope: { type: 'string', enum: ['mine', 'all'] },
            contact_id: { type: 'integer', minimum: 1 },
          },
        },
      },
    },
    async (request) => {
      const { query } = request;
      let before: PageQuery['before'] = null;
      if (query.before_ts !== undefined || query.before_id !== undefined) {
        const startedAt = query.before_ts === undefined ? null : parseTimestamp(query.before_ts);
        if (!startedAt || query.before_id === undefined) throw new HttpError(400, 'Ungültiger Cursor: before_ts und before_id gehören zusammen.');
        before = { startedAt, id: query.before_id };
      }
      const viewer = viewerOf(ctx.db, request.auth!);
      const { rows, hasMore } = store.page(viewer, {
        limit: query.limit,
        before,
        q: query.q,
        mine: query.scope === 'mine',
        contactId: query.contact_id ?? null,
      });
      const last = rows[rows.length - 1];
      return {
        interactions: rows.map((r) => recordFor(r, viewer)),
        next_cursor: hasMore && last ? { started_at: last.started_at, id: last.id } : null,
        has_more: hasMore,
      };
    },
  );

  app.post<{ Body: { direction: 'in' | 'out'; phone?: string | null; started_at: string; duration_sec?: number | null; interaction_uuid: string } }>(
    '/api/interactions',
    {
      schema: {
        body: {
          type: 'object',
          required: ['direction', 'started_at', 'interaction_uuid'],
          properties: {
            direction: { type: 'string', enum: ['in', 'out'] },
            phone: { type: ['string', 'null'], maxLength: 64 },
            started_at: TIMESTAMP,
            // A call timer may count in fractions.
            duration_sec: { type: ['number', 'null'], minimum: 0, maximum: 86_400 },
            interaction_uuid: { type: 'string', pattern: '^[A-Za-z0-9-]{1,64}$' },
          },
        },
      },
    },
    async (request) => {
      const b = request.body;
      const startedAt = parseTimestamp(b.started_at);
      if (!startedAt) throw new HttpError(400, 'Ungültige Startzeit.');
      const phone = (b.phone ?? '').trim();
      const id = store.recorded(viewerOf(ctx.db, request.auth!), {
        direction: b.direction,
        phone,
        startedAt,
        durationSec: Math.round(b.duration_sec ?? 0),
        uuid: b.interaction_uuid,
      });
      return { id };
    },
  );
}

export { msOf as timestampMs };
