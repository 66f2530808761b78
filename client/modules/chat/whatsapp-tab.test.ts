import { afterEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from '../../core/api';
import type { ContactRecord } from '../contacts';
import { createWhatsAppTab, manualNumber, waHitOf, waOpenErrorText, type WhatsAppTabDeps } from './whatsapp-tab';

const contact = (phones: ContactRecord['phones'], extra: Partial<ContactRecord> = {}): ContactRecord => ({ id: 4, display_name: 'Anna Roth', phones, ...extra });

function tab(answers: Record<string, unknown> = {}, contactSearch: WhatsAppTabDeps['contactSearch'] = async () => ({ contacts: [] })) {
  const chatRpc = vi.fn(async (action: string) => {
    const a = answers[action];
    if (a instanceof Error) throw a;
    return { data: a };
  }) as unknown as WhatsAppTabDeps['chatRpc'] & ReturnType<typeof vi.fn>;
  const alert = vi.fn();
  const search = vi.fn(contactSearch);
  return { wa: createWhatsAppTab({ chatRpc, contactSearch: search, alert }), chatRpc, alert, search };
}

describe('the number a contact is written to', () => {
  it.each([
    ['primary E.164 form', [{ number_raw: '030 1', number_e164: '+49301' }, { number_raw: '0171 2', number_e164: '+491712', number_formatted: '+49 171 2', is_primary: true }], { to: '+491712', shown: '+49 171 2' }],
    ['primary without E.164: as stored', [{ number_raw: '0301' }, { number_raw: ' 0171 2 ', is_primary: true }], { to: '0171 2', shown: '0171 2' }],
    ['no primary: the first one', [{ number_raw: '0301', number_e164: '+49301' }, { number_raw: '0302' }], { to: '+49301', shown: '0301' }],
    ['a primary entry without a number is passed over', [{ number_raw: ' ', is_primary: true }, { number_raw: '0302' }], { to: '0302', shown: '0302' }],
    ['only the E.164 form', [{ number_e164: '+49301' }], { to: '+49301', shown: '+49301' }],
  ])('%s', (_name, phones, want) => {
    expect(waHitOf(contact(phones))).toEqual({ id: 4, name: 'Anna Roth', ...want });
  });

  it.each([
    ['no phones', undefined],
    ['only empty entries', [{ number_raw: '', number_e164: '' }, { label: 'work' }]],
  ])('a contact with %s is not offered', (_name, phones) => {
    expect(waHitOf(contact(phones))).toBeNull();
  });

  it('names the contact by display name, else first and last name, else the company', () => {
    const phones = [{ number_raw: '0301' }];
    expect(waHitOf(contact(phones, { display_name: '', first_name: 'Kurt', last_name: 'Holz' }))?.name).toBe('Kurt Holz');
    expect(waHitOf(contact(phones, { display_name: undefined, organization_name: 'Holz KG' }))?.name).toBe('Holz KG');
  });

  it.each([
    ['  +49 171 2345678 ', '+49 171 2345678'],
    ['0171/2345678', '0171/2345678'],
    ['   ', null],
    ['', null],
  ])('typed %j is sent as %j', (typed, sent) => {
    expect(manualNumber(typed)).toBe(sent);
  });
});

describe('createWhatsAppTab', () => {
  afterEach(() => vi.useRealTimers());

  it('preselects a single account and leaves the choice open with several; a failed load means no accounts', async () => {
    const one = tab({ wa_web_my_accounts: [{ id: 3, label: 'Büro', self_e164: '+49301' }] });
    await one.wa.loadAccounts();
    expect(one.wa.state.get()).toMatchObject({ accountId: 3, accounts: [{ id: 3 }] });

    const two = tab({ wa_web_my_accounts: [{ id: 3, label: 'Büro' }, { id: 5, label: 'Lager' }] });
    await two.wa.loadAccounts();
    expect(two.wa.state.get().accountId).toBeNull();
    expect(await two.wa.open('+49301')).toBeNull();
    expect(two.chatRpc).not.toHaveBeenCalledWith('wa_web_open', expect.anything());
    two.wa.chooseAccount(5);
    expect(two.wa.state.get().accountId).toBe(5);

    const broken = tab({ wa_web_my_accounts: new ApiError('x', 503, {}) });
    await broken.wa.loadAccounts();
    expect(broken.wa.state.get().accounts).toEqual([]);
  });

  it('searches the address book with limit 20, 250 ms after the last key stroke, and offers contacts with a number', async () => {
    vi.useFakeTimers();
    const { wa, search } = tab({}, async (q) => ({
      contacts: [contact([{ number_raw: '0301', number_e164: '+49301' }], { display_name: q }), contact([], { id: 9, display_name: 'Ohne Nummer' })],
    }));
    wa.setSearch('a');
    await vi.advanceTimersByTimeAsync(200);
    wa.setSearch('an');
    await vi.advanceTimersByTimeAsync(249);
    expect(search).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(search.mock.calls).toEqual([['an', 20]]);
    expect(wa.state.get().hits).toEqual([{ id: 4, name: 'an', to: '+49301', shown: '0301' }]);

    wa.setSearch('  ');
    await vi.advanceTimersByTimeAsync(500);
    expect(search).toHaveBeenCalledTimes(1);
    expect(wa.state.get().hits).toEqual([]);
  });

  it('an older search answering late does not replace the newer hits', async () => {
    vi.useFakeTimers();
    const pending: (() => void)[] = [];
    const { wa } = tab({}, (q) => new Promise((resolve) => pending.push(() => resolve({ contacts: [contact([{ number_raw: '1' }], { display_name: q })] }))));
    wa.setSearch('alt');
    await vi.advanceTimersByTimeAsync(250);
    wa.setSearch('neu');
    await vi.advanceTimersByTimeAsync(250);
    pending[1]!();
    await vi.advanceTimersByTimeAsync(0);
    pending[0]!();
    await vi.advanceTimersByTimeAsync(0);
    expect(wa.state.get().hits.map((h) => h.name)).toEqual(['neu']);
  });

  it('opens the conversation with the account and the trimmed number', async () => {
    const { wa, chatRpc, alert } = tab({ wa_web_my_accounts: [{ id: 3, label: 'Büro' }], wa_web_open: { conversation_id: 12 } });
    await wa.loadAccounts();
    expect(await wa.open(' +49 171 2 ')).toBe(12);
    expect(chatRpc).toHaveBeenLastCalledWith('wa_web_open', { account_id: 3, to: '+49 171 2' });
    expect(wa.state.get().opening).toBe(false);
    expect(alert).not.toHaveBeenCalled();
  });

  it.each([
    ['the body message', new ApiError('Bad Request', 400, { message: 'Ungültige Telefonnummer.' }), 'Ungültige Telefonnummer.'],
    ['else the error message', new Error('Netzwerkfehler'), 'Netzwerkfehler'],
    ['else a fixed text', new Error(''), 'Fehlgeschlagen.'],
    ['for an answer without a conversation', { conversation_id: null }, 'Fehlgeschlagen.'],
  ])('a failed open alerts %s and opens nothing', async (_name, answer, text) => {
    const { wa, alert } = tab({ wa_web_my_accounts: [{ id: 3, label: 'Büro' }], wa_web_open: answer });
    await wa.loadAccounts();
    expect(await wa.open('+49301')).toBeNull();
    expect(alert.mock.calls).toEqual([[text]]);
    expect(wa.state.get().opening).toBe(false);
  });

  it('reads a thrown non-error as "Fehlgeschlagen."', () => {
    expect(waOpenErrorText('kaputt')).toBe('Fehlgeschlagen.');
  });
});
