import { describe, expect, it } from 'vitest';
import type { ContactEntry } from '../contacts';
import { consentOf, suggestions, takeTyped } from './participant-picker';

const contact = (id: number, name: string, extra: Partial<ContactEntry> = {}) =>
  ({ id, name, email: '', tel: [], ...extra }) as unknown as ContactEntry;
const colleagues = [
  { id: 1, ext: '11', name: 'Anna Berg' },
  { id: 2, ext: '12', name: 'Jan Annecke' },
];
const contacts = [
  contact(5, 'Hanna Kunde', { email: 'hanna@kunde.de', tel: [{ label: 'Mobil', number: '0151', e164: '+49151' }] }),
  contact(6, 'anna berg'),
];

describe('participant suggestions', () => {
  it('offers colleagues, then contacts, holding the text, once per name, and not those already chosen', () => {
    expect(suggestions('ANN', colleagues, contacts, [{ name: ' jan annecke ' }])).toEqual([
      { kind: 'kollege', participant: { name: 'Anna Berg', quelle: 'kollege' } },
      { kind: 'kontakt', participant: { name: 'Hanna Kunde', contact_id: 5, quelle: 'kontakt', email: 'hanna@kunde.de', phone_e164: '+49151' } },
    ]);
  });

  it('waits for two characters and offers at most eight', () => {
    expect(suggestions('a', colleagues, contacts, [])).toEqual([]);
    const many = Array.from({ length: 12 }, (_, i) => contact(i, `Müller ${i}`));
    expect(suggestions('mü', [], many, [])).toHaveLength(8);
  });

  it('Enter takes the first suggestion, else the typed name, and nothing twice', () => {
    const offered = suggestions('han', colleagues, contacts, []);
    expect(takeTyped('han', offered, [])).toMatchObject({ name: 'Hanna Kunde', quelle: 'kontakt' });
    expect(takeTyped('  Frau Okafor ', [], [])).toEqual({ name: 'Frau Okafor' });
    expect(takeTyped('frau okafor', [], [{ name: 'Frau Okafor' }])).toBeNull();
    expect(takeTyped('   ', [], [])).toBeNull();
  });

  it('matches a consent to a participant by trimmed, case-insensitive name', () => {
    const consents = [{ name: ' ANNA berg', art: 'elektronisch' }];
    expect(consentOf('Anna Berg ', consents)).toBe(consents[0]);
    expect(consentOf('Anna', consents)).toBeUndefined();
  });
});
