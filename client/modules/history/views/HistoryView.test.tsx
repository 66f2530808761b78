import { fireEvent, render, screen, waitFor, within } from '@testing-library/preact';
import { describe, expect, it, vi } from 'vitest';
import type { ModuleContext } from '../../../core/frame/module-descriptor';
import { createStore } from '../../../core/store';
import type { ContactsState } from '../../contacts';
import type { InteractionRecord } from '../api';
import { createHistoryStore, type HistoryDeps } from '../history-store';
import { HistoryView, type HistoryLayout } from './HistoryView';

const now = new Date();
const stamp = (minAgo: number) => new Date(now.getTime() - minAgo * 60_000).toISOString();
const RECORDS: InteractionRecord[] = [
  { id: 1, direction: 'in', contact_id: 5, phone_e164: '+4930111', started_at: stamp(3), ended_at: stamp(1), answered_by_ext: '201', line_name: 'Zentrale', recording_path: 'r.wav' },
  { id: 2, direction: 'in', contact_name: 'Mai', phone_e164: '+4930222', started_at: stamp(10), dest_ext: '201' },
  { id: 3, direction: 'out', started_at: stamp(20), source_ext: 'pjsip/acme-201w' },
];
const contacts = createStore<ContactsState>({
  contacts: [{ id: 5, name: 'Jana Kurz', company: 'Kurz GmbH', tel: [{ number: '030 111', e164: '+4930111' }] } as never],
  addresses: [],
  loading: false,
  error: null,
});

async function show(layout: HistoryLayout, records = RECORDS, extra: Partial<HistoryDeps> = {}) {
  const markSeen = vi.fn();
  const store = createHistoryStore({
    interactions: async () => ({ interactions: records }),
    note: vi.fn(),
    transcribe: vi.fn(),
    toBrenna: vi.fn(),
    colleagues: createStore([{ id: 1, ext: '201', name: 'Anna Berg' }]),
    findDoorStation: () => null,
    seenAt: () => 0,
    markSeen,
    ...extra,
  });
  await store.reloadFirstPage();
  const dial = vi.fn();
  const ctx = { dial } as unknown as ModuleContext;
  render(<HistoryView ctx={ctx} entry="hist" runtime={{}} store={store} contacts={contacts} layout={layout} />);
  return { store, dial, markSeen };
}

describe('InteractionTable', () => {
  it('shows every column with the row texts and the status titles', async () => {
    await show('table');
    const headers = screen.getAllByRole('columnheader').map((h) => h.textContent);
    expect(headers.filter(Boolean)).toEqual(['Name', 'Nummer', 'Status', 'Datum / Zeit', 'Dauer', 'Line', 'Gesprächspartner']);
    const [, first, second, third] = screen.getAllByRole('row');
    expect(within(first!).getAllByRole('button', { name: 'Jana Kurz' })).toHaveLength(2); // avatar and name
    expect(first!.textContent).toContain('+4930111');
    expect(first!.textContent).toContain('2:00');
    expect(first!.textContent).toContain('Zentrale');
    within(first!).getByRole('img', { name: 'Angenommen von Anna Berg' });
    within(second!).getByRole('img', { name: 'Nicht angenommen — es hat keine Nebenstelle abgehoben (Ansage/Anrufbeantworter möglich)' });
    within(third!).getByRole('img', { name: 'Abgehend — gewählt von Anna Berg' });
    expect(third!.textContent).toContain('Unbekannt');
    within(first!).getByRole('button', { name: 'Aufnahme abspielen' });
  });

  it('marks for a call-back, calls back and then shows it as done', async () => {
    const { dial } = await show('table');
    const row = screen.getAllByRole('row')[2]!;
    fireEvent.click(within(row).getByRole('button', { name: 'Zum Rückruf markieren' }));
    expect(row.textContent).toContain('Zum Rückruf vorgemerkt');
    fireEvent.click(within(row).getByRole('button', { name: 'Zurückrufen' }));
    expect(dial).toHaveBeenCalledWith(expect.objectContaining({ number: '+4930222' }));
    expect(row.textContent).toContain('Bereits zurückgerufen');
    expect(within(screen.getAllByRole('row')[3]!).getByRole('button', { name: 'Zurückrufen' })).toHaveProperty('disabled', true);
  });

  it('"Details" of a row without contact unfolds the menu; Escape closes it', async () => {
    await show('table', RECORDS, { note: async () => ({ summary: '' }) });
    fireEvent.click(within(screen.getAllByRole('row')[2]!).getByRole('button', { name: 'Details' }));
    expect(screen.getByRole('button', { name: 'Details öffnen' })).toHaveProperty('disabled', true);
    const note = screen.getByRole('button', { name: 'KI-Notiz erzeugen' });
    expect(note.title).toBe('Nur mit Mitschnitt möglich (Aufnahmen werden nach 24 Stunden gelöscht)');
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.queryByRole('button', { name: 'Details öffnen' })).toBeNull();
  });
});

describe('the list view', () => {
  it('counts the calls as seen when opened and asks for more once the end comes within 200 px', async () => {
    const observed: { cb: IntersectionObserverCallback; margin?: string }[] = [];
    vi.stubGlobal(
      'IntersectionObserver',
      class {
        constructor(cb: IntersectionObserverCallback, o?: IntersectionObserverInit) {
          observed.push({ cb, margin: o?.rootMargin });
        }
        observe() {}
        disconnect() {}
      },
    );
    try {
      const pages = [{ interactions: RECORDS, next_cursor: { started_at: '2026-03-10 08:00:00', id: 3 }, has_more: true }, { interactions: [] }];
      const interactions = vi.fn(async () => pages.shift() ?? {});
      const { markSeen } = await show('days', RECORDS, { interactions });
      expect(markSeen).toHaveBeenCalledTimes(1);
      const last = observed.at(-1)!;
      expect(last.margin).toBe('200px');
      last.cb([{ isIntersecting: true } as IntersectionObserverEntry], {} as IntersectionObserver);
      await waitFor(() => expect(interactions).toHaveBeenLastCalledWith(expect.objectContaining({ before_id: 3 })));
    } finally {
      vi.unstubAllGlobals();
    }
  });
});

describe('compact list', () => {
  it('unfolds a row with its buttons, the hand-over and the missing number', async () => {
    await show('compact', [...RECORDS, { id: 4, started_at: stamp(30), transcript: 'Guten Tag' }], { toBrenna: async () => ({ available: false }) });
    const rows = screen.getAllByRole('listitem');
    fireEvent.click(within(rows[0]!).getByRole('button', { name: 'Jana Kurz', expanded: false }));
    within(rows[0]!).getByRole('button', { name: 'Transkribieren' });
    within(rows[0]!).getByRole('button', { name: 'Zusammenfassung' });
    expect(within(rows[0]!).queryByRole('button', { name: '→ brenna' })).toBeNull();
    const last = rows[3]!;
    fireEvent.click(within(last).getByRole('button', { name: 'Unbekannt', expanded: false }));
    expect(last.textContent).toContain('„Guten Tag“');
    expect(last.textContent).toContain('Keine Aufzeichnung — Transkript/Zusammenfassung nur mit Mitschnitt.');
    fireEvent.click(within(last).getByRole('button', { name: '↩ Zurückrufen' }));
    expect(last.textContent).toContain('Keine Nummer hinterlegt');
    fireEvent.click(within(last).getByRole('button', { name: '→ brenna' }));
    await waitFor(() => expect(last.textContent).toContain('brenna nicht erreichbar'));
  });

  it.each<[string, (s: Awaited<ReturnType<typeof show>>['store']) => void, string]>([
    ['nothing narrows the list', () => undefined, 'Noch kein Anrufverlauf. Eingehende Anrufe erscheinen hier automatisch.'],
    ['a filter is active', (s) => s.setFilter('vm'), 'Keine Treffer.'],
  ])('empty list when %s', async (_, act, text) => {
    const { store } = await show('compact', []);
    act(store);
    await screen.findByText(text);
  });
});
