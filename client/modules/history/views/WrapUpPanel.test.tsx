import { fireEvent, render, screen } from '@testing-library/preact';
import { describe, expect, it, vi } from 'vitest';
import type { AiNoteResult } from '../api';
import { createWrapUp, type WrapUpDeps, type WrapUpInput } from '../wrap-up';
import { WrapUpPanel } from './WrapUpPanel';

const input: WrapUpInput = {
  wav: new Blob(['RIFF']),
  record: { interaction_uuid: 'u-1', started_at: '2026-03-10T09:15:00.000Z', direction: 'out' },
  number: '+4930123',
  seconds: 95,
  name: 'Jana Kurz',
};

function open(note: () => Promise<AiNoteResult>, wav: Blob | null = input.wav) {
  const deps: WrapUpDeps = {
    createInteraction: vi.fn(async () => ({ id: 4 })),
    uploadRecording: vi.fn(async () => undefined),
    note: vi.fn(note),
    transcribe: vi.fn(async () => ({ transcript: 'Wortlaut' })),
    toBrenna: vi.fn(async () => ({ available: true, status: 200 })),
    reload: vi.fn(),
  };
  const onClose = vi.fn();
  render(<WrapUpPanel wrapUp={createWrapUp({ ...input, wav }, deps)} onClose={onClose} />);
  return { deps, onClose };
}

describe('WrapUpPanel', () => {
  it('stores the call, summarises, and shows the note with tasks, appointments and chips', async () => {
    const { deps } = open(async () => ({
      summary: 'Angebot bis Freitag',
      transcript: 'Hallo Frau Kurz',
      action_items: ['Angebot schicken', { text: 'Vor Ort messen', type: 'service_order', owner: 'kunde', due: '2026-03-14', confidence: 0.55 }],
      ai_meta: { category: 'anfrage', callback_required: true, outcome: 'Angebot gewünscht', appointments: [{ start: '2026-03-16 13:30:00', title: '', location: 'Baustelle' }] },
    }));
    expect(screen.getByRole('status').textContent).toBe('Speichere Aufnahme…');
    await screen.findByText('Gespräch beendet. Was möchtest du festhalten?');
    fireEvent.click(screen.getByRole('button', { name: /^Zusammenfassung/ }));
    await screen.findByText('Quintessenz');
    const text = screen.getByRole('dialog', { name: 'KI-Gesprächsnotiz' }).textContent!;
    for (const part of [
      'Jana Kurz', '+4930123 · 1:35 min · 10:15', 'Anfrage', '↩︎ Rückruf', 'Angebot bis Freitag', 'Ergebnis: Angebot gewünscht',
      '✓ Angebot schicken Wir ohne Termin', '🔧 Vor Ort messen Kunde fällig 14.03. 55 %', '16 Mär', 'Termin · 14:30 Uhr', 'Baustelle',
    ]) expect(text).toContain(part);
    fireEvent.click(screen.getByRole('button', { name: 'Transkript anzeigen' }));
    screen.getByText('Hallo Frau Kurz');
    fireEvent.click(screen.getByRole('button', { name: 'In brenna übernehmen' }));
    await screen.findByText('In brenna übernommen.');
    expect(deps.createInteraction).toHaveBeenCalledTimes(1);
  });

  it('a private call shows no business note', async () => {
    open(async () => ({ summary: 'x', ai_meta: { is_business: false } }));
    fireEvent.click(await screen.findByRole('button', { name: /^Zusammenfassung/ }));
    await screen.findByText('Als privat eingestuft');
    screen.getByText('Dieses Gespräch war überwiegend privat — es wurde bewusst keine geschäftliche Notiz erstellt.');
    expect(screen.queryByText('Quintessenz')).toBeNull();
  });

  it('an error offers "Erneut versuchen", which summarises the same interaction', async () => {
    let fail = true;
    const { deps } = open(async () => {
      if (fail) throw new Error('Dienst nicht erreichbar');
      return { summary: 'Zweiter Versuch' };
    });
    fireEvent.click(await screen.findByRole('button', { name: /^Zusammenfassung/ }));
    await screen.findByText('Aktion fehlgeschlagen');
    screen.getByText('Dienst nicht erreichbar');
    fail = false;
    fireEvent.click(screen.getByRole('button', { name: 'Erneut versuchen' }));
    await screen.findByText('Zweiter Versuch');
    expect(deps.createInteraction).toHaveBeenCalledTimes(1);
    expect(deps.note).toHaveBeenCalledWith(4);
  });

  it('without a recording only discarding is possible; Escape closes', async () => {
    const { deps, onClose } = open(async () => ({}), null);
    await screen.findByText('Keine Aufnahme vorhanden — nur Verwerfen möglich.');
    expect(screen.getByRole('button', { name: /^Nur Transkript/ })).toHaveProperty('disabled', true);
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(onClose).toHaveBeenCalled();
    expect(deps.note).not.toHaveBeenCalled();
  });
});
