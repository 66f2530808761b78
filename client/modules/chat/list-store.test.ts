import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from '../../core/api';
import { createChatListStore, LIST_RELOAD_HIDDEN_MS, LIST_RELOAD_MS, visibleConversations } from './list-store';
import { FakeChatService } from './testing/fake-chat-service';

function setup(hidden = false) {
  const svc = new FakeChatService();
  svc.addConversation({ id: 1, partner: { firstname: 'Anna', lastname: 'Roth' } });
  svc.addConversation({ id: 2, typ: 'gruppe', name: 'Lager' });
  const page = { hidden };
  const list = createChatListStore({ chatRpc: svc.chatRpc, isHidden: () => page.hidden });
  return { svc, list, page };
}

describe('conversation list', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('asks who the user is, loads with the filter, and reloads 8 s after each load (30 s when hidden)', async () => {
    const { svc, list, page } = setup();
    await list.start();
    expect(list.state.get()).toMatchObject({ phase: 'ok', me: 7 });
    expect(list.state.get().conversations.map((c) => c.id)).toEqual([1, 2]);
    expect(svc.calls.map((c) => c.action)).toEqual(['whoami', 'load_conversations']);
    expect(svc.callsOf('load_conversations')).toEqual([{ filter: 'alle' }]);

    page.hidden = true;
    await vi.advanceTimersByTimeAsync(LIST_RELOAD_MS);
    expect(svc.callsOf('load_conversations')).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(LIST_RELOAD_HIDDEN_MS - 1);
    expect(svc.callsOf('load_conversations')).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(1);
    expect(svc.callsOf('load_conversations')).toHaveLength(3);
    expect(svc.callsOf('whoami')).toHaveLength(1);
    list.stop();
    await vi.advanceTimersByTimeAsync(LIST_RELOAD_HIDDEN_MS * 2);
    expect(svc.callsOf('load_conversations')).toHaveLength(3);
  });

  it('a filter change reloads with it and restarts the reload clock; the search is local', async () => {
    const { svc, list } = setup();
    await list.start();
    await vi.advanceTimersByTimeAsync(LIST_RELOAD_MS - 1000);
    await list.setFilter('ungelesen');
    expect(svc.callsOf('load_conversations').at(-1)).toEqual({ filter: 'ungelesen' });
    await vi.advanceTimersByTimeAsync(LIST_RELOAD_MS - 1);
    expect(svc.callsOf('load_conversations')).toHaveLength(2);

    list.setSearch('LAG');
    expect(visibleConversations(list.state.get()).map((c) => c.id)).toEqual([2]);
    list.stop();
  });

  it.each([
    ['whoami', 403, { code: 'module_not_enabled' }, 'Das Modul „Chat" ist für diese Firma nicht freigeschaltet.'],
    ['load_conversations', 400, {}, 'Der Chat steht für dieses Konto gerade nicht zur Verfügung.'],
  ])('a refusal of %s at start switches the view off and stops reloading', async (action, status, body, reason) => {
    const { svc, list } = setup();
    svc.fail(action, new ApiError('nein', status, body));
    await list.start();
    expect(list.state.get()).toMatchObject({ phase: 'off', reason });
    const calls = svc.calls.length;
    await vi.advanceTimersByTimeAsync(LIST_RELOAD_HIDDEN_MS * 2);
    expect(svc.calls.length).toBe(calls);
  });

  it('other errors show "Chat gerade nicht erreichbar." until a load succeeds; later failures, refusals too, keep the list', async () => {
    const { svc, list } = setup();
    svc.fail('load_conversations');
    await list.start();
    expect(list.state.get()).toMatchObject({ phase: 'err', reason: 'Chat gerade nicht erreichbar.' });
    svc.succeed('load_conversations');
    await vi.advanceTimersByTimeAsync(LIST_RELOAD_MS);
    expect(list.state.get().phase).toBe('ok');
    svc.fail('load_conversations', new ApiError('nein', 403, {}));
    await vi.advanceTimersByTimeAsync(LIST_RELOAD_MS);
    expect(list.state.get()).toMatchObject({ phase: 'ok' });
    expect(list.state.get().conversations).toHaveLength(2);
    list.stop();
  });

  it('an older load that answers after a filter change does not overwrite the list', async () => {
    const svc = new FakeChatService();
    let releaseSlow!: () => void;
    const slowAnswer = new Promise<void>((r) => (releaseSlow = r));
    const stale = [{ id: 1, typ: 'direkt' }];
    const list = createChatListStore({
      chatRpc: async <T,>(action: string, params?: Record<string, unknown>) => {
        if (action === 'load_conversations' && params?.['filter'] === 'alle') {
          await slowAnswer;
          return { data: stale as T };
        }
        return svc.chatRpc<T>(action, params);
      },
      isHidden: () => false,
    });
    svc.addConversation({ id: 2, typ: 'gruppe' });
    const slow = list.start();
    await vi.advanceTimersByTimeAsync(0);
    await list.setFilter('gruppe');
    releaseSlow();
    await slow;
    expect(list.state.get().conversations.map((c) => c.id)).toEqual([2]);
    list.stop();
  });
});
