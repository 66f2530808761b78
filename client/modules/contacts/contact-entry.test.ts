import { describe, expect, it } from 'vitest';
import { toContactEntry } from './contact-entry';

describe('toContactEntry', () => {
  it('takes the list fields of a full record', () => {
    const e = toContactEntry({
      id: 12,
      display_name: 'Anna Maria Becker',
      organization_name: 'Becker Bau GmbH',
      job_title: 'Einkauf',
      relationship_type: 'customer',
      photo_url: '/api/contacts/12/photo?v=3',
      birthday: '1980-04-02T00:00:00Z',
      notes: 'ruft gern früh an',
      emails: [{ email: 'a@becker.example' }, { email: 'b@becker.example' }],
      phones: [
        { label: 'main', number_raw: '0681 123', number_e164: '+49681123', number_formatted: '0681 123-0' },
        { label: 'weird', number_e164: '+49170555' },
        { number_raw: '0170 666' },
      ],
    });
    expect(e).toEqual({
      id: 12,
      name: 'Anna Maria Becker',
      company: 'Becker Bau GmbH',
      role: 'Einkauf',
      initials: 'AB',
      bg: 'bg-pink',
      photo: '/api/contacts/12/photo?v=3',
      favorite: false,
      tel: [
        { label: 'Zentrale', number: '0681 123-0', e164: '+49681123' },
        { label: 'weird', number: '+49170555', e164: '+49170555' },
        { label: 'mobil', number: '0170 666', e164: '' },
      ],
      email: 'a@becker.example',
      birthday: '1980-04-02',
      note: 'ruft gern früh an',
    });
  });

  it('fills the gaps of a bare record', () => {
    const e = toContactEntry({ id: 3, relationship_type: 'supplier' });
    expect(e).toMatchObject({ name: '—', initials: '?', company: '', role: 'Lieferant', photo: null, tel: [], email: '', birthday: '', note: '' });
    expect(toContactEntry({ id: 4, display_name: '  ' }).name).toBe('—');
    expect(toContactEntry({ id: 5, relationship_type: 'unknown' }).role).toBe('');
    expect(toContactEntry({ id: 6, relationship_type: 'reseller' }).role).toBe('reseller');
  });
});
