import { afterEach, describe, expect, it, vi } from 'vitest';
import type { ModuleContext } from '../../core/frame/module-descriptor';
import { notificationsApi, notificationsModule } from '.';

describe('notifications descriptor', () => {
  afterEach(() => vi.restoreAllMocks());

  it('puts the unread count on the "meld" entry and clears it at sign-out', async () => {
    vi.spyOn(notificationsApi, 'notifications').mockResolvedValue({ notifications: [{ id: 1 }, { id: 2, read_at: '2026-12-17 10:00:00' }] });
    const runtime = notificationsModule.start!({} as ModuleContext);
    const badge = runtime.badges!.meld!;
    await vi.waitFor(() => expect(badge.get()).toBe(1));
    runtime.stop!();
    expect(badge.get()).toBeNull();
  });
});
