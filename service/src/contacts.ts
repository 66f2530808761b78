import type { FastifyInstance } from 'fastify';
import { HttpError, type Context } from './context.ts';
import type { Db } from './db.ts';
import { serverTimestamp } from './db.ts';

/**
 * The form in which phone numbers are compared: "+<digits>" for anything
 * dialable from Germany ("0681 123", "+49 (0)681 123", "0049 681-123" and
 * "+49681123" are one number), bare digits for a number without prefix (an
 * extension, a local number), null for text that is no phone number.
 */
export function phoneMatchKey(text: string): string | null {
  let s = text.trim().replace(/^tel:/i, '');
  // "+49 (0)681 …": the trunk zero in brackets is not dialled after the country code.
  s = s.replace(/^(\+|00)(\d{1,3})[\s./-]*\(0\)/, '$1$2');
  s = s.replace(/[\s./()\u00a0-]/g, '');
  if (!/^\+?\d{1,20}$/.test(s)) return null;
  if (s.startsWith('+')) s = s.slice(1);
  else if (s.startsWith('00')) s = s.slice(2);
  else if (s.startsWith('0')) s = `49${s.slice(1)}`;
  else return s;
  if (s.length < 3) return null;
  // German national numbers never begin with 0: "+49 0681 …" means "+49 681 …".
  return `+${s.replace(/^490+/, '49')}`;
}

/** A stored phone: as typed, and its E.164 form when the number has one. */
export interface PhoneInput {
  label?: string | null;
  /** What the data sheet sends as typed (`raw` and `number_raw` carry the same). */
  raw?: string | null;
  number_raw?: string | null;
  number_e164?: string | null;
  number_formatted?: string | null;
  is_primary?: boolean | null;
}

export interface EmailInput {
  label?: string | null;
  email?: string | null;
  is_primary?: boolean | null;
}

export interface AddressInput {
  label?: string | null;
  street?: string | null;
  zip?: string | null;
  city?: string | null;
  country?: string | null;
}

export interface LinkInput {
  system: string;
  external_id?: string | null;
  external_url?: string | null;
}

/** The fields of a contact a client may write (all optional in a change). */
export interface ContactInput {
  contact_type?: 'person' | 'organization';
  display_name?: string | null;
  first_name?: string | null;
  last_name?: string | null;
  organization_name?: string | null;
  job_title?: string | null;
  relationship_type?: string | null;
  website?: string | null;
  birthday?: string | null;
  notes?: string | null;
  origin_source?: string | null;
  phones?: PhoneInput[];
  emails?: EmailInput[];
  addresses?: AddressInput[];
  links?: LinkInput[];
}

/** Demo data: a contact as the seed writes it. */
export type ContactSeed = ContactInput & { display_name: string; phones: PhoneInput[] };

const SCALARS = [
  'display_name',
  'first_name',
  'last_name',
  'organization_name',
  'job_title',
  'website',
  'birthday',
  'notes',
] as const;

interface ContactRow {
  id: number;
  rev: number;
  contact_type: string;
  display_name: string;
  first_name: string | null;
  last_name: string | null;
  organization_name: string | null;
  job_title: string | null;
  relationship_type: string;
  website: string | null;
  birthday: string | null;
  notes: string | null;
  photo_file: string | null;
  photo_type: string | null;
}

const CONTACT_COLUMNS = `c.id, c.rev, c.contact_type, c.display_name, c.first_name, c.last_name, c.organization_name,
  c.job_title, c.relationship_type, c.website, c.birthday, c.notes, c.photo_file, c.photo_type`;

/** Trimmed text, or null for nothing. */
function text(value: string | null | undefined): string | null {
  const t = value?.trim();
  return t ? t : null;
}

/** First and last name, else the company: the name a contact goes by when none is given. */
function derivedName(c: ContactInput): string | null {
  return text([c.first_name?.trim(), c.last_name?.trim()].filter(Boolean).join(' ')) ?? text(c.organization_name);
}

function storedPhone(p: PhoneInput): { raw: string; e164: string | null; key: string | null } | null {
  const raw = text(p.number_raw) ?? text(p.raw) ?? text(p.number_e164);
  if (raw === null) return null;
  const key = phoneMatchKey(p.number_e164 ?? '') ?? phoneMatchKey(raw);
  return { raw, e164: key?.startsWith('+') ? key : null, key };
}

/** The contact's phones, e-mails, addresses and links, replaced by the given lists (those present). */
function writeLists(db: Db, contactId: number, c: ContactInput): void {
  if (c.phones) {
    db.prepare('DELETE FROM contact_phones WHERE contact_id = ?').run(contactId);
    const insert = db.prepare(
      `INSERT INTO contact_phones (contact_id, label, number_raw, number_e164, number_formatted, is_primary, match_key)
       VALUES (?, ?, ?, ?, ?, ?, ?)`,
    );
    for (const p of c.phones) {
      const s = storedPhone(p);
      if (s) insert.run(contactId, text(p.label) ?? 'other', s.raw, s.e164, text(p.number_formatted), p.is_primary ? 1 : 0, s.key);
    }
  }
  if (c.emails) {
    db.prepare('DELETE FROM contact_emails WHERE contact_id = ?').run(contactId);
    const insert = db.prepare(
      'INSERT INTO contact_emails (contact_id, label, email, email_key, is_primary) VALUES (?, ?, ?, ?, ?)',
    );
    for (const e of c.emails) {
      const email = text(e.email);
      if (email) insert.run(contactId, text(e.label) ?? 'other', email, email.toLowerCase(), e.is_primary ? 1 : 0);
    }
  }
  if (c.addresses) {
    db.prepare('DELETE FROM contact_addresses WHERE contact_id = ?').run(contactId);
    const insert = db.prepare(
      'INSERT INTO contact_addresses (contact_id, label, street, zip, city, country) VALUES (?, ?, ?, ?, ?, ?)',
    );
    for (const a of c.addresses) {
      const row = [text(a.street), text(a.zip), text(a.city), text(a.country)];
      if (row.some((v) => v !== null)) insert.run(contactId, text(a.label) ?? 'work', ...row);
    }
  }
  if (c.links) {
    db.prepare('DELETE FROM contact_links WHERE contact_id = ?').run(contactId);
    const insert = db.prepare('INSERT INTO contact_links (contact_id, system, external_id, external_url) VALUES (?, ?, ?, ?)');
    for (const l of c.links) {
      const system = text(l.system);
      if (system) insert.run(contactId, system, text(l.external_id), text(l.external_url));
    }
  }
}

/** Only the date of a birthday is kept. */
function birthday(value: string | null | undefined): string | null {
  const t = text(value);
  return t === null ? null : t.slice(0, 10);
}

export function insertContact(db: Db, tenantId: number, c: ContactSeed, createdAt: string): number {
  const id = Number(
    db
      .prepare(
        `INSERT INTO contacts (tenant_id, contact_type, display_name, first_name, last_name, organization_name,
                               job_title, relationship_type, website, birthday, notes, origin_source, created_at)
         VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)`,
      )
      .run(
        tenantId,
        c.contact_type ?? 'person',
        c.display_name,
        text(c.first_name),
        text(c.last_name),
        text(c.organization_name),
        text(c.job_title),
        text(c.relationship_type) ?? 'unknown',
        text(c.website),
        birthday(c.birthday),
        c.notes ?? null,
        text(c.origin_source),
        createdAt,
      ).lastInsertRowid,
  );
  writeLists(db, id, c);
  return id;
}

/**
 * Earlier calls of the company from these numbers, assigned to the contact;
 * answers how many. The call history plugs in here: until it exists there
 * are no calls to assign.
 */
export type LinkInteractions = (tenantId: number, contactId: number, matchKeys: string[]) => number;

/** A caller's calls with the company, newest first, for the caller context. */
export interface CallHistory {
  stats: { total: number; missed: number; open_items: number; first_at: string | null };
  calls: Record<string, unknown>[];
}
export type CallHistorySource = (tenantId: number, matchKey: string, limit: number) => CallHistory;

export interface ContactHooks {
  linkInteractions: LinkInteractions;
  callHistory: CallHistorySource;
}

const NO_HISTORY: ContactHooks = {
  linkInteractions: () => 0,
  callHistory: () => ({ stats: { total: 0, missed: 0, open_items: 0, first_at: null }, calls: [] }),
};

/** Texts of the contact categories, shown as roles in the caller context. */
const CATEGORY_TEXT: Record<string, string> = {
  customer: 'Kunde',
  supplier: 'Lieferant',
  partner: 'Partner',
  prospect: 'Interessent',
  private: 'privat',
  internal: 'intern',
};

export const NOT_FOUND = 'Kontakt nicht gefunden.';
export const NAME_MISSING = 'Bitte Vor-/Nachname oder eine Firma angeben.';

const str = (max: number) => ({ type: ['string', 'null'], maxLength: max }) as const;
const label = str(40);
const CONTACT_BODY = {
  type: 'object',
  properties: {
    contact_type: { type: 'string', enum: ['person', 'organization'] },
    display_name: str(200),
    first_name: str(100),
    last_name: str(100),
    organization_name: str(200),
    job_title: str(100),
    relationship_type: label,
    website: str(500),
    // A date, possibly followed by a time the service does not keep.
    birthday: { type: ['string', 'null'], maxLength: 30, pattern: '^(\\s*|\\s*\\d{4}-\\d{2}-\\d{2}.*)$' },
    notes: str(10_000),
    origin_source: label,
    phones: {
      type: 'array',
      maxItems: 30,
      items: {
        type: 'object',
        properties: {
          label,
          raw: str(64),
          number_raw: str(64),
          number_e164: str(32),
          number_formatted: str(64),
          is_primary: { type: ['boolean', 'null'] },
        },
      },
    },
    emails: {
      type: 'array',
      maxItems: 30,
      items: { type: 'object', properties: { label, email: str(254), is_primary: { type: ['boolean', 'null'] } } },
    },
    addresses: {
      type: 'array',
      maxItems: 30,
      items: {
        type: 'object',
        properties: { label, street: str(200), zip: str(20), city: str(100), country: str(100) },
      },
    },
    links: {
      type: 'array',
      maxItems: 30,
      items: {
        type: 'object',
        required: ['system'],
        properties: { system: { type: 'string', maxLength: 40 }, external_id: str(200), external_url: str(1000) },
      },
    },
  },
} as const;

const ID_PARAMS = {
  type: 'object',
  required: ['id'],
  properties: { id: { type: 'integer', minimum: 1 } },
} as const;

/** Reads and writes the company's contacts; every statement names the company. */
export class ContactStore {
  constructor(
    readonly db: Db,
    readonly now: () => number,
  ) {
    // Case folding that also knows "Ä" and "ß"; SQLite's own knows ASCII only.
    db.function('fold', { deterministic: true }, (s: unknown) => (typeof s === 'string' ? s.toLocaleLowerCase('de') : null));
    db.function('digits', { deterministic: true }, (s: unknown) => (typeof s === 'string' ? s.replace(/\D/g, '') : null));
  }

  row(tenantId: number, id: number): ContactRow | undefined {
    return this.db.prepare(`SELECT ${CONTACT_COLUMNS} FROM contacts c WHERE c.id = ? AND c.tenant_id = ?`).get(id, tenantId) as
      | ContactRow
      | undefined;
  }

  /** The records of these rows, with their lists, in the rows' order. */
  records(rows: ContactRow[]): Record<string, unknown>[] {
    if (rows.length === 0) return [];
    const ids = rows.map((r) => r.id);
    const group = <T extends { contact_id: number }>(sql: string): Map<number, Omit<T, 'contact_id'>[]> => {
      const out = new Map<number, Omit<T, 'contact_id'>[]>();
      // In chunks: SQLite limits the number of bound values.
      for (let i = 0; i < ids.length; i += 500) {
        const part = ids.slice(i, i + 500);
        const all = this.db.prepare(sql.replace('?', part.map(() => '?').join(','))).all(...part) as T[];
        for (const { contact_id, ...rest } of all) {
          const list = out.get(contact_id) ?? [];
          list.push(rest);
          out.set(contact_id, list);
        }
      }
      return out;
    };
    const phones = group<{ contact_id: number; is_primary: number }>(
      `SELECT contact_id, label, number_raw, number_e164, number_formatted, is_primary FROM contact_phones
       WHERE contact_id IN (?) ORDER BY is_primary DESC, id`,
    );
    const emails = group<{ contact_id: number; is_primary: number }>(
      'SELECT contact_id, label, email, is_primary FROM contact_emails WHERE contact_id IN (?) ORDER BY is_primary DESC, id',
    );
    const addresses = group<{ contact_id: number }>(
      'SELECT contact_id, label, street, zip, city, country FROM contact_addresses WHERE contact_id IN (?) ORDER BY id',
    );
    const links = group<{ contact_id: number }>(
      'SELECT contact_id, system, external_id, external_url FROM contact_links WHERE contact_id IN (?) ORDER BY id',
    );
    const flag = <T extends { is_primary: number }>(list: T[] | undefined) =>
      (list ?? []).map((x) => ({ ...x, is_primary: x.is_primary === 1 }));
    return rows.map(({ photo_file, photo_type: _type, ...r }) => ({
      ...r,
      phones: flag(phones.get(r.id) as { is_primary: number }[] | undefined),
      emails: flag(emails.get(r.id) as { is_primary: number }[] | undefined),
      addresses: addresses.get(r.id) ?? [],
      links: links.get(r.id) ?? [],
      photo_url: photo_file ? `/api/contacts/${r.id}/photo` : null,
    }));
  }

  record(tenantId: number, id: number): Record<string, unknown> | null {
    const row = this.row(tenantId, id);
    return row ? this.records([row])[0]! : null;
  }

  /**
   * The company's contacts, by name; with `q` those whose name, company or
   * e-mail contains it, or (when it is a number) one of whose numbers
   * contains its digits.
   */
  search(tenantId: number, q: string | undefined, limit: number | undefined): Record<string, unknown>[] {
    const needle = q?.trim().toLocaleLowerCase('de') ?? '';
    const params: (string | number)[] = [tenantId];
    let where = '';
    if (needle) {
      const digits = needle.replace(/[\s+()/.-]/g, '');
      const conditions = [
        "instr(fold(c.display_name || ' ' || COALESCE(c.first_name, '') || ' ' || COALESCE(c.last_name, '')), ?) > 0",
        'instr(fold(COALESCE(c.organization_name, \'\')), ?) > 0',
        'EXISTS (SELECT 1 FROM contact_emails e WHERE e.contact_id = c.id AND instr(e.email_key, ?) > 0)',
      ];
      params.push(needle, needle, needle);
      if (/^\d{3,}$/.test(digits)) {
        // "0681 12…" is found in "+49681 12…" as well.
        const national = /^0[1-9]/.test(digits) ? `49${digits.slice(1)}` : digits;
        conditions.push(
          `EXISTS (SELECT 1 FROM contact_phones p WHERE p.contact_id = c.id
             AND (instr(digits(p.number_raw), ?) > 0 OR instr(digits(COALESCE(p.number_e164, '')), ?) > 0))`,
        );
        params.push(digits, national);
      }
      where = `AND (${conditions.join(' OR ')})`;
    }
    const rows = this.db
      .prepare(
        `SELECT ${CONTACT_COLUMNS} FROM contacts c WHERE c.tenant_id = ? ${where}
         ORDER BY fold(c.display_name), c.id ${limit ? 'LIMIT ?' : ''}`,
      )
      .all(...params, ...(limit ? [limit] : [])) as ContactRow[];
    return this.records(rows);
  }

  /** The first contact of the company with one of these numbers (match keys) or e-mail addresses. */
  findExisting(tenantId: number, keys: string[], emails: string[]): number | null {
    const row = this.db
      .prepare(
        `SELECT c.id FROM contacts c WHERE c.tenant_id = ? AND (
           EXISTS (SELECT 1 FROM contact_phones p WHERE p.contact_id = c.id AND p.match_key IN (SELECT value FROM json_each(?)))
           OR EXISTS (SELECT 1 FROM contact_emails e WHERE e.contact_id = c.id AND e.email_key IN (SELECT value FROM json_each(?))))
         ORDER BY c.id LIMIT 1`,
      )
      .get(tenantId, JSON.stringify(keys), JSON.stringify(emails)) as { id: number } | undefined;
    return row?.id ?? null;
  }

  /**
   * Adds to an existing contact what the new one brings and it lacks: empty
   * fields are filled, numbers, e-mails and links it does not have are
   * appended, addresses when it has none. What it has stays: the data sheet
   * shows the merged contact for the user to decide. Answers whether anything changed.
   */
  mergeInto(tenantId: number, id: number, c: ContactInput): boolean {
    const row = this.row(tenantId, id)!;
    const [current] = this.records([row]) as {
      phones: { label: string; number_raw: string; number_e164: string | null }[];
      emails: { email: string }[];
      addresses: unknown[];
      links: { system: string; external_id: string | null }[];
    }[];
    const updates: Record<string, string> = {};
    for (const field of SCALARS) {
      if (field === 'display_name') continue;
      const value = field === 'birthday' ? birthday(c.birthday) : text(c[field]);
      if (value && !text(row[field])) updates[field] = value;
    }
    const category = text(c.relationship_type);
    if (category && category !== 'unknown' && row.relationship_type === 'unknown') updates.relationship_type = category;

    const haveKeys = new Set(current!.phones.map((p) => storedPhone(p)?.key).filter(Boolean));
    const newPhones = (c.phones ?? []).filter((p) => {
      const s = storedPhone(p);
      if (!s) return false;
      const key = s.key ?? s.raw;
      if (haveKeys.has(key)) return false;
      haveKeys.add(key);
      return true;
    });
    const haveEmails = new Set(current!.emails.map((e) => e.email.toLowerCase()));
    const newEmails = (c.emails ?? []).filter((e) => {
      const key = text(e.email)?.toLowerCase();
      if (!key || haveEmails.has(key)) return false;
      haveEmails.add(key);
      return true;
    });
    const haveLinks = new Set(current!.links.map((l) => `${l.system}\u0000${l.external_id ?? ''}`));
    const newLinks = (c.links ?? []).filter((l) => text(l.system) && !haveLinks.has(`${text(l.system)}\u0000${text(l.external_id) ?? ''}`));
    const newAddresses = current!.addresses.length === 0 ? (c.addresses ?? []) : [];

    const changed =
      Object.keys(updates).length > 0 || newPhones.length > 0 || newEmails.length > 0 || newLinks.length > 0 || newAddresses.length > 0;
    if (!changed) return false;
    const sets = Object.keys(updates).map((k) => `${k} = ?`);
    this.db
      .prepare(`UPDATE contacts SET ${[...sets, 'rev = rev + 1'].join(', ')} WHERE id = ? AND tenant_id = ?`)
      .run(...Object.values(updates), id, tenantId);
    // Appended, never primary: the contact keeps its main number and address.
    this.appendLists(id, { phones: newPhones, emails: newEmails, addresses: newAddresses, links: newLinks });
    return true;
  }

  /** Appends entries to a contact's lists (none of them primary). */
  appendLists(id: number, c: Required<Pick<ContactInput, 'phones' | 'emails' | 'addresses' | 'links'>>): void {
    const phone = this.db.prepare(
      `INSERT INTO contact_phones (contact_id, label, number_raw, number_e164, number_formatted, is_primary, match_key)
       VALUES (?, ?, ?, ?, ?, 0, ?)`,
    );
    for (const p of c.phones) {
      const s = storedPhone(p)!;
      phone.run(id, text(p.label) ?? 'other', s.raw, s.e164, text(p.number_formatted), s.key);
    }
    const email = this.db.prepare('INSERT INTO contact_emails (contact_id, label, email, email_key, is_primary) VALUES (?, ?, ?, ?, 0)');
    for (const e of c.emails) email.run(id, text(e.label) ?? 'other', text(e.email), text(e.email)!.toLowerCase());
    const address = this.db.prepare(
      'INSERT INTO contact_addresses (contact_id, label, street, zip, city, country) VALUES (?, ?, ?, ?, ?, ?)',
    );
    for (const a of c.addresses) {
      const row = [text(a.street), text(a.zip), text(a.city), text(a.country)];
      if (row.some((v) => v !== null)) address.run(id, text(a.label) ?? 'work', ...row);
    }
    const link = this.db.prepare('INSERT INTO contact_links (contact_id, system, external_id, external_url) VALUES (?, ?, ?, ?)');
    for (const l of c.links) link.run(id, text(l.system), text(l.external_id), text(l.external_url));
  }

  /** Changes the fields present in `c`; the caller has checked the revision. Answers the new revision. */
  update(tenantId: number, id: number, c: ContactInput): number {
    const updates: Record<string, string | null> = {};
    if (c.contact_type !== undefined) updates.contact_type = c.contact_type;
    for (const field of SCALARS) {
      if (c[field] === undefined) continue;
      updates[field] = field === 'birthday' ? birthday(c.birthday) : field === 'notes' ? (c.notes ?? null) : text(c[field]);
    }
    if (c.relationship_type !== undefined) updates.relationship_type = text(c.relationship_type) ?? 'unknown';
    if ('display_name' in updates && updates.display_name === null) {
      // An emptied display name falls back to the names the contact will have.
      const row = this.row(tenantId, id)!;
      const merged = { ...row, ...updates } as ContactInput;
      updates.display_name = derivedName(merged);
      if (updates.display_name === null) throw new HttpError(400, NAME_MISSING);
    }
    const sets = Object.keys(updates).map((k) => `${k} = ?`);
    const row = this.db
      .prepare(`UPDATE contacts SET ${[...sets, 'rev = rev + 1'].join(', ')} WHERE id = ? AND tenant_id = ? RETURNING rev`)
      .get(...Object.values(updates), id, tenantId) as { rev: number };
    writeLists(this.db, id, c);
    return row.rev;
  }

  /** Sets or clears the photo; answers the new revision. */
  setPhoto(tenantId: number, id: number, file: string | null, type: string | null): number {
    const row = this.db
      .prepare('UPDATE contacts SET photo_file = ?, photo_type = ?, rev = rev + 1 WHERE id = ? AND tenant_id = ? RETURNING rev')
      .get(file, type, id, tenantId) as { rev: number };
    return row.rev;
  }

  /** The company's contacts with one of their numbers equal to `key`, by id. */
  byMatchKey(tenantId: number, key: string): ContactRow[] {
    return this.db
      .prepare(
        `SELECT ${CONTACT_COLUMNS} FROM contacts c WHERE c.tenant_id = ?
           AND EXISTS (SELECT 1 FROM contact_phones p WHERE p.contact_id = c.id AND p.match_key = ?)
         ORDER BY c.id`,
      )
      .all(tenantId, key) as ContactRow[];
  }

  matchKeysOf(id: number): string[] {
    return (
      this.db.prepare('SELECT DISTINCT match_key FROM contact_phones WHERE contact_id = ? AND match_key IS NOT NULL').all(id) as {
        match_key: string;
      }[]
    ).map((r) => r.match_key);
  }

  create(tenantId: number, c: ContactInput & { display_name: string }): number {
    return insertContact(this.db, tenantId, { ...c, phones: c.phones ?? [] }, serverTimestamp(this.now()));
  }
}

/** The revision an `If-Match` header names ("3", "\"3\"" or "W/\"3\""), or null. */
export function ifMatchRevision(header: string | string[] | undefined): number | null {
  const value = Array.isArray(header) ? header[0] : header;
  const m = /^\s*(?:W\/)?"?(\d{1,15})"?\s*$/.exec(value ?? '');
  return m ? Number(m[1]) : null;
}

export function contactRoutes(app: FastifyInstance, ctx: Context, hooks: ContactHooks = NO_HISTORY): ContactStore {
  const { db } = ctx;
  const store = new ContactStore(db, ctx.now);

  // Names the caller of a ringing call: a miss is an answer, not an error.
  app.get<{ Querystring: { phone: string } }>(
    '/api/contacts/resolve',
    {
      schema: {
        querystring: {
          type: 'object',
          required: ['phone'],
          properties: { phone: { type: 'string', maxLength: 64 } },
        },
      },
    },
    async (request) => {
      const key = phoneMatchKey(request.query.phone);
      const row = key === null ? undefined : store.byMatchKey(request.auth!.tenantId, key)[0];
      if (!row) return { found: false, contact: null };
      return { found: true, contact: store.records([row])[0] };
    },
  );

  app.get<{ Querystring: { q?: string; limit?: number } }>(
    '/api/contacts',
    {
      schema: {
        querystring: {
          type: 'object',
          properties: { q: { type: 'string', maxLength: 100 }, limit: { type: 'integer', minimum: 1, maximum: 100 } },
        },
      },
    },
    async (request) => ({ contacts: store.search(request.auth!.tenantId, request.query.q, request.query.limit) }),
  );

  app.get<{ Params: { id: number } }>('/api/contacts/:id', { schema: { params: ID_PARAMS } }, async (request) => {
    const contact = store.record(request.auth!.tenantId, request.params.id);
    if (!contact) throw new HttpError(404, NOT_FOUND);
    return { contact };
  });

  // A contact with a number or e-mail address the company knows already is
  // the same person: the data goes into that contact instead of a twin.
  app.post<{ Body: ContactInput }>('/api/contacts', { schema: { body: CONTACT_BODY } }, async (request) => {
    const { tenantId } = request.auth!;
    const body = request.body;
    const name = text(body.display_name) ?? derivedName(body);
    if (name === null) throw new HttpError(400, NAME_MISSING);
    const keys = [...new Set((body.phones ?? []).map((p) => storedPhone(p)?.key).filter((k): k is string => !!k))];
    const emails = [...new Set((body.emails ?? []).map((e) => text(e.email)?.toLowerCase()).filter((e): e is string => !!e))];
    return db.transaction(() => {
      const existing = store.findExisting(tenantId, keys, emails);
      if (existing !== null) {
        store.mergeInto(tenantId, existing, body);
        return { id: existing, created: false, linked_interactions: hooks.linkInteractions(tenantId, existing, keys) };
      }
      const id = store.create(tenantId, { ...body, display_name: name });
      return { id, created: true, linked_interactions: hooks.linkInteractions(tenantId, id, keys) };
    })();
  });

  // Optimistic locking: a change made on an outdated copy would silently
  // undo what someone else saved in between.
  app.patch<{ Params: { id: number }; Body: ContactInput }>(
    '/api/contacts/:id',
    { schema: { params: ID_PARAMS, body: CONTACT_BODY } },
    async (request, reply) => {
      const { tenantId } = request.auth!;
      const { id } = request.params;
      const expected = ifMatchRevision(request.headers['if-match']);
      const answer = db.transaction(() => {
        const row = store.row(tenantId, id);
        if (!row) throw new HttpError(404, NOT_FOUND);
        if (expected !== row.rev) return { conflict: row.rev };
        const rev = store.update(tenantId, id, request.body);
        if (request.body.phones) hooks.linkInteractions(tenantId, id, store.matchKeysOf(id));
        return { rev };
      })();
      if ('conflict' in answer) return reply.code(409).send({ error: 'rev_conflict', current_rev: answer.conflict });
      return { rev: answer.rev, contact: store.record(tenantId, id) };
    },
  );

  app.get<{ Params: { id: number } }>('/api/contacts/:id/akte', { schema: { params: ID_PARAMS } }, async (request) => {
    const { tenantId } = request.auth!;
    const contact = store.record(tenantId, request.params.id);
    if (!contact) throw new HttpError(404, NOT_FOUND);
    return {
      contact_id: contact.id,
      // No job system is connected to the stand-in.
      sources: { brenna: { available: false, reason: 'nicht verbunden' } },
    };
  });

  app.get<{ Querystring: { phone: string; history_limit?: number } }>(
    '/api/resolve/by-phone',
    {
      schema: {
        querystring: {
          type: 'object',
          required: ['phone'],
          properties: {
            phone: { type: 'string', maxLength: 64 },
            history_limit: { type: 'integer', minimum: 0, maximum: 100, default: 10 },
          },
        },
      },
    },
    async (request) => {
      const { tenantId } = request.auth!;
      const key = phoneMatchKey(request.query.phone);
      const rows = key === null ? [] : store.byMatchKey(tenantId, key);
      const hub = rows.map((r) => ({
        id: r.id,
        display_name: r.display_name,
        organization_name: r.organization_name,
        notes: r.notes,
        roles: [r.job_title, CATEGORY_TEXT[r.relationship_type]].filter((x): x is string => !!x).map((role) => ({ role })),
      }));
      const history =
        key === null ? NO_HISTORY.callHistory(tenantId, '', 0) : hooks.callHistory(tenantId, key, request.query.history_limit ?? 10);
      // No job system and no ERP are connected to the stand-in.
      return { phone: request.query.phone, hub, brenna: { available: false, match: null }, erp: { available: false, customers: [] }, history };
    },
  );

  app.get('/api/addresses', async (request) => {
    const addresses = db
      .prepare(
        `SELECT a.id, a.contact_id, c.display_name, a.label, a.street, a.zip, a.city, a.country
         FROM contact_addresses a JOIN contacts c ON c.id = a.contact_id
         WHERE c.tenant_id = ? ORDER BY fold(c.display_name), a.id`,
      )
      .all(request.auth!.tenantId);
    return { addresses };
  });

  return store;
}
