import { fireEvent, render, screen, within } from '@testing-library/preact';
import { describe, expect, it, vi } from 'vitest';
import { config } from '../../../core/config';
import type { ModuleContext, ModuleViewProps } from '../../../core/frame/module-descriptor';
import { createStore } from '../../../core/store';
import { historyStore, type InteractionRecord } from '../../history';
import { installFakeFetch } from '../../../core/testing/fake-fetch';
import { toContactEntry } from '../contact-entry';
import type { ContactRecord } from '../api';
import type { ContactsState } from '../contacts-store';
import { ContactsView, PAGE_ROWS } from './ContactsView';
import { fakeService } from './testing/fake-sheet-service';

const RECORDS: ContactRecord[] = [
  {
    id: 1,
    display_name: 'Anna Schmidt',
    organization_name: 'ACME',
    job_title: 'Einkauf',
    emails: [{ email: 'anna@acme.de' }],
    phones: [
      { label: 'work', number_e164: '+496811', number_formatted: '0681 1' },
      { label: 'mobile', number_e164: '+491701', number_formatted: '0170 1' },
    ],
  },
  { id: 2, display_name: 'Bernd Ast', phones: [{ label: 'work', number_raw: '0681 2' }] },
];

function setup(records: ContactRecord[] = RECORDS, interactions?: InteractionRecord[]) {
  const store = createStore<ContactsState>({ contacts: records.map(toContactEntry), addresses: [], loading: false, error: null });
  const dial = vi.fn();
  const openExternal = vi.fn(async () => undefined);
  const ctx = { dial, bridge: { openExternal } } as unknown as ModuleContext;
  const props = { ctx, entry: 'cont', runtime: {} } as ModuleViewProps;
  render(<ContactsView {...props} store={store} interactions={interactions} sheetApi={fakeService(records).api} />);
  return { dial, openExternal, store };
}

describe('Kontakte', () => {
  it('without contacts names the import page', () => {
    setup([]);
    expect(screen.getByText(`Keine Kontakte. Importiere vCards via Hub-Admin (${config.links.contactImport})`)).toBeTruthy();
  });

  it('groups by the last word and filters by name, company and number', () => {
    setup();
    const list = screen.getByRole('list', { name: 'Kontakte' });
    expect([...list.children].map((li) => li.textContent?.replace('Anrufen', '').trim())).toEqual([
      'A',
      'BABernd Ast',
      'S',
      'ASAnna SchmidtACME · Einkauf',
    ]);
    fireEvent.input(screen.getByPlaceholderText('Kontakte, Firma, Nummer'), { target: { value: '0681 2' } });
    expect(screen.queryByText('Anna Schmidt')).toBeNull();
    expect(screen.getByText('Bernd Ast')).toBeTruthy();
    fireEvent.input(screen.getByPlaceholderText('Kontakte, Firma, Nummer'), { target: { value: 'acme' } });
    expect(screen.getByText('Anna Schmidt')).toBeTruthy();
  });

  it('builds only the first rows of a long list and the rest on demand', () => {
    const many = Array.from({ length: PAGE_ROWS + 30 }, (_, i) => ({ id: i + 1, display_name: `Kontakt ${i}` }));
    setup(many);
    expect(screen.getAllByRole('button', { name: 'Anrufen' })).toHaveLength(PAGE_ROWS);
    fireEvent.click(screen.getByRole('button', { name: 'Weitere 30 anzeigen' }));
    expect(screen.getAllByRole('button', { name: 'Anrufen' })).toHaveLength(PAGE_ROWS + 30);
  });

  it('the call button dials the contact with its numbers to choose from', () => {
    const { dial } = setup();
    const row = screen.getByText('Anna Schmidt').closest('li')!;
    fireEvent.click(within(row).getByRole('button', { name: 'Anrufen' }));
    expect(dial).toHaveBeenCalledWith(
      expect.objectContaining({ name: 'Anna Schmidt', phones: [{ number: '0681 1', e164: '+496811' }, { number: '0170 1', e164: '+491701' }] }),
    );
    expect(screen.queryByRole('button', { name: 'Zurück' })).toBeNull();
  });

  it('a row opens the panel: mail, chat with the mobile number, latest calls, and edit opens the sheet', async () => {
    const calls: InteractionRecord[] = [
      { id: 9, contact_id: 1, direction: 'in', duration_sec: 75, started_at: '2026-05-04 08:00:00' },
      { id: 10, contact_id: 2, direction: 'out', duration_sec: 5, started_at: '2026-05-04 09:00:00' },
      { id: 11, contact_id: 1, direction: 'in', disposition: 'open', started_at: '2026-05-03 08:00:00' },
    ];
    const { openExternal } = setup(RECORDS, calls);
    fireEvent.click(screen.getByText('Anna Schmidt'));
    expect(screen.getByText('Einkauf · ACME')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Mail' }));
    fireEvent.click(screen.getByRole('button', { name: 'WhatsApp' }));
    expect(openExternal.mock.calls).toEqual([['mailto:anna@acme.de'], [`${config.links.clickToChat}491701`]]);
    const recent = screen.getByText('Letzte Anrufe').nextElementSibling!;
    expect([...recent.children].map((li) => li.textContent)).toEqual(['Eingehend1:15 · 04.05.26, 10:00', 'Verpasst— · 03.05.26, 10:00']);

    fireEvent.click(screen.getByRole('button', { name: 'Bearbeiten' }));
    expect(await screen.findByRole('dialog', { name: 'Kontakt-Datenblatt' })).toBeTruthy();
    expect(await screen.findByRole('button', { name: 'Speichern' })).toBeTruthy();
  });

  it('without a call list handed in, the panel\'s latest calls come from the page\'s call history', async () => {
    installFakeFetch({
      'GET /api/interactions': { body: { interactions: [{ id: 7, contact_id: 1, direction: 'out', duration_sec: 30, started_at: '2026-05-04 08:00:00' }], has_more: false } },
    });
    await historyStore.reloadFirstPage();
    setup(RECORDS);
    fireEvent.click(screen.getByText('Anna Schmidt'));
    const recent = screen.getByText('Letzte Anrufe').nextElementSibling!;
    expect([...recent.children].map((li) => li.textContent)).toEqual(['Ausgehend0:30 · 04.05.26, 10:00']);
    historyStore.clear();
  });
});
