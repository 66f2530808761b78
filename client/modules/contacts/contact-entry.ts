// The list form of a contact: what lists, searches and the caller lookup read,
// built once per load so that a keystroke in a list of thousands does not
// convert records again.
import { avatarColour, initialsOf } from '../../core/avatar';
import type { ContactRecord } from './api';
import { CATEGORIES, PHONE_LABELS, labelText } from './labels';

export interface ContactTel {
  /** The label's shown text ("Mobil", "Zentrale", …; "mobil" when the phone has none). */
  label: string;
  /** As formatted by the service, else E.164, else as typed. */
  number: string;
  e164: string;
}

export interface ContactEntry {
  id: number;
  name: string;
  company: string;
  role: string;
  initials: string;
  bg: string;
  photo: string | null;
  favorite: boolean;
  tel: ContactTel[];
  email: string;
  birthday: string;
  note: string;
}

export function toContactEntry(record: ContactRecord): ContactEntry {
  const name = record.display_name?.trim() ? record.display_name : '';
  return {
    id: record.id,
    name: name || '—',
    company: record.organization_name ?? '',
    // Every contact without a category carries "unknown": shown, it would
    // fill the list with a word that says nothing, and in English.
    role: record.job_title || (record.relationship_type && record.relationship_type !== 'unknown' ? labelText(CATEGORIES, record.relationship_type) : ''),
    initials: initialsOf(name),
    bg: avatarColour(record.id),
    photo: record.photo_url || null,
    favorite: false,
    tel: (record.phones ?? []).map((p) => ({
      label: p.label ? labelText(PHONE_LABELS, p.label) : 'mobil',
      number: p.number_formatted || p.number_e164 || p.number_raw || '',
      e164: p.number_e164 ?? '',
    })),
    email: record.emails?.[0]?.email ?? '',
    birthday: record.birthday ? record.birthday.slice(0, 10) : '',
    note: record.notes ?? '',
  };
}
