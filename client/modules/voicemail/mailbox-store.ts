// The message list's view model: loading, the one action at a time (mark as
// heard, delete) with a reload after it, and the heard folder's fold.
import { createStore, type ReadableStore } from '../../core/store';
import type { VoicemailMessage } from './api';
import { inboxCount } from './inbox-badge';

export interface MailboxState {
  items: VoicemailMessage[];
  /** Only the first load: later reloads keep the list on screen. */
  loading: boolean;
  loadError: string | null;
  actionError: string | null;
  /** An action is running: every action button waits. */
  busy: boolean;
  heardOpen: boolean;
}

export interface MailboxDeps {
  vmMessages(): Promise<{ items?: VoicemailMessage[] }>;
  vmMessageMove(folder: string, id: string): Promise<unknown>;
  vmMessageDelete(folder: string, id: string): Promise<unknown>;
  /** Told the list of every successful load (the badge's exact count). */
  onLoaded?(items: readonly VoicemailMessage[]): void;
}

export interface MailboxStore {
  readonly state: ReadableStore<MailboxState>;
  load(): Promise<void>;
  markHeard(m: VoicemailMessage): Promise<void>;
  remove(m: VoicemailMessage): Promise<void>;
  toggleHeard(): void;
}

export const errorText = (e: unknown) => (e instanceof Error ? e.message : String(e));

export function createMailboxStore(deps: MailboxDeps): MailboxStore {
  const state = createStore<MailboxState>({ items: [], loading: false, loadError: null, actionError: null, busy: false, heardOpen: false });
  const patch = (p: Partial<MailboxState>) => state.update((s) => ({ ...s, ...p }));
  let loadedOnce = false;

  async function load() {
    if (!loadedOnce) patch({ loading: true });
    try {
      const items = (await deps.vmMessages()).items ?? [];
      patch({ items, loadError: null });
      deps.onLoaded?.(items);
    } catch (e) {
      patch({ items: [], loadError: errorText(e) });
    } finally {
      loadedOnce = true;
      patch({ loading: false });
    }
  }

  async function act(run: () => Promise<unknown>) {
    if (state.get().busy) return;
    patch({ busy: true, actionError: null });
    try {
      await run();
      await load();
    } catch (e) {
      patch({ actionError: errorText(e) });
    } finally {
      patch({ busy: false });
    }
  }

  return {
    state,
    load,
    markHeard: (m) => act(() => deps.vmMessageMove(m.folder, m.id)),
    remove: (m) => act(() => deps.vmMessageDelete(m.folder, m.id)),
    toggleHeard: () => patch({ heardOpen: !state.get().heardOpen }),
  };
}

export const newCount = (s: MailboxState) => inboxCount(s.items);
