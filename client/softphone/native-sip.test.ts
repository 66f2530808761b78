import { describe, expect, it } from 'vitest';
import { companionSipPlugin, dtmfKeys } from './native-sip';

describe('the companion app\'s SIP plug-in', () => {
  const sip = { call() {} };
  const shell = (platform: string, plugins: Record<string, unknown> = { OrvoRelaySip: sip }) => ({
    OrvoRelayShell: { getPlatform: () => platform, Plugins: plugins },
  });

  it.each([
    ['the app\'s user agent', 'Mozilla/5.0 OrvoRelay/1.0', shell('web'), sip],
    ['a shell on Android', 'Mozilla/5.0', shell('android'), sip],
    ['a desktop page, even with a shell object', 'Mozilla/5.0', shell('web'), null],
    ['the app without the plug-in', 'Mozilla/5.0', shell('ios', {}), null],
    ['the app\'s user agent without a shell', 'orvorelay', {}, null],
  ])('%s', (_, userAgent, win, plugin) => {
    expect(companionSipPlugin(win as never, () => userAgent)()).toBe(plugin);
  });
});

describe('dtmfKeys', () => {
  it('keeps the keys of a keypad', () => {
    expect(dtmfKeys('1 2-3*#a,x')).toEqual(['1', '2', '3', '*', '#', 'A']);
  });
});
