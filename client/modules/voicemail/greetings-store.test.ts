import { describe, expect, it, vi } from 'vitest';
import { ApiError } from '../../core/api';
import type { GreetingRecord } from './api';
import { createGreetingsStore, type GreetingsDeps } from './greetings-store';

function fakeGreetings(list: GreetingRecord[] = [], userName: string | null = 'Anna Roth') {
  const deps = {
    vmList: vi.fn(async () => ({ greetings: list })),
    vmCreate: vi.fn(async () => ({})),
    vmActivate: vi.fn(async () => ({})),
    userName,
  } satisfies GreetingsDeps;
  return { store: createGreetingsStore(deps), deps };
}

describe('greetings store', () => {
  it('a 409 means no mailbox; other errors are shown as such', async () => {
    const { store, deps } = fakeGreetings();
    deps.vmList.mockRejectedValueOnce(new ApiError('keine Sprachbox', 409));
    await store.load();
    expect(store.state.get()).toMatchObject({ noMailbox: true, error: null });
    deps.vmList.mockRejectedValueOnce(new ApiError('kaputt', 500));
    await store.load();
    expect(store.state.get()).toMatchObject({ noMailbox: true, error: 'Fehler: kaputt' });
  });

  it.each([
    [false, 'busy', 'Besetzt', 'Ansage gespeichert.'],
    [true, 'tempunavail', 'Vorübergehend', 'Ansage gespeichert + aktiviert.'],
  ])('saves the trimmed text with slot and title (activate %s), clears it and reloads', async (activate, slot, title, notice) => {
    const { store, deps } = fakeGreetings();
    store.setSlot(slot);
    store.setText('  Hallo Welt  ');
    await store.save(activate);
    expect(deps.vmCreate).toHaveBeenCalledWith({ text: 'Hallo Welt', slot, title, activate });
    expect(store.state.get()).toMatchObject({ text: '', notice });
    expect(deps.vmList).toHaveBeenCalledOnce();
  });

  it('a blank text is not sent; a failed save keeps the text', async () => {
    const { store, deps } = fakeGreetings();
    store.setText('   ');
    await store.save(true);
    expect(deps.vmCreate).not.toHaveBeenCalled();
    store.setText('Hallo');
    deps.vmCreate.mockRejectedValueOnce(new Error('Synthese fehlgeschlagen'));
    await store.save(false);
    expect(store.state.get()).toMatchObject({ text: 'Hallo', error: 'Fehler: Synthese fehlgeschlagen' });
    expect(deps.vmList).not.toHaveBeenCalled();
  });

  it("inserts the slot's suggested text with the user's name", () => {
    const { store } = fakeGreetings([], '  Anna Roth ');
    store.setSlot('busy');
    store.setText('alt');
    store.insertSuggestion();
    expect(store.state.get().text).toMatch(/^Guten Tag, Sie haben versucht, Anna Roth zu erreichen\. Die Leitung ist gerade besetzt\. /);
  });

  it('activates a greeting and reloads', async () => {
    const { store, deps } = fakeGreetings([{ id: 4, slot: 'busy', is_active: false }]);
    await store.activate(4);
    expect(deps.vmActivate).toHaveBeenCalledWith(4);
    expect(deps.vmList).toHaveBeenCalledOnce();
  });
});
