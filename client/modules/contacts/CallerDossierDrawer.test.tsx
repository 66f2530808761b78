import { fireEvent, render, screen, waitFor } from '@testing-library/preact';
import { describe, expect, it, vi } from 'vitest';
import type { CallerContext } from './api';
import { takeDossierToOpen } from './caller-context';
import { CallerContextSummary } from './CallerContextSummary';
import { CallerDossierDrawer } from './CallerDossierDrawer';
import { CallerDossierDrawer as LazyDrawer } from './LazyDossierDrawer';

const CTX: CallerContext = {
  hub: [{ id: 1, display_name: 'Anna Becker', organization_name: 'Becker Bau', notes: 'Nur vormittags anrufen', roles: [{ role: 'Einkauf' }] }],
  brenna: {
    available: true,
    match: {
      primary: { kategorie: 'Stammkunde' },
      context: {
        auftraege_gesamt: 4,
        auftraege: [{ id: 5, auftrag_nr: 'A-17', typ: 'Wartung', status: 'offen' }],
        objekte: [{ bezeichnung: 'Lager', strasse: 'Hafenstr.', hausnr: '3', plz: '66111', ort: 'Saarbrücken' }],
        projekte: [{ status: 'läuft' }],
        offene_aufgaben: [{}, {}],
        auftraggeber: [{ anzeige_name: 'Stadtwerke' }, { anzeige_name: 'Land' }],
      },
      immo: { liegenschaft: 'Am Markt 1', einheit_nr: 'W3', hauptmieter: true, offene_vorgaenge: [{ nr: '88', mieter_status: 'gemeldet' }] },
    },
  },
  erp: { available: false },
  history: {
    stats: { total: 3, missed: 1, open_items: 0, first_at: '2025-02-01 10:00:00' },
    calls: [
      {
        id: 1,
        started_at: '2026-03-02 09:15:00',
        direction: 'in',
        duration_sec: 75,
        line_name: 'Zentrale',
        answered_by: { name: 'Ben Brandt' },
        has_recording: true,
        summary: 'Wartung besprochen',
        outcome: 'Termin vereinbart',
        category: 'termin',
        callback_required: true,
        open_items: [{ title: 'Angebot senden', owner: 'wir', due: '2026-03-09' }],
      },
      { id: 2, started_at: '2026-03-01 09:15:00', direction: 'out', missed: false, duration_sec: 12 },
    ],
  },
};

describe('CallerDossierDrawer', () => {
  it('shows the head and every section in its order', async () => {
    render(<CallerDossierDrawer phone="0681 1234567" name="vom Anruf" onClose={() => undefined} load={async () => CTX} />);
    const dialog = screen.getByRole('dialog', { name: 'Anrufer-Akte' });
    expect(dialog.textContent).toContain('Akte wird geladen…');
    await screen.findByText('Anna Becker');
    const text = dialog.textContent!;
    expect(text).toContain('Becker Bau · 0681 1234567');
    expect(dialog.querySelector('.chip-brenna')?.textContent).toBe('Stammkunde');
    const order = ['3 Gespräche', 'verpasst 1', 'seit 01.02.2025', 'Mieter', 'Liegenschaft: Am Markt 1', 'Einheit: W3 · Hauptmieter', 'Vorgang 88', '88 · gemeldet',
      'brenna', 'Auftraggeber: Stadtwerke, Land', 'Aufträge 4 gesamt', 'Auftrag A-17', 'A-17 · Wartung · offen', 'Lager', 'Hafenstr. 3, 66111 Saarbrücken',
      'Projekt', 'läuft', 'Offene Aufgaben: 2', 'ERP', 'Zurzeit nicht angebunden.', 'Letzte Gespräche', '02.03.26 10:15', 'eingehend', '1:15 min', 'für Zentrale',
      'angenommen von Ben Brandt', '1 offen', 'Aufnahme vorhanden', 'KI-Notiz vorhanden', 'Termin', 'Rückruf zugesagt', 'Wartung besprochen',
      'Ergebnis: Termin vereinbart', 'Angebot senden · Wir · fällig 09.03.2026', 'abgehend', '12 s', 'Notiz zum Kontakt', 'Nur vormittags anrufen'];
    let at = 0;
    for (const part of order) {
      const found = text.indexOf(part, at);
      expect(found, part).toBeGreaterThanOrEqual(0);
      at = found + part.length;
    }
    expect(text).not.toContain('offene Punkte');
    expect(text).not.toContain('Akte wird geladen…');
  });

  it('says when the job system is down, when there are no calls, and who calls unknown', async () => {
    render(
      <CallerDossierDrawer phone="0171" onClose={() => undefined} load={async () => ({ brenna: { available: false }, erp: { available: true, customers: [] }, history: { calls: [] } })} />,
    );
    await screen.findByText('Zurzeit nicht erreichbar.');
    expect(screen.getByText('Noch kein Gespräch mit dieser Nummer aufgezeichnet.')).toBeTruthy();
    expect(screen.getByText('Unbekannter Anrufer')).toBeTruthy();
    expect(screen.queryByText('ERP')).toBeNull();
  });

  it('lists at most five ERP customers with their fallbacks', async () => {
    const customers = [{ company: 'Alpha', number: '10', city: 'Köln', email: 'a@x' }, { firstName: 'Eva', lastName: 'Roth' }, {}, { company: 'D' }, { company: 'E' }, { company: 'F' }];
    render(<CallerDossierDrawer phone="1" onClose={() => undefined} load={async () => ({ erp: { available: true, customers } })} />);
    await screen.findByText('Alpha');
    expect(screen.getByText('Nr. 10 · Köln · a@x', { exact: false })).toBeTruthy();
    expect(screen.getByText('Eva Roth')).toBeTruthy();
    expect(screen.getByText('Kunde')).toBeTruthy();
    expect(screen.queryByText('F')).toBeNull();
  });

  it('shows a failure by its message; "Neu laden" forces, Escape and "Schließen" close', async () => {
    const load = vi.fn().mockRejectedValueOnce(new Error('Dienst nicht erreichbar')).mockRejectedValueOnce('x').mockResolvedValue({});
    const onClose = vi.fn();
    render(<CallerDossierDrawer phone="0681 5" onClose={onClose} load={load} />);
    expect((await screen.findByRole('alert')).textContent).toBe('Dienst nicht erreichbar');
    expect(load).toHaveBeenLastCalledWith('0681 5', false);
    fireEvent.click(screen.getByRole('button', { name: 'Neu laden' }));
    await waitFor(() => expect(screen.getByRole('alert').textContent).toBe('Laden fehlgeschlagen'));
    expect(load).toHaveBeenLastCalledWith('0681 5', true);
    fireEvent.keyDown(window, { key: 'Escape' });
    fireEvent.click(screen.getByRole('button', { name: 'Schließen' }));
    expect(onClose).toHaveBeenCalledTimes(2);
  });
});

describe('the drawer as other modules get it', () => {
  it('arrives once its chunk is loaded', async () => {
    render(<LazyDrawer phone="0681 1" name="Ute Lang" onClose={() => undefined} load={async () => ({})} />);
    expect(await screen.findByRole('dialog', { name: 'Anrufer-Akte' })).toBeTruthy();
    expect(await screen.findByText('Ute Lang')).toBeTruthy();
  });
});

describe('CallerContextSummary', () => {
  it('opens the drawer in the large window', () => {
    const onOpen = vi.fn();
    render(<CallerContextSummary phone="0681 1234567" variant="voll" context={CTX} onOpen={onOpen} />);
    fireEvent.click(screen.getByRole('button', { name: /Akte öffnen/ }));
    expect(onOpen).toHaveBeenCalled();
  });

  it('in the compact window remembers the number and asks for the large window', () => {
    const onOpenLarge = vi.fn();
    render(<CallerContextSummary phone="0681 1234567" variant="kurz" context={CTX} onOpenLarge={onOpenLarge} />);
    fireEvent.click(screen.getByRole('button', { name: /Im großen Fenster öffnen/ }));
    expect(onOpenLarge).toHaveBeenCalled();
    expect(takeDossierToOpen('0681 1234567')).toBe(true);
  });

  it('renders nothing without anything to say', () => {
    const { container } = render(<CallerContextSummary phone="0681 1234567" variant="voll" context={{ hub: [] }} />);
    expect(container.innerHTML).toBe('');
  });
});
