import { describe, expect, it, vi } from 'vitest';
import { ApiError } from '../../core/api';
import type { VoicemailMessage } from './api';
import { createMailboxStore, type MailboxDeps } from './mailbox-store';

const NEW: VoicemailMessage = { folder: 'INBOX', id: '0001', callerid: '"Müller" <0681>' };
const OLD: VoicemailMessage = { folder: 'Old', id: '0000' };

function fakeMailbox(items: VoicemailMessage[]) {
  let stored = [...items];
  const deps = {
    vmMessages: vi.fn(async () => ({ items: stored })),
    vmMessageMove: vi.fn(async (folder: string, id: string) => {
      stored = stored.map((m) => (m.folder === folder && m.id === id ? { ...m, folder: 'Old' } : m));
    }),
    vmMessageDelete: vi.fn(async (folder: string, id: string) => {
      stored = stored.filter((m) => !(m.folder === folder && m.id === id));
    }),
    onLoaded: vi.fn(),
  } satisfies MailboxDeps;
  return { store: createMailboxStore(deps), deps };
}

describe('mailbox store', () => {
  it('reports the list of every load, and reloads after a move and a delete', async () => {
    const { store, deps } = fakeMailbox([NEW, OLD]);
    await store.load();
    expect(deps.onLoaded).toHaveBeenLastCalledWith([NEW, OLD]);
    await store.markHeard(NEW);
    expect(deps.vmMessageMove).toHaveBeenCalledWith('INBOX', '0001');
    expect(store.state.get().items.map((m) => m.folder)).toEqual(['Old', 'Old']);
    await store.remove(OLD);
    expect(deps.vmMessageDelete).toHaveBeenCalledWith('Old', '0000');
    expect(store.state.get().items).toHaveLength(1);
    expect(deps.onLoaded).toHaveBeenCalledTimes(3);
  });

  it('runs one action at a time', async () => {
    const { store, deps } = fakeMailbox([NEW, OLD]);
    await store.load();
    let finish!: () => void;
    deps.vmMessageMove.mockImplementationOnce(() => new Promise<void>((r) => (finish = r)));
    const first = store.markHeard(NEW);
    expect(store.state.get().busy).toBe(true);
    await store.remove(OLD);
    expect(deps.vmMessageDelete).not.toHaveBeenCalled();
    finish();
    await first;
    expect(store.state.get().busy).toBe(false);
  });

  it('a failed load empties the list; a failed action keeps it and says why', async () => {
    const { store, deps } = fakeMailbox([NEW]);
    await store.load();
    deps.vmMessageDelete.mockRejectedValueOnce(new ApiError('Nachricht nicht gefunden', 404));
    await store.remove(NEW);
    expect(store.state.get()).toMatchObject({ items: [NEW], actionError: 'Nachricht nicht gefunden', busy: false });
    deps.vmMessages.mockRejectedValueOnce(new Error('Failed to fetch'));
    await store.load();
    expect(store.state.get()).toMatchObject({ items: [], loadError: 'Failed to fetch', loading: false });
    expect(deps.onLoaded).toHaveBeenCalledTimes(1);
  });
});
