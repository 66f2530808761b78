// The data sheet's editable copy of a contact and the request body made from
// it. Kept apart from the sheet so that the rules for names, trimming and
// merging can be checked without a view or a service.
import type { ContactRecord } from '../api';

export interface PhoneRow {
  label: string;
  value: string;
}

export interface EmailRow {
  label: string;
  value: string;
}

export interface AddressRow {
  label: string;
  street: string;
  zip: string;
  city: string;
  country: string;
}

export interface ContactForm {
  contact_type: string;
  display_name: string;
  first_name: string;
  last_name: string;
  organization_name: string;
  job_title: string;
  relationship_type: string;
  website: string;
  birthday: string;
  notes: string;
  phones: PhoneRow[];
  emails: EmailRow[];
  addresses: AddressRow[];
}

/** The text fields a user types into (the lists and the two selections aside). */
export type FormTextField = 'display_name' | 'first_name' | 'last_name' | 'organization_name' | 'job_title' | 'website' | 'birthday' | 'notes';

export function emptyForm(): ContactForm {
  return {
    contact_type: 'person',
    display_name: '',
    first_name: '',
    last_name: '',
    organization_name: '',
    job_title: '',
    relationship_type: 'unknown',
    website: '',
    birthday: '',
    notes: '',
    phones: [],
    emails: [],
    addresses: [],
  };
}

const str = (v: unknown): string => (typeof v === 'string' ? v : v === null || v === undefined ? '' : String(v));

/** An E.164 form is shown as such; a stored number without one keeps what was typed. */
export function phoneValue(p: { number_e164?: string | null; number_raw?: string | null }): string {
  const e164 = str(p.number_e164);
  if (e164.startsWith('+')) return e164;
  return str(p.number_raw) || e164;
}

export function formFromRecord(r: ContactRecord): ContactForm {
  return {
    contact_type: r.contact_type || 'person',
    display_name: str(r.display_name),
    first_name: str(r.first_name),
    last_name: str(r.last_name),
    organization_name: str(r.organization_name),
    job_title: str(r.job_title),
    relationship_type: r.relationship_type || 'unknown',
    website: str(r.website),
    birthday: str(r.birthday).slice(0, 10),
    notes: str(r.notes),
    phones: (r.phones ?? []).map((p) => ({ label: p.label || 'other', value: phoneValue(p) })),
    emails: (r.emails ?? []).map((e) => ({ label: e.label || 'other', value: str(e.email) })),
    addresses: (r.addresses ?? []).map((a) => ({
      label: a.label || 'other',
      street: str(a.street),
      zip: str(a.zip),
      city: str(a.city),
      country: str(a.country),
    })),
  };
}

/** First and last name joined by a blank, else the organisation name. */
export function derivedName(f: Pick<ContactForm, 'first_name' | 'last_name' | 'organization_name'>): string {
  const person = [f.first_name.trim(), f.last_name.trim()].filter(Boolean).join(' ');
  return person || f.organization_name.trim();
}

/** A stored display name that the names would not give was typed by hand and is left alone. */
export function nameTypedByHand(f: ContactForm): boolean {
  const shown = f.display_name.trim();
  return shown !== '' && shown !== derivedName(f);
}

/**
 * One typed change. While the display name follows the names, a change of
 * first name, last name or company carries it along; typing in the display
 * name itself stops that.
 */
export function editField(f: ContactForm, byHand: boolean, field: FormTextField, value: string): { form: ContactForm; byHand: boolean } {
  const next = { ...f, [field]: value };
  if (field === 'display_name') return { form: next, byHand: true };
  if (!byHand && (field === 'first_name' || field === 'last_name' || field === 'organization_name')) {
    next.display_name = derivedName(next);
  }
  return { form: next, byHand };
}

const orNull = (v: string): string | null => v.trim() || null;

export interface PhoneBody {
  label: string;
  raw: string;
  number_raw: string;
  is_primary: boolean;
}

export interface ContactBody {
  contact_type: string;
  display_name: string;
  first_name: string | null;
  last_name: string | null;
  organization_name: string | null;
  job_title: string | null;
  website: string | null;
  birthday: string | null;
  relationship_type: string;
  notes: string;
  phones: PhoneBody[];
  emails: { label: string; email: string; is_primary: boolean }[];
  addresses: { label: string; street: string | null; zip: string | null; city: string | null; country: string | null }[];
  origin_source?: 'tavrin';
}

/** What create and save send; `create` adds where the contact came from. */
export function contactBody(f: ContactForm, { create = false }: { create?: boolean } = {}): ContactBody {
  const phones = f.phones
    .map((p) => ({ label: p.label, value: p.value.trim() }))
    .filter((p) => p.value !== '')
    .map((p, i) => ({ label: p.label, raw: p.value, number_raw: p.value, is_primary: i === 0 }));
  const emails = f.emails
    .map((e) => ({ label: e.label, email: e.value.trim() }))
    .filter((e) => e.email !== '')
    .map((e, i) => ({ ...e, is_primary: i === 0 }));
  const addresses = f.addresses
    .filter((a) => a.street.trim() || a.city.trim() || a.zip.trim())
    .map((a) => ({ label: a.label, street: orNull(a.street), zip: orNull(a.zip), city: orNull(a.city), country: orNull(a.country) }));
  const body: ContactBody = {
    contact_type: f.contact_type,
    display_name: f.display_name.trim() || derivedName(f),
    first_name: orNull(f.first_name),
    last_name: orNull(f.last_name),
    organization_name: orNull(f.organization_name),
    job_title: orNull(f.job_title),
    website: orNull(f.website),
    birthday: orNull(f.birthday),
    relationship_type: f.relationship_type.trim() || 'unknown',
    notes: f.notes,
    phones,
    emails,
    addresses,
  };
  if (create) body.origin_source = 'tavrin';
  return body;
}

// A legal form as a whole word: "GmbH", "e.V.", "e. K.", "Ltd" — but not the
// "AG" inside "AGB" or the "se" inside "Sense".
const LEGAL_FORM = /(?:^|[\s.,()-])(?:gmbh|mbh|ag|ug|kg|ohg|gbr|kgaa|e\.?\s?k\.?|e\.?\s?v\.?|ltd|inc|se)(?=$|[\s.,()-])/i;

export function isLegalForm(name: string): boolean {
  return LEGAL_FORM.test(name);
}

/** Placeholders a call card hands over when it knows no name. */
const NO_NAME = 'Unbekannt';

/**
 * The form for a number that is in no contact yet: the number as a business
 * number, and a caller name placed as a company when it carries a legal form,
 * else as a person's names.
 */
export function formForNumber(phone: string, name?: string | null): ContactForm {
  const f = emptyForm();
  const number = phone.trim();
  if (number) f.phones = [{ label: 'work', value: number }];
  const given = (name ?? '').trim();
  if (!given || given === NO_NAME || given === number) return f;
  if (isLegalForm(given)) {
    f.contact_type = 'organization';
    f.organization_name = given;
  } else {
    const words = given.split(/\s+/);
    if (words.length === 1) f.last_name = given;
    else {
      f.first_name = words[0]!;
      f.last_name = words.slice(1).join(' ');
    }
  }
  f.display_name = given;
  return f;
}

/**
 * After the service merged a new contact into an existing one: what the user
 * typed wins where it says something, so nothing typed is lost; the numbers
 * and addresses are the service's merged lists.
 */
export function mergeTyped(loaded: ContactForm, typed: ContactForm): ContactForm {
  const out: ContactForm = { ...loaded };
  const fields: FormTextField[] = ['display_name', 'first_name', 'last_name', 'organization_name', 'job_title', 'website', 'birthday'];
  for (const k of fields) if (typed[k].trim()) out[k] = typed[k];
  // The defaults of the two selections say nothing about what the user meant.
  if (typed.relationship_type && typed.relationship_type !== 'unknown') out.relationship_type = typed.relationship_type;
  if (typed.contact_type && typed.contact_type !== 'person') out.contact_type = typed.contact_type;
  const a = loaded.notes;
  const b = typed.notes;
  if (b.trim() && a !== b) out.notes = a.trim() ? `${a}\n${b}` : b;
  return out;
}

/** A phone as the service stores it, for a change that only adds a number. */
export function phonesWithNew(
  stored: ContactRecord['phones'],
  number: string,
): { label: string; raw: string; number_raw: string; is_primary: boolean }[] {
  const kept = (stored ?? []).map((p) => {
    const raw = str(p.number_raw) || str(p.number_e164);
    return { label: p.label || 'work', raw, number_raw: raw, is_primary: !!p.is_primary };
  });
  const n = number.trim();
  return [...kept, { label: 'work', raw: n, number_raw: n, is_primary: kept.length === 0 }];
}
