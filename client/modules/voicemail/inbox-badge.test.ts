import { describe, expect, it } from 'vitest';
import type { VoicemailMessage } from './api';
import { createInboxBadge } from './inbox-badge';

const msg = (folder: string, id: string): VoicemailMessage => ({ folder, id });

function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((a, b) => ((resolve = a), (reject = b)));
  return { promise, resolve, reject };
}

describe('inbox badge', () => {
  it('counts the inbox at start, adds one per new message, and takes the exact count of each list load', async () => {
    const badge = createInboxBadge();
    badge.start(async () => ({ items: [msg('INBOX', '1'), msg('Old', '2'), msg('INBOX', '3')] }));
    await Promise.resolve();
    await Promise.resolve();
    expect(badge.count.get()).toBe(2);
    badge.raise();
    badge.raise();
    expect(badge.count.get()).toBe(4);
    badge.loaded([msg('INBOX', '1'), msg('Old', '2')]);
    expect(badge.count.get()).toBe(1);
    badge.clear();
    expect(badge.count.get()).toBeNull();
  });

  it('a new message before the first answer still counts from none', () => {
    const badge = createInboxBadge();
    badge.start(() => new Promise(() => undefined));
    badge.raise();
    expect(badge.count.get()).toBe(1);
  });

  it('a late start answer overwrites neither a list load nor a sign-out; a failed one leaves the badge', async () => {
    const badge = createInboxBadge();
    const late = deferred<{ items: VoicemailMessage[] }>();
    badge.start(() => late.promise);
    badge.loaded([msg('INBOX', '1')]);
    late.resolve({ items: [] });
    await late.promise;
    await Promise.resolve();
    expect(badge.count.get()).toBe(1);

    const failing = deferred<{ items: VoicemailMessage[] }>();
    badge.start(() => failing.promise);
    failing.reject(new Error('offline'));
    await failing.promise.catch(() => undefined);
    expect(badge.count.get()).toBe(1);

    const afterSignOut = deferred<{ items: VoicemailMessage[] }>();
    badge.start(() => afterSignOut.promise);
    badge.clear();
    afterSignOut.resolve({ items: [msg('INBOX', '9')] });
    await afterSignOut.promise;
    await Promise.resolve();
    expect(badge.count.get()).toBeNull();
  });
});
