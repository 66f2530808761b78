// The label, category and link-system tables of the address book. An id that
// is not in its table is shown (and offered for selection) as it stands, so
// that values written by another program survive a round trip.

export interface LabelOption {
  id: string;
  text: string;
}

export const PHONE_LABELS: readonly LabelOption[] = [
  { id: 'main', text: 'Zentrale' },
  { id: 'direct', text: 'Durchwahl' },
  { id: 'work', text: 'Geschäftlich' },
  { id: 'mobile', text: 'Mobil' },
  { id: 'home', text: 'Privat' },
  { id: 'private_mobile', text: 'Privathandy' },
  { id: 'fax', text: 'Fax' },
  { id: 'other', text: 'Sonstige' },
];

export const EMAIL_LABELS: readonly LabelOption[] = [
  { id: 'work', text: 'Geschäftlich' },
  { id: 'private', text: 'Privat' },
  { id: 'other', text: 'Sonstige' },
];

export const ADDRESS_LABELS: readonly LabelOption[] = [
  { id: 'work', text: 'Firma' },
  { id: 'home', text: 'Privat' },
  { id: 'billing', text: 'Rechnung' },
  { id: 'delivery', text: 'Lieferung' },
  { id: 'other', text: 'Sonstige' },
];

export const CATEGORIES: readonly LabelOption[] = [
  { id: 'unknown', text: 'unbekannt' },
  { id: 'customer', text: 'Kunde' },
  { id: 'supplier', text: 'Lieferant' },
  { id: 'partner', text: 'Partner' },
  { id: 'prospect', text: 'Interessent' },
  { id: 'private', text: 'privat' },
  { id: 'internal', text: 'intern' },
];

export const LINK_SYSTEMS: readonly LabelOption[] = [
  { id: 'brenna', text: 'brenna' },
  { id: 'erp', text: 'ERP' },
  { id: 'ticket', text: 'Ticketsystem' },
  { id: 'varnel', text: 'varnel' },
  { id: 'tavrin', text: 'Tavrin' },
];

/** The shown text of an id, or the id itself when the table does not know it. */
export function labelText(table: readonly LabelOption[], id: string | null | undefined): string {
  const value = id ?? '';
  return table.find((o) => o.id === value)?.text ?? value;
}

/** The table as offered in a selection, with an unknown current value kept as an option of its own. */
export function labelOptions(table: readonly LabelOption[], current: string | null | undefined): readonly LabelOption[] {
  if (!current || table.some((o) => o.id === current)) return table;
  return [...table, { id: current, text: current }];
}
