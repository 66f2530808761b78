import { act, fireEvent, render, screen, within } from '@testing-library/preact';
import { describe, expect, it, vi } from 'vitest';
import { ApiError } from '../../core/api';
import type { ContactRecord } from '../contacts';
import { NewChatPanel } from './NewChatPanel';
import { FakeChatService } from './testing/fake-chat-service';

const ADDRESS_BOOK: ContactRecord[] = [
  { id: 4, display_name: 'Anna Roth', phones: [{ number_raw: '030 1', number_e164: '+49301' }, { number_raw: '0171 2', number_e164: '+491712', number_formatted: '+49 171 2', is_primary: true }] },
  { id: 5, display_name: 'Ohne Nummer', phones: [] },
];

async function show(accounts: unknown) {
  const svc = new FakeChatService();
  svc.answers['wa_web_my_accounts'] = accounts;
  svc.answers['wa_web_open'] = { conversation_id: 12 };
  const contactSearch = vi.fn(async () => ({ contacts: ADDRESS_BOOK }));
  const onCreated = vi.fn();
  const alert = vi.fn();
  render(<NewChatPanel chatRpc={svc.chatRpc} alert={alert} onCreated={onCreated} onBack={() => undefined} now={new Date(2026, 11, 17, 12)} contactSearch={contactSearch} />);
  await act(async () => undefined);
  await act(async () => undefined);
  return { svc, contactSearch, onCreated, alert };
}

describe('NewChatPanel, WhatsApp tab', () => {
  it('has no tabs without linked accounts', async () => {
    const { svc } = await show([]);
    expect(svc.callsOf('wa_web_my_accounts')).toEqual([{}]);
    expect(screen.queryByRole('tab')).toBeNull();
    screen.getByPlaceholderText('Name suchen…');
  });

  it('with several accounts: choose one, find a contact in the address book and open the chat to its primary number', async () => {
    const { svc, contactSearch, onCreated } = await show([
      { id: 3, label: 'Büro', self_e164: '+49301' },
      { id: 5, label: 'Lager', self_e164: null },
    ]);
    expect(screen.getAllByRole('tab').map((t) => t.textContent)).toEqual(['Kontakte', 'WhatsApp']);
    fireEvent.click(screen.getByRole('tab', { name: 'WhatsApp' }));
    screen.getByRole('radio', { name: 'Büro (+49301)' });
    screen.getByRole('radio', { name: 'Lager' });

    fireEvent.input(screen.getByPlaceholderText('Name im Adressbuch suchen…'), { target: { value: 'roth' } });
    const hit = (await screen.findByText('+49 171 2')).closest('button')!;
    expect(contactSearch).toHaveBeenCalledWith('roth', 20);
    within(hit).getByText('Anna Roth');
    expect(screen.queryByText('Ohne Nummer')).toBeNull();
    expect(hit.disabled).toBe(true);

    fireEvent.click(screen.getByRole('radio', { name: 'Lager' }));
    await act(async () => void fireEvent.click(hit));
    expect(svc.callsOf('wa_web_open')).toEqual([{ account_id: 5, to: '+491712' }]);
    await vi.waitFor(() => expect(onCreated).toHaveBeenCalledWith(12));
  });

  it('a typed number opens the chat with the single account; a refusal is told by alert', async () => {
    const { svc, onCreated, alert } = await show([{ id: 3, label: 'Büro', self_e164: '+49301' }]);
    fireEvent.click(screen.getByRole('tab', { name: 'WhatsApp' }));
    expect(screen.queryByRole('radio')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Nummer nicht im Adressbuch — manuell eingeben' }));
    const open = screen.getByRole('button', { name: 'WhatsApp-Chat öffnen' }) as HTMLButtonElement;
    expect(open.disabled).toBe(true);
    fireEvent.input(screen.getByPlaceholderText('Telefonnummer, z. B. +49 …'), { target: { value: ' 0171 2345678 ' } });

    svc.fail('wa_web_open', new ApiError('Bad Request', 400, { message: 'Ungültige Telefonnummer.' }));
    await act(async () => void fireEvent.click(open));
    await vi.waitFor(() => expect(alert).toHaveBeenCalledWith('Ungültige Telefonnummer.'));
    await vi.waitFor(() => expect(open.disabled).toBe(false));
    expect(onCreated).not.toHaveBeenCalled();

    svc.succeed('wa_web_open');
    await act(async () => void fireEvent.click(open));
    expect(svc.callsOf('wa_web_open')).toEqual([
      { account_id: 3, to: '0171 2345678' },
      { account_id: 3, to: '0171 2345678' },
    ]);
    await vi.waitFor(() => expect(onCreated).toHaveBeenCalledWith(12));

    fireEvent.click(screen.getByRole('button', { name: '← Zurück zur Suche' }));
    screen.getByPlaceholderText('Name im Adressbuch suchen…');
  });

  it('shows "Öffnet …" while the chat is being opened and opens only once', async () => {
    let answer!: () => void;
    const chatRpc = vi.fn(async (action: string) => {
      if (action === 'wa_web_my_accounts') return { data: [{ id: 3, label: 'Büro' }] };
      if (action !== 'wa_web_open') return { data: [] };
      await new Promise<void>((resolve) => (answer = resolve));
      return { data: { conversation_id: 12 } };
    }) as never;
    const onCreated = vi.fn();
    render(<NewChatPanel chatRpc={chatRpc} alert={vi.fn()} onCreated={onCreated} onBack={() => undefined} now={new Date()} contactSearch={vi.fn()} />);
    fireEvent.click(await screen.findByRole('tab', { name: 'WhatsApp' }));
    fireEvent.click(screen.getByRole('button', { name: 'Nummer nicht im Adressbuch — manuell eingeben' }));
    fireEvent.input(screen.getByPlaceholderText('Telefonnummer, z. B. +49 …'), { target: { value: '+49301' } });
    await act(async () => void fireEvent.click(screen.getByRole('button', { name: 'WhatsApp-Chat öffnen' })));
    const busy = screen.getByRole('button', { name: 'Öffnet …' }) as HTMLButtonElement;
    expect(busy.disabled).toBe(true);
    fireEvent.click(busy);
    await act(async () => answer());
    await vi.waitFor(() => expect(onCreated.mock.calls).toEqual([[12]]));
    await screen.findByRole('button', { name: 'WhatsApp-Chat öffnen' });
    expect((chatRpc as ReturnType<typeof vi.fn>).mock.calls.filter(([action]) => action === 'wa_web_open')).toHaveLength(1);
  });
});
