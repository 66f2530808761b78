import { fireEvent, render, screen, within } from '@testing-library/preact';
import { describe, expect, it, vi } from 'vitest';
import type { ModuleContext } from '../../../core/frame/module-descriptor';
import { createStore } from '../../../core/store';
import type { ContactsState } from '../../contacts';
import type { InteractionRecord } from '../api';
import { createHistoryStore } from '../history-store';
import { RecentCalls } from './RecentCalls';

const now = Date.now();
const stamp = (minAgo: number) => new Date(now - minAgo * 60_000).toISOString();
/** Eight calls of eight people, not in time order; "Hans" is the newest. */
const NAMES = ['Berta', 'Carl', 'Hans', 'Dora', 'Emil', 'Frida', 'Gerd', 'Anton'];
const AGES = [70, 60, 1, 50, 40, 30, 20, 80];
const RECORDS: InteractionRecord[] = NAMES.map((name, i) => ({
  id: i + 1,
  direction: 'in',
  contact_name: name,
  phone_e164: `+49301000${i}`,
  started_at: stamp(AGES[i]!),
  answered_by_ext: '201',
}));
const contacts = createStore<ContactsState>({ contacts: [], addresses: [], loading: false, error: null });

async function show(records: InteractionRecord[]) {
  const store = createHistoryStore({
    interactions: async () => ({ interactions: records }),
    note: vi.fn(),
    transcribe: vi.fn(),
    toBrenna: vi.fn(),
    colleagues: createStore([]),
    findDoorStation: () => null,
    seenAt: () => 0,
    markSeen: vi.fn(),
  });
  await store.reloadFirstPage();
  const dial = vi.fn();
  render(<RecentCalls ctx={{ dial } as unknown as ModuleContext} runtime={{}} store={store} contacts={contacts} />);
  return { store, dial };
}

describe('"Zuletzt"', () => {
  it('lists the six newest calls, newest first, and a row calls back', async () => {
    const { dial } = await show(RECORDS);
    screen.getByRole('heading', { name: 'Zuletzt' });
    const rows = screen.getAllByRole('listitem');
    expect(rows.map((r) => within(r).getAllByRole('button')[0]!.getAttribute('aria-label'))).toEqual(['Hans', 'Gerd', 'Frida', 'Emil', 'Dora', 'Carl']);
    fireEvent.click(within(rows[1]!).getByRole('button', { name: 'Gerd', expanded: false }));
    fireEvent.click(within(rows[1]!).getByRole('button', { name: '↩ Zurückrufen' }));
    expect(dial).toHaveBeenCalledWith(expect.objectContaining({ number: '+493010006' }));
  });

  it('ignores the full list\'s filter and says so when there are no calls yet', async () => {
    const { store } = await show(RECORDS.slice(0, 2));
    store.setFilter('missed');
    await screen.findAllByRole('listitem');
    expect(screen.getAllByRole('listitem')).toHaveLength(2);
    store.clear();
    await screen.findByText('Noch kein Anrufverlauf. Eingehende Anrufe erscheinen hier automatisch.');
  });
});
