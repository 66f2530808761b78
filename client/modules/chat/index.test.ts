import { afterEach, describe, expect, it, vi } from 'vitest';
import type { ModuleContext } from '../../core/frame/module-descriptor';
import { chatApi, chatModule } from '.';

describe('chat descriptor', () => {
  afterEach(() => vi.restoreAllMocks());

  it('puts the unread total on the "chat" entry, asks again on "chat.message" and forgets it at sign-out', async () => {
    const rpc = vi.spyOn(chatApi, 'chatRpc').mockResolvedValueOnce({ data: { total: 2 } }).mockResolvedValueOnce({ data: { total: 3 } });
    const runtime = chatModule.start!({} as ModuleContext);
    const badge = runtime.badges!.chat!;
    await vi.waitFor(() => expect(badge.get()).toBe(2));
    expect(rpc).toHaveBeenCalledWith('get_unread_total');
    expect(runtime.available!.get()).toBe(true);
    runtime.live!['chat.message']!({ type: 'chat.message' });
    await vi.waitFor(() => expect(badge.get()).toBe(3));
    runtime.stop!();
    expect(badge.get()).toBeNull();
    expect(runtime.available!.get()).toBeUndefined();
  });
});
