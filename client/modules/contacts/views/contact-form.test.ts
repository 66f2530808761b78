import { describe, expect, it } from 'vitest';
import {
  contactBody,
  derivedName,
  editField,
  emptyForm,
  formForNumber,
  formFromRecord,
  isLegalForm,
  mergeTyped,
  nameTypedByHand,
  phonesWithNew,
  type ContactForm,
} from './contact-form';

const form = (over: Partial<ContactForm>): ContactForm => ({ ...emptyForm(), ...over });

describe('form from a stored contact', () => {
  it.each([
    [{ number_e164: '+496811234567', number_raw: '0681 1234567' }, '+496811234567'],
    [{ number_e164: '6811234567', number_raw: '0681 1234567' }, '0681 1234567'],
    [{ number_e164: '6811234567' }, '6811234567'],
    [{ number_raw: '**21' }, '**21'],
    [{}, ''],
  ])('phone %j shows "%s"', (phone, value) => {
    expect(formFromRecord({ id: 1, phones: [phone] }).phones).toEqual([{ label: 'other', value }]);
  });

  it('fills defaults for what is missing and cuts the birthday to its date', () => {
    const f = formFromRecord({
      id: 1,
      display_name: 'Anna',
      birthday: '1980-02-29T00:00:00Z',
      emails: [{ email: 'a@x.de' }],
      addresses: [{ city: 'Saarbrücken', label: 'home' }],
    });
    expect(f).toMatchObject({ contact_type: 'person', relationship_type: 'unknown', first_name: '', notes: '', birthday: '1980-02-29' });
    expect(f.emails).toEqual([{ label: 'other', value: 'a@x.de' }]);
    expect(f.addresses).toEqual([{ label: 'home', street: '', zip: '', city: 'Saarbrücken', country: '' }]);
  });
});

describe('derived name', () => {
  it.each([
    [{ first_name: ' Anna ', last_name: 'Schmidt', organization_name: 'ACME' }, 'Anna Schmidt'],
    [{ first_name: '', last_name: 'Schmidt', organization_name: 'ACME' }, 'Schmidt'],
    [{ first_name: ' ', last_name: '', organization_name: ' ACME GmbH ' }, 'ACME GmbH'],
    [{ first_name: '', last_name: '', organization_name: '' }, ''],
  ])('%j gives "%s"', (names, name) => {
    expect(derivedName(names)).toBe(name);
  });

  it.each([
    ['Anna Schmidt', false],
    ['  ', false],
    ['Frau Schmidt', true],
  ])('display name "%s" typed by hand: %s', (display_name, byHand) => {
    expect(nameTypedByHand(form({ first_name: 'Anna', last_name: 'Schmidt', display_name }))).toBe(byHand);
  });

  it('follows name changes until the display name itself is typed in', () => {
    let s = { form: emptyForm(), byHand: false };
    s = editField(s.form, s.byHand, 'first_name', 'Anna');
    s = editField(s.form, s.byHand, 'last_name', 'Schmidt');
    expect(s.form.display_name).toBe('Anna Schmidt');
    s = editField(s.form, s.byHand, 'display_name', 'Anni');
    s = editField(s.form, s.byHand, 'organization_name', 'ACME');
    s = editField(s.form, s.byHand, 'last_name', 'Meier');
    expect(s).toMatchObject({ byHand: true, form: { display_name: 'Anni', last_name: 'Meier' } });
  });

  it('a job title does not touch the display name', () => {
    const s = editField(form({ first_name: 'Anna', display_name: 'Anna' }), false, 'job_title', 'Chefin');
    expect(s.form.display_name).toBe('Anna');
  });
});

describe('request body', () => {
  it('trims, turns empty into null, keeps only filled rows and marks the first as primary', () => {
    const f = form({
      first_name: ' Anna ',
      last_name: 'Schmidt',
      organization_name: '  ',
      website: ' x.de ',
      relationship_type: '',
      notes: '  so getippt \n',
      phones: [
        { label: 'mobile', value: '  ' },
        { label: 'work', value: ' 0681 123 ' },
        { label: 'fax', value: '0681 124' },
      ],
      emails: [
        { label: 'work', value: '' },
        { label: 'private', value: ' a@x.de ' },
      ],
      addresses: [
        { label: 'work', street: '', zip: '', city: '', country: 'DE' },
        { label: 'home', street: ' Hauptstr. 1 ', zip: '', city: 'Berlin', country: ' ' },
      ],
    });
    expect(contactBody(f)).toEqual({
      contact_type: 'person',
      display_name: 'Anna Schmidt',
      first_name: 'Anna',
      last_name: 'Schmidt',
      organization_name: null,
      job_title: null,
      website: 'x.de',
      birthday: null,
      relationship_type: 'unknown',
      notes: '  so getippt \n',
      phones: [
        { label: 'work', raw: '0681 123', number_raw: '0681 123', is_primary: true },
        { label: 'fax', raw: '0681 124', number_raw: '0681 124', is_primary: false },
      ],
      emails: [{ label: 'private', email: 'a@x.de', is_primary: true }],
      addresses: [{ label: 'home', street: 'Hauptstr. 1', zip: null, city: 'Berlin', country: null }],
    });
  });

  it('a typed display name is sent trimmed; create says where the contact came from', () => {
    const f = form({ display_name: ' Frau S. ', last_name: 'Schmidt' });
    expect(contactBody(f).display_name).toBe('Frau S.');
    expect(contactBody(f)).not.toHaveProperty('origin_source');
    expect(contactBody(f, { create: true }).origin_source).toBe('tavrin');
  });
});

describe('legal form', () => {
  it.each([
    ['Müller Bau GmbH', true],
    ['GmbH', true],
    ['Schmidt & Co. KG', true],
    ['Schmidt GmbH & Co. KGaA', true],
    ['Meyer OHG', true],
    ['Kanzlei Roth GbR', true],
    ['Start UG (haftungsbeschränkt)', true],
    ['Haus-AG', true],
    ['Dach AG, Werk 2', true],
    ['Sportverein e.V.', true],
    ['Sportverein e. V.', true],
    ['Sportverein eV', true],
    ['Blumen Klein e.K.', true],
    ['Blumen Klein e K', true],
    ['Acme Ltd.', true],
    ['Acme Inc', true],
    ['Stahl SE', true],
    ['(GMBH)', true],
    ['AGB Meyer', false],
    ['Anna Maria Schmidt', false],
    ['Gmbhaus', false],
    ['Sense Schmidt', false],
    ['Kagel', false],
    ['Inca Ltdx', false],
    ['Eva Klein', false],
  ])('"%s": %s', (name, yes) => {
    expect(isLegalForm(name)).toBe(yes);
  });
});

describe('form for an unknown number', () => {
  it.each([
    ['Müller Bau GmbH', { contact_type: 'organization', organization_name: 'Müller Bau GmbH', first_name: '', last_name: '' }],
    ['Anna Maria Schmidt', { contact_type: 'person', first_name: 'Anna', last_name: 'Maria Schmidt', organization_name: '' }],
    ['Schmidt', { contact_type: 'person', first_name: '', last_name: 'Schmidt' }],
    ['  Anna   Schmidt ', { first_name: 'Anna', last_name: 'Schmidt', display_name: 'Anna   Schmidt' }],
  ])('"%s" is placed', (name, expected) => {
    const f = formForNumber('0681 1234567', name);
    expect(f).toMatchObject({ display_name: name.trim(), ...expected });
    expect(f.phones).toEqual([{ label: 'work', value: '0681 1234567' }]);
  });

  it.each([['Unbekannt'], ['0681 1234567'], [''], [null]])('name %j is no name', (name) => {
    const f = formForNumber('0681 1234567', name);
    expect(f).toMatchObject({ display_name: '', first_name: '', last_name: '', organization_name: '', contact_type: 'person' });
  });
});

describe('merge after the service joined the new contact into an existing one', () => {
  const loaded = form({
    display_name: 'Hans Müller',
    first_name: 'Hans',
    last_name: 'Müller',
    organization_name: 'Alt GmbH',
    relationship_type: 'supplier',
    notes: 'alte Notiz',
    phones: [{ label: 'mobile', value: '+491701' }, { label: 'work', value: '0681 1' }],
  });

  it('typed values win where they say something', () => {
    const typed = form({
      display_name: 'Hans Müller',
      first_name: '',
      last_name: 'Müller',
      organization_name: 'Neu GmbH',
      job_title: 'Chef',
      relationship_type: 'customer',
      notes: 'neue Notiz',
      phones: [{ label: 'work', value: '0681 1' }],
    });
    const m = mergeTyped(loaded, typed);
    expect(m).toMatchObject({
      first_name: 'Hans',
      last_name: 'Müller',
      organization_name: 'Neu GmbH',
      job_title: 'Chef',
      relationship_type: 'customer',
      notes: 'alte Notiz\nneue Notiz',
    });
    expect(m.phones).toEqual(loaded.phones);
  });

  it.each([
    ['unknown category and person type keep the stored ones', form({}), { relationship_type: 'supplier', contact_type: 'person', notes: 'alte Notiz' }],
    ['equal notes are not doubled', form({ notes: 'alte Notiz' }), { notes: 'alte Notiz' }],
    ['an organisation typed wins', form({ contact_type: 'organization' }), { contact_type: 'organization' }],
  ])('%s', (_what, typed, expected) => {
    expect(mergeTyped(loaded, typed)).toMatchObject(expected);
  });

  it('typed notes become the notes when none were stored', () => {
    expect(mergeTyped(form({}), form({ notes: 'neu' })).notes).toBe('neu');
  });
});

describe('adding a number to an existing contact', () => {
  it('keeps the stored numbers with their labels and adds the new one as business number', () => {
    expect(
      phonesWithNew(
        [
          { label: 'mobile', number_raw: '0170 1', number_e164: '+491701', is_primary: true },
          { number_e164: '+49681' },
        ],
        ' 0681 999 ',
      ),
    ).toEqual([
      { label: 'mobile', raw: '0170 1', number_raw: '0170 1', is_primary: true },
      { label: 'work', raw: '+49681', number_raw: '+49681', is_primary: false },
      { label: 'work', raw: '0681 999', number_raw: '0681 999', is_primary: false },
    ]);
  });

  it('the only number is the primary one', () => {
    expect(phonesWithNew(undefined, '0681 999')).toEqual([{ label: 'work', raw: '0681 999', number_raw: '0681 999', is_primary: true }]);
  });
});
