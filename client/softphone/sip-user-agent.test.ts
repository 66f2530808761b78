import { describe, expect, it } from 'vitest';
import * as sip from 'sip.js';
import { parseReplaces } from './call-session';
import { createSipUserAgent, unquote, userAgentOptions } from './sip-user-agent';
import type { UserAgentSettings } from './user-agent';

const settings: UserAgentSettings = {
  aor: 'sip:101@demo.test',
  account: { username: '101', password: 'pw', domain: 'demo.test', wssUrl: 'ws://127.0.0.1:5066/ws' },
  displayName: 'Tavrin',
  stunServers: ['stun:a.example:19302', 'stun:b.example:19302'],
  delegate: { onConnect() {}, onDisconnect() {}, onInvite() {} },
};

describe('SIP library options', () => {
  it('sets the account, the WebRTC settings and Replaces, and leaves the rest to the library', () => {
    const uri = sip.UserAgent.makeURI(settings.aor)!;
    const o = userAgentOptions(sip, settings, uri);
    expect(o).toMatchObject({
      transportOptions: { server: 'ws://127.0.0.1:5066/ws' },
      authorizationUsername: '101',
      authorizationPassword: 'pw',
      displayName: 'Tavrin',
      logBuiltinEnabled: false,
      sipExtensionReplaces: sip.SIPExtension.Supported,
      sessionDescriptionHandlerFactoryOptions: {
        iceGatheringTimeout: 500,
        peerConnectionConfiguration: {
          iceServers: [{ urls: 'stun:a.example:19302' }, { urls: 'stun:b.example:19302' }],
          rtcpMuxPolicy: 'require',
          bundlePolicy: 'max-bundle',
        },
      },
    });
    expect(String(o.uri)).toBe('sip:101@demo.test');
    for (const key of ['reconnectionAttempts', 'reconnectionDelay', 'sipExtension100rel', 'noAnswerTimeout', 'registerExpires'])
      expect(o).not.toHaveProperty(key);
  });

  it('the agent it builds does not connect before start and refuses an unusable address', async () => {
    const ua = await createSipUserAgent(settings);
    expect(ua.isConnected()).toBe(false);
    await expect(createSipUserAgent({ ...settings, aor: 'sip:@' })).rejects.toThrow('invalid SIP URI');
  });
});

describe('headers of an incoming INVITE', () => {
  it.each([
    ['abc@host;to-tag=mine;from-tag=theirs', { callId: 'abc@host', localTag: 'mine', remoteTag: 'theirs' }],
    ['abc@host; from-tag=theirs ; TO-TAG=mine;early-only', { callId: 'abc@host', localTag: 'mine', remoteTag: 'theirs' }],
    ['abc@host;to-tag=mine', null],
    ['', null],
  ])('Replaces %j', (header, dialog) => {
    expect(parseReplaces(header)).toEqual(dialog);
  });

  it('hands on the line and the pickup mark', () => {
    const heard: unknown[] = [];
    const o = userAgentOptions(sip, { ...settings, delegate: { ...settings.delegate, onInvite: (c) => heard.push(c) } }, sip.UserAgent.makeURI(settings.aor)!);
    const headers: Record<string, string> = { 'X-Orvo-Line': 'Vertrieb', 'X-Orvo-Pickup': '23' };
    const invitation = (h: Record<string, string>) => ({
      remoteIdentity: { uri: { user: '0301234' }, displayName: 'Kunde' },
      request: { getHeader: (n: string) => h[n] },
      delegate: undefined,
      stateChange: { addListener() {} },
    });
    o.delegate?.onInvite?.(invitation(headers) as never);
    o.delegate?.onInvite?.(invitation({}) as never);
    expect(heard).toMatchObject([
      { user: '0301234', name: 'Kunde', line: 'Vertrieb', pickup: '23', replaces: null },
      { line: '', pickup: '' },
    ]);
  });

  it.each([
    ['Anna Albers', 'Anna Albers'],
    ['Ben \\"Bär\\" Brandt \\\\', 'Ben "Bär" Brandt \\'],
  ])('display name %j', (raw, shown) => {
    expect(unquote(raw)).toBe(shown);
  });
});
