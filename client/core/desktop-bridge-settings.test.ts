import { describe, expect, it } from 'vitest';
import { createSettingsBridge } from './desktop-bridge-settings';
import { FakeHost } from './testing/fake-host';

describe('telephony settings', () => {
  it('opens the settings page with no arguments and reports success', async () => {
    const host = new FakeHost().on('open_telephony_settings', () => null);
    expect(await createSettingsBridge(host).openTelephonySettings()).toBe(true);
    expect(host.calls[0]).toEqual({ cmd: 'open_telephony_settings', args: {} });
  });
});

describe('start with Windows', () => {
  it.each<[string, (h: FakeHost) => void, unknown]>([
    ['autostart_get answers', (h) => h.on('autostart_get', () => ({ enabled: true, minimized: true })), { enabled: true, minimized: true, canChooseMode: true }],
    ['older host: the plain switch', (h) => h.on('plugin:autostart|is_enabled', () => true), { enabled: true, minimized: false, canChooseMode: false }],
    ['autostart_get answers no object', (h) => h.on('autostart_get', () => null).on('plugin:autostart|is_enabled', () => false), { enabled: false, minimized: false, canChooseMode: false }],
    ['nothing answers', () => undefined, { enabled: false, minimized: false, canChooseMode: false }],
  ])('getStartup: %s', async (_name, setup, expected) => {
    const host = new FakeHost();
    setup(host);
    expect(await createSettingsBridge(host).getStartup()).toEqual(expected);
  });

  it('setStartup sends both switches as booleans', async () => {
    const host = new FakeHost().on('autostart_set', () => null);
    await createSettingsBridge(host).setStartup(true, false);
    expect(host.calls[0]).toEqual({ cmd: 'autostart_set', args: { enabled: true, minimized: false } });
  });

  it.each<[string, boolean, (h: FakeHost) => void, boolean, string[]]>([
    ['autostart_set', true, (h) => h.on('autostart_set', () => null), true, ['autostart_set']],
    ['fallback enable', true, (h) => h.on('plugin:autostart|enable', () => null), true, ['autostart_set', 'plugin:autostart|enable']],
    ['fallback disable', false, (h) => h.on('plugin:autostart|disable', () => null), true, ['autostart_set', 'plugin:autostart|disable']],
    ['all refused', true, () => undefined, false, ['autostart_set', 'plugin:autostart|enable']],
  ])('setStartup: %s', async (_name, enabled, setup, result, names) => {
    const host = new FakeHost();
    setup(host);
    expect(await createSettingsBridge(host).setStartup(enabled, true)).toBe(result);
    expect(host.names()).toEqual(names);
  });
});
