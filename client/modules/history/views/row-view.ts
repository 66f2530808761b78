// What every list view needs of a row beyond the row itself: the contact it
// belongs to (name and numbers from the address book), the dial request of a
// call-back, and the texts of the second lines. Pure, shared by the table,
// the day list and the compact list.
import type { DialRequest } from '../../../core/frame/module-descriptor';
import type { ContactEntry } from '../../contacts';
import type { InteractionRow } from '../rows';
import { HISTORY_TEXTS as T } from '../texts';

export function contactOf(row: InteractionRow, contacts: readonly ContactEntry[]): ContactEntry | null {
  return row.contactId === null ? null : (contacts.find((c) => c.id === row.contactId) ?? null);
}

export function displayName(row: InteractionRow, contact: ContactEntry | null): string {
  return contact?.name && contact.name !== '—' ? contact.name : row.fallbackName;
}

/** The contact's first number (its E.164 form first), else the row's. */
export function displayNumber(row: InteractionRow, contact: ContactEntry | null): string | null {
  const tel = contact?.tel[0];
  return tel?.e164 || tel?.number || row.phone;
}

/** A call-back: the row's number, else the contact with its numbers; null when neither has one. */
export function callBackTarget(row: InteractionRow, contact: ContactEntry | null): DialRequest | null {
  const name = contact?.name ?? row.fallbackName;
  if (row.phone) return { number: row.phone, name, company: contact?.company ?? null };
  if (contact && contact.tel.length) return { name, company: contact.company, phones: contact.tel.map((t) => ({ number: t.number, e164: t.e164 })) };
  return null;
}

/** The day list's tooltip: number or company, the line, who answered. */
export function rowTooltip(row: InteractionRow, contact: ContactEntry | null): string {
  const parts = [displayNumber(row, contact) || contact?.company || '', row.viaGroup ? T.via(row.viaGroup) : '', row.answeredBy ? T.answeredBy(row.answeredBy) : ''];
  return parts.filter(Boolean).join(' · ');
}

/** The day list's second line: the number when it differs from the name, else the company, else the line. */
export function secondLine(row: InteractionRow, contact: ContactEntry | null): string {
  const name = displayName(row, contact);
  const number = displayNumber(row, contact);
  if (number && number !== name) return number;
  if (contact?.company) return contact.company;
  return row.viaGroup ? T.via(row.viaGroup) : '';
}

/** The compact list's meta line. */
export function metaLine(row: InteractionRow): string {
  const parts = [row.viaGroup ? T.via(row.viaGroup) : ''];
  if (row.partner) parts.push(row.direction === 'out' ? T.dialledBy(row.partner) : T.answeredBy(row.partner));
  return parts.filter(Boolean).join(' · ');
}
