import type { FastifyInstance } from 'fastify';
import type { Context } from './context.ts';
import type { Db } from './db.ts';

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

export interface ContactPhoneSeed {
  label: string;
  number_raw: string;
  number_e164?: string;
  number_formatted?: string;
  is_primary?: boolean;
}

export interface ContactSeed {
  contact_type?: 'person' | 'organization';
  display_name: string;
  first_name?: string;
  last_name?: string;
  organization_name?: string;
  job_title?: string;
  relationship_type?: string;
  notes?: string;
  phones: ContactPhoneSeed[];
}

export function insertContact(db: Db, tenantId: number, c: ContactSeed, createdAt: string): number {
  const id = Number(
    db
      .prepare(
        `INSERT INTO contacts (tenant_id, contact_type, display_name, first_name, last_name, organization_name,
                               job_title, relationship_type, notes, created_at)
         VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)`,
      )
      .run(
        tenantId,
        c.contact_type ?? 'person',
        c.display_name,
        c.first_name ?? null,
        c.last_name ?? null,
        c.organization_name ?? null,
        c.job_title ?? null,
        c.relationship_type ?? 'unknown',
        c.notes ?? null,
        createdAt,
      ).lastInsertRowid,
  );
  const phone = db.prepare(
    `INSERT INTO contact_phones (contact_id, label, number_raw, number_e164, number_formatted, is_primary, match_key)
     VALUES (?, ?, ?, ?, ?, ?, ?)`,
  );
  for (const p of c.phones) {
    phone.run(
      id,
      p.label,
      p.number_raw,
      p.number_e164 ?? null,
      p.number_formatted ?? null,
      p.is_primary ? 1 : 0,
      phoneMatchKey(p.number_e164 ?? '') ?? phoneMatchKey(p.number_raw),
    );
  }
  return id;
}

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
  notes: string | null;
}

interface PhoneRow {
  label: string;
  number_raw: string;
  number_e164: string | null;
  number_formatted: string | null;
  is_primary: number;
}

export function contactRoutes(app: FastifyInstance, ctx: Context): void {
  const { db } = ctx;
  const byKey = db.prepare(
    `SELECT c.id, c.rev, c.contact_type, c.display_name, c.first_name, c.last_name, c.organization_name,
            c.job_title, c.relationship_type, c.notes
     FROM contact_phones p JOIN contacts c ON c.id = p.contact_id
     WHERE c.tenant_id = ? AND p.match_key = ?
     ORDER BY p.is_primary DESC, c.id LIMIT 1`,
  );
  const phonesOf = db.prepare(
    `SELECT label, number_raw, number_e164, number_formatted, is_primary FROM contact_phones
     WHERE contact_id = ? ORDER BY is_primary DESC, id`,
  );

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
      const row = key === null ? undefined : (byKey.get(request.auth!.tenantId, key) as ContactRow | undefined);
      if (!row) return { found: false, contact: null };
      const phones = (phonesOf.all(row.id) as PhoneRow[]).map((p) => ({ ...p, is_primary: p.is_primary === 1 }));
      return { found: true, contact: { ...row, phones } };
    },
  );
}
