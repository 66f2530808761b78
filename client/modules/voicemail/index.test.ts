import { afterEach, describe, expect, it, vi } from 'vitest';
import type { ModuleContext } from '../../core/frame/module-descriptor';
import { voicemailApi, voicemailModule } from '.';

describe('voicemail descriptor', () => {
  afterEach(() => vi.restoreAllMocks());

  it('puts the inbox count on the "mail" entry, raises it per "voicemail.new" and clears it at sign-out', async () => {
    vi.spyOn(voicemailApi, 'vmMessages').mockResolvedValue({ items: [{ folder: 'INBOX', id: '0' }, { folder: 'Old', id: '0' }] });
    const runtime = voicemailModule.start!({} as ModuleContext);
    const badge = runtime.badges!.mail!;
    await vi.waitFor(() => expect(badge.get()).toBe(1));
    runtime.live!['voicemail.new']!({ type: 'voicemail.new' } as never);
    expect(badge.get()).toBe(2);
    runtime.stop!();
    expect(badge.get()).toBeNull();
  });
});
