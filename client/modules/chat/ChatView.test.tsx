import { act, fireEvent, render, screen, within } from '@testing-library/preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from '../../core/api';
import type { ThreadDeps } from './thread-store';
import { ChatView } from './ChatView';
import { FakeChatService, textMessages } from './testing/fake-chat-service';

const NOW = new Date(2026, 11, 17, 12, 0, 0);

function service() {
  const svc = new FakeChatService();
  svc.addConversation({ id: 1, partner: { firstname: 'Anna', lastname: 'Roth', last_seen: '2026-12-17 11:58:00' }, letzte_nachricht: 'Nachricht 3', letzte_nachricht_am: '2026-12-17 10:02:00', unread_count: 2 }, textMessages(3));
  svc.addConversation({ id: 2, typ: 'gruppe', name: 'Lager', icon_emoji: '📦', letzte_msg_typ: 'bild', letzte_nachricht_am: '2026-12-16 09:00:00', stumm_bis: '2027-01-01 00:00:00' }, [
    { id: 600, typ: 'bild', sender_id: 9, sender_typ: 'user', sender_firstname: 'Ben', datei_path: 'u/foto.jpg', datei_name: 'foto.jpg', gesendet_am: '2026-12-16 09:00:00' },
    { id: 601, typ: 'text', inhalt: 'Mein Text', sender_id: 7, sender_typ: 'user', read_status: 'read', gesendet_am: '2026-12-17 09:00:00' },
  ]);
  return svc;
}

async function show(svc = service(), extra: Partial<ThreadDeps> = {}) {
  const pageEvents = new EventTarget();
  const alert = vi.fn();
  render(<ChatView deps={{ chatRpc: svc.chatRpc, isHidden: () => false, alert, confirm: () => true, ...extra }} pageEvents={pageEvents} now={() => NOW} />);
  await act(async () => undefined);
  await act(async () => undefined);
  return { svc, pageEvents, alert };
}

const row = (name: string) => within(screen.getByRole('list', { name: 'Chats' })).getByText(name).closest('button')!;

describe('ChatView', () => {
  afterEach(() => vi.restoreAllMocks());

  it('lists the conversations with time, preview, mute and unread, and filters locally by search', async () => {
    await show();
    const anna = row('Anna Roth');
    within(anna).getByText('10:02');
    within(anna).getByText('Nachricht 3');
    within(anna).getByText('2');
    expect(anna.querySelector('.chat-online')).not.toBeNull();
    const lager = row('📦 Lager');
    within(lager).getByText('Gestern');
    within(lager).getByText('📷 Bild');
    within(lager).getByText('🔕');
    screen.getByText('Wähle links eine Unterhaltung — gleiche Chats wie in der brenna-App.');

    fireEvent.input(screen.getByPlaceholderText('Chats durchsuchen…'), { target: { value: 'lag' } });
    expect(screen.queryByText('Anna Roth')).toBeNull();
    fireEvent.input(screen.getByPlaceholderText('Chats durchsuchen…'), { target: { value: 'xyz' } });
    screen.getByText('Keine Chats in diesem Filter.');
  });

  it.each([
    [new ApiError('nein', 400, { code: 'module_not_enabled' }), 'Das Modul „Chat" ist für diese Firma nicht freigeschaltet.'],
    [new ApiError('nein', 403, {}), 'Der Chat steht für dieses Konto gerade nicht zur Verfügung.'],
  ])('a refused start shows the chat as unavailable (%#)', async (error, text) => {
    const svc = service();
    svc.fail('whoami', error);
    await show(svc);
    screen.getByText('Chat nicht verfügbar');
    screen.getByText(text);
  });

  it('opens a conversation: messages with day separators, read mark, and Enter sends', async () => {
    const { svc } = await show();
    await act(async () => void fireEvent.click(row('Anna Roth')));
    await act(async () => undefined);
    const log = screen.getByRole('log', { name: 'Anna Roth' });
    within(log).getByText('Heute');
    within(log).getByText('Nachricht 1');
    expect(svc.callsOf('mark_read')).toEqual([{ conversation_id: 1, last_message_id: 3 }]);
    await act(async () => undefined);
    expect(within(row('Anna Roth')).queryByText('2')).toBeNull();

    const box = screen.getByLabelText('Nachricht');
    fireEvent.input(box, { target: { value: 'Hallo' } });
    await act(async () => void fireEvent.keyDown(box, { key: 'Enter', shiftKey: true }));
    expect(svc.callsOf('send')).toEqual([]);
    await act(async () => void fireEvent.keyDown(box, { key: 'Enter' }));
    await act(async () => undefined);
    expect(svc.callsOf('send')).toEqual([{ conversation_id: 1, inhalt: 'Hallo', typ: 'text' }]);
    await within(log).findByText('Hallo');
  });

  it('a picture shows its thumbnail and falls back to the full picture; own messages carry read ticks', async () => {
    await show();
    await act(async () => void fireEvent.click(row('📦 Lager')));
    await act(async () => undefined);
    const img = screen.getByRole('img', { name: 'foto.jpg' });
    expect(img.getAttribute('src')).toBe('/api/chat/file?path=u%2Ffoto_thumb.jpg');
    fireEvent.error(img);
    expect(img.getAttribute('src')).toBe('/api/chat/file?path=u%2Ffoto.jpg');
    screen.getByText('Ben');
    const own = screen.getByText('Mein Text').closest('article')!;
    expect(within(own).getByLabelText('gelesen').textContent).toContain('✓✓');
    screen.getByText('2 Mitglieder');
  });

  it('a live message for another conversation reloads the list; for the open one it polls', async () => {
    const { svc, pageEvents } = await show();
    await act(async () => void fireEvent.click(row('Anna Roth')));
    const lists = svc.callsOf('load_conversations').length;
    await act(async () => void pageEvents.dispatchEvent(new CustomEvent('orvo:chat', { detail: { type: 'chat.message', conversation_id: 2 } })));
    expect(svc.callsOf('load_conversations').length).toBe(lists + 1);
    svc.messages.get(1)!.push(...textMessages(1, 4));
    await act(async () => void pageEvents.dispatchEvent(new CustomEvent('orvo:chat', { detail: { type: 'chat.message', conversation_id: 1 } })));
    await act(async () => undefined);
    await screen.findByText('Nachricht 4');
  });

  it('a channel where one is no admin has no composer', async () => {
    const svc = new FakeChatService();
    svc.addConversation({ id: 3, typ: 'broadcast', name: 'News', meine_rolle: 'mitglied' });
    await show(svc);
    await act(async () => void fireEvent.click(row('News')));
    screen.getByText('Durchsage — nur Absender können schreiben.');
    expect(screen.queryByLabelText('Nachricht')).toBeNull();
  });

  it('in a WhatsApp conversation a poll shows its options and foot, and a contact card imports into a dialog', async () => {
    const svc = new FakeChatService();
    svc.addConversation({ id: 4, partner: { firstname: 'Kunde' }, context: { wa_web_account_id: 1 } }, [
      { id: 10, typ: 'text', inhalt: '📊 Termin?', sender_id: 3, sender_typ: 'enduser', gesendet_am: '2026-12-17 09:00:00' },
      { id: 11, typ: 'datei', datei_path: 'u/a.vcf', datei_name: 'Anna.vcf', datei_mime: 'text/vcard', sender_id: 3, sender_typ: 'enduser', gesendet_am: '2026-12-17 09:01:00' },
    ]);
    svc.answers['wa_web_poll'] = { question: 'Termin?', options: [{ text: 'Montag', count: 2, voters: ['Anna', 'Ben'] }, { text: 'Dienstag', count: 0 }], teilnehmer: 2, multi: false };
    svc.answers['wa_web_import_vcard'] = { results: [{ name: 'Anna Roth', phone: '+49301', status: 'neu' }] };
    await show(svc);
    await act(async () => void fireEvent.click(row('Kunde')));
    screen.getByText('Antwort geht an WhatsApp');
    await screen.findByText('2 Personen haben abgestimmt · Abstimmen in WhatsApp');
    screen.getByText('Anna, Ben');
    await act(async () => void fireEvent.click(screen.getByRole('button', { name: '+ Kontakt' })));
    const dialog = await screen.findByRole('dialog', { name: 'Kontakte übernommen' });
    within(dialog).getByText('Anna Roth');
    within(dialog).getByText(/Neu angelegt/);
    fireEvent.click(within(dialog).getByRole('button', { name: 'OK' }));
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('the bell offers the mute durations and lifts a mute', async () => {
    const { svc } = await show();
    await act(async () => void fireEvent.click(row('Anna Roth')));
    fireEvent.click(screen.getByTitle('Unterhaltung stummschalten'));
    expect(screen.getAllByRole('menuitem').map((b) => b.textContent)).toEqual(['Stummschalten für 1 Stunde', 'für 8 Stunden', 'für 1 Woche', 'auf Dauer']);
    await act(async () => void fireEvent.click(screen.getByRole('menuitem', { name: 'für 1 Woche' })));
    expect(svc.callsOf('mute')).toEqual([{ conversation_id: 1, dauer: '1w' }]);

    await act(async () => void fireEvent.click(row('📦 Lager')));
    fireEvent.click(screen.getByTitle('Stummgeschaltet — antippen zum Ändern'));
    expect(screen.getAllByRole('menuitem').map((b) => b.textContent)).toEqual(['Stummschaltung aufheben']);
  });

  it('"Neuer Chat" lists colleagues and customers, searches after typing, and picking one opens the direct chat', async () => {
    const svc = service();
    svc.answers['get_contacts'] = [
      { id: 8, user_typ: 'user', firstname: 'Anna', lastname: 'Roth', role: null, last_seen: '2026-12-17 11:59:00' },
      { id: 31, user_typ: 'enduser', firstname: 'Kurt', lastname: 'Holz', firma: 'Holz KG' },
    ];
    svc.answers['create_direct'] = { conversation_id: 1 };
    const { alert } = await show(svc);
    await act(async () => void fireEvent.click(screen.getByRole('button', { name: 'Neuer Chat' })));
    const people = await screen.findByRole('list', { name: 'Kontakte' });
    within(people).getByText('Mitarbeiter');
    within(people).getByText('Holz KG');
    expect(within(people).getAllByLabelText('online')).toHaveLength(1);
    expect(svc.callsOf('get_contacts')).toEqual([{}]);

    fireEvent.input(screen.getByPlaceholderText('Name suchen…'), { target: { value: 'holz' } });
    await vi.waitFor(() => expect(svc.callsOf('get_contacts')).toEqual([{}, { search: 'holz' }]));

    await act(async () => void fireEvent.click(within(people).getByText('Anna Roth')));
    expect(svc.callsOf('create_direct')).toEqual([{ partner_id: 8, partner_typ: 'user' }]);
    await screen.findByRole('log', { name: 'Anna Roth' });

    svc.fail('create_direct', new ApiError('Not Found', 404, { message: 'Diesen Kontakt gibt es in der Firma nicht.' }));
    await act(async () => void fireEvent.click(screen.getByRole('button', { name: 'Neuer Chat' })));
    const again = await screen.findByRole('list', { name: 'Kontakte' });
    await act(async () => void fireEvent.click(await within(again).findByText('Kurt Holz')));
    await vi.waitFor(() => expect(alert).toHaveBeenCalledWith('Chat anlegen fehlgeschlagen: Diesen Kontakt gibt es in der Firma nicht.'));
  });

  it('a file opens in the viewer with "Extern öffnen" through the desktop bridge; a picture opens full size and a click closes it', async () => {
    const svc = new FakeChatService();
    svc.addConversation({ id: 5, partner: { firstname: 'Ben' } }, [
      { id: 1, typ: 'datei', datei_path: 'u/plan.pdf', datei_name: 'plan.pdf', datei_mime: 'application/pdf', datei_size: 3072, sender_id: 8, sender_typ: 'user' },
      { id: 2, typ: 'bild', datei_path: 'u/foto.jpg', datei_name: 'foto.jpg', sender_id: 8, sender_typ: 'user' },
    ]);
    const openExternal = vi.fn(async () => undefined);
    const pageEvents = new EventTarget();
    render(<ChatView ctx={{ bridge: { openExternal }, pageEvents } as never} deps={{ chatRpc: svc.chatRpc, isHidden: () => false }} now={() => NOW} />);
    await screen.findByRole('list', { name: 'Chats' });
    await vi.waitFor(() => row('Ben'));
    await act(async () => void fireEvent.click(row('Ben')));
    fireEvent.click(await screen.findByText('📎 plan.pdf (3 kB)'));
    const viewer = screen.getByRole('dialog', { name: 'plan.pdf' });
    expect(viewer.querySelector('iframe')!.getAttribute('src')).toBe('/api/chat/file?path=u%2Fplan.pdf');
    fireEvent.click(within(viewer).getByRole('button', { name: 'Extern öffnen' }));
    expect(openExternal).toHaveBeenCalledWith(expect.stringMatching(/^https?:\/\/[^/]+\/api\/chat\/file\?path=u%2Fplan\.pdf$/));
    fireEvent.click(within(viewer).getByRole('button', { name: 'Schließen' }));
    expect(screen.queryByRole('dialog')).toBeNull();

    fireEvent.click(screen.getByRole('img', { name: 'foto.jpg' }));
    const full = document.querySelector('.chat-viewer img')!;
    expect(full.getAttribute('src')).toBe('/api/chat/file?path=u%2Ffoto.jpg');
    fireEvent.click(full);
    expect(document.querySelector('.chat-viewer')).toBeNull();
  });
});
