import { describe, expect, it, vi } from 'vitest';
import { createPresenceLinksBridge, type PresenceLinksBridge, type PresenceLinksOptions } from './desktop-bridge-presence-links';
import { FakeHost } from './testing/fake-host';

function linksWith(host: FakeHost | null, extra: Partial<PresenceLinksOptions> = {}): PresenceLinksBridge {
  return createPresenceLinksBridge(host, {
    pageUrl: () => 'https://hub.orv.example/app/?v=0.1.5',
    openWindow: vi.fn(),
    log: { warn: vi.fn() },
    ...extra,
  });
}

describe('links without the host', () => {
  it('opens web, mail and phone links in a new browsing context without opener, and nothing else', async () => {
    const openWindow = vi.fn();
    const b = linksWith(null, { openWindow });
    await b.openExternal('/impressum');
    await b.openExternal('mailto:hilfe@orv.example');
    await b.openExternal('javascript:alert(1)');
    await b.openExternal('');
    expect(openWindow.mock.calls).toEqual([
      ['https://hub.orv.example/impressum', '_blank', 'noopener'],
      ['mailto:hilfe@orv.example', '_blank', 'noopener'],
    ]);
  });
});

describe('presence and links with the host', () => {
  it.each<[string, (b: PresenceLinksBridge) => Promise<unknown>, string, Record<string, unknown>]>([
    ['setPresence', (b) => b.setPresence('busy'), 'set_presence', { state: 'busy' }],
    ['setPresence without state', (b) => b.setPresence(undefined), 'set_presence', { state: 'offline' }],
    ['openExternal relative', (b) => b.openExternal('../hilfe?x=1'), 'plugin:shell|open', { path: 'https://hub.orv.example/hilfe?x=1' }],
    ['openExternal unparsable', (b) => b.openExternal('http://[nope'), 'plugin:shell|open', { path: 'http://[nope' }],
  ])('%s', async (_name, call, cmd, args) => {
    const host = new FakeHost().on(cmd, () => null);
    await call(linksWith(host));
    expect(host.calls[0]).toEqual({ cmd, args });
  });

  it('logs the openExternal failure text', async () => {
    const warn = vi.fn();
    await linksWith(new FakeHost(), { log: { warn } }).openExternal('https://orv.example');
    expect(warn).toHaveBeenCalledWith('openExternal: Link konnte nicht geöffnet werden (App-Version zu alt?)');
  });
});
