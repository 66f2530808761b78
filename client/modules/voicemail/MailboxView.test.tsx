import { act, fireEvent, render, screen, within } from '@testing-library/preact';
import axe from 'axe-core';
import { describe, expect, it, vi } from 'vitest';
import { ApiError } from '../../core/api';
import type { ModuleContext } from '../../core/frame/module-descriptor';
import type { GreetingRecord, VoicemailMessage } from './api';
import { inboxBadge } from './inbox-badge';
import { MailboxView } from './MailboxView';

const CTX = { me: { user: { name: 'Anna Roth' } } } as unknown as ModuleContext;
const BOOK = [{ name: 'Praxis Weber', tel: [{ number: '0681 554433', e164: '+49681554433' }] }];

const MESSAGES: VoicemailMessage[] = [
  { folder: 'INBOX', id: '0001', callerid: '"Müller" <+4917012345>', origdate: 'Do 17.12. 09:05', duration: '75' },
  { folder: 'INBOX', id: '0002', callerid: '<0049681554433>', origdate: 'Do 17.12. 10:00' },
  { folder: 'Old', id: '0000', callerid: '', origdate: 'Mi 16.12.' },
];

const GREETINGS: GreetingRecord[] = [
  { id: 1, title: 'Besetzt', slot: 'busy', text: 'Die Leitung ist besetzt.', is_active: true, pushed_at: '2026-12-17T08:00:00Z' },
  { id: 2, title: 'Nicht erreichbar', slot: 'unavail', text: null, is_active: false, pushed_at: null },
];

function api(over: { messages?: VoicemailMessage[]; greetings?: () => Promise<{ greetings: GreetingRecord[] }> } = {}) {
  return {
    vmMessages: vi.fn(async () => ({ items: over.messages ?? MESSAGES })),
    vmMessageMove: vi.fn(async () => ({})),
    vmMessageDelete: vi.fn(async () => ({})),
    vmList: vi.fn(over.greetings ?? (async () => ({ greetings: GREETINGS }))),
    vmCreate: vi.fn(async () => ({})),
    vmActivate: vi.fn(async () => ({})),
  };
}

async function show(a = api()) {
  const view = render(<MailboxView ctx={CTX} api={a} contacts={BOOK} />);
  await act(async () => undefined);
  return { view, a };
}

const cardOf = (text: string) => screen.getByText(text).closest('li')!;

// axe's first run in jsdom takes seconds on a busy machine.
vi.setConfig({ testTimeout: 20_000 });

describe('MailboxView', () => {
  it('lists new messages with names, dates and lengths, the heard ones folded, and sets the badge exactly', async () => {
    inboxBadge.raise();
    await show();
    screen.getByRole('heading', { name: 'Posteingang · 2 neu' });
    expect(inboxBadge.count.get()).toBe(2);
    const inbox = screen.getByRole('list', { name: 'Posteingang' });
    expect(within(inbox).getAllByRole('listitem').map((li) => li.querySelector('.vm-caller')!.textContent)).toEqual(['Müller', 'Praxis Weber']);
    within(cardOf('Müller')).getByText('Do 17.12. 09:05 · 1:15');
    const audio = cardOf('Müller').querySelector('audio')!;
    expect([audio.getAttribute('src'), audio.getAttribute('preload')]).toEqual(['/api/calls/voicemail-messages/INBOX/0001/stream', 'none']);

    const fold = screen.getByRole('button', { name: '▸ Gehört (1)' });
    expect(screen.queryByText('Unbekannt')).toBeNull();
    fireEvent.click(fold);
    screen.getByRole('button', { name: '▾ Gehört (1)' });
    const heard = cardOf('Unbekannt');
    expect(within(heard).queryByRole('button', { name: 'Als gehört' })).toBeNull();
    within(heard).getByRole('button', { name: 'Löschen' });

    // jsdom lays nothing out, so axe cannot compute colour contrast.
    const result = await axe.run(document.body, { rules: { 'color-contrast': { enabled: false } } });
    expect(result.violations.filter((v) => v.impact === 'serious' || v.impact === 'critical').map((v) => v.id)).toEqual([]);
  });

  it('moves a message to the heard folder and disables every action while one runs', async () => {
    const a = api();
    let finish!: () => void;
    a.vmMessageMove.mockImplementationOnce(() => new Promise((r) => (finish = () => r({}))));
    await show(a);
    fireEvent.click(within(cardOf('Müller')).getByRole('button', { name: 'Als gehört' }));
    expect(screen.getAllByRole('button', { name: /^(Als gehört|Löschen)$/ }).every((b) => (b as HTMLButtonElement).disabled)).toBe(true);
    expect(a.vmMessageMove).toHaveBeenCalledWith('INBOX', '0001');
    await act(async () => finish());
    await act(async () => undefined);
    expect(a.vmMessages).toHaveBeenCalledTimes(2);
    expect((within(cardOf('Müller')).getByRole('button', { name: 'Löschen' }) as HTMLButtonElement).disabled).toBe(false);
  });

  it('shows the empty texts', async () => {
    await show(api({ messages: [], greetings: async () => ({ greetings: [] }) }));
    screen.getByRole('heading', { name: 'Posteingang' });
    screen.getByText('Keine neuen Nachrichten.');
    screen.getByRole('button', { name: '▸ Gehört (0)' });
    screen.getByText('Noch keine Ansagen gespeichert.');
  });

  it('an unreachable inbox says so', async () => {
    const a = api();
    a.vmMessages.mockRejectedValueOnce(new Error('Failed to fetch'));
    await show(a);
    screen.getByText('Posteingang nicht erreichbar: Failed to fetch');
  });

  it('greeting cards show the active one, delivery, and play on demand', async () => {
    await show();
    const active = cardOf('Die Leitung ist besetzt.');
    within(active).getByText('Aktiv');
    within(active).getByText('busy · ausgeliefert');
    expect(within(active).queryByRole('button', { name: 'Aktivieren' })).toBeNull();
    const waiting = screen.getByText('unavail · wartet').closest('li')!;
    expect(waiting.querySelector('audio')).toBeNull();
    fireEvent.click(within(waiting).getByRole('button', { name: 'Anhören' }));
    expect(waiting.querySelector('audio')!.getAttribute('src')).toBe('/api/voicemail/greeting/2/audio');
  });

  it('types a greeting from the suggestion and activates it', async () => {
    const { a } = await show();
    const text = screen.getByLabelText('Neue Ansage tippen — wird mit deiner KI-Stimme synthetisiert') as HTMLTextAreaElement;
    expect(text.placeholder).toContain('versucht, Anna Roth zu erreichen');
    expect((screen.getAllByRole('button', { name: 'Aktivieren' }).at(0) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.change(screen.getByRole('combobox', { name: 'Slot' }), { target: { value: 'tempunavail' } });
    fireEvent.click(screen.getByRole('button', { name: 'Vorschlag einfügen' }));
    expect(text.value).toContain('Anna Roth ist vorübergehend nicht im Haus.');
    await act(async () => {
      fireEvent.click(screen.getAllByRole('button', { name: 'Aktivieren' })[0]!);
    });
    expect(a.vmCreate).toHaveBeenCalledWith(expect.objectContaining({ slot: 'tempunavail', title: 'Vorübergehend', activate: true }));
    screen.getByText('Ansage gespeichert + aktiviert.');
    expect(text.value).toBe('');
  });

  it('without a mailbox shows the note and no greeting tools', async () => {
    await show(api({ greetings: () => Promise.reject(new ApiError('keine Nebenstelle', 409)) }));
    screen.getByText('Keine Sprachbox zugeordnet — zu diesem Zugang ist keine Nebenstelle hinterlegt.');
    expect(screen.queryByRole('button', { name: 'Aufnahme starten' })).toBeNull();
    expect(screen.queryByRole('textbox')).toBeNull();
    screen.getByRole('heading', { name: 'Posteingang · 2 neu' });
  });
});
