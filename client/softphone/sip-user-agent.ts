// The SIP library behind `UserAgentPort`. Loaded on demand: the library is
// the largest part of the softphone and the sign-in screen does not need it.
import type * as SipModule from 'sip.js';
import type { UserAgentOptions } from 'sip.js';
import { parseReplaces } from './call-session';
import { PICKUP_HEADER } from './pickup';
import { wrapSession } from './sip-session';
import type { RegistererState, UserAgentFactory, UserAgentPort, UserAgentSettings } from './user-agent';

type Sip = typeof SipModule;

/** The library drops a display name's quotes but keeps its escapes (\" and \\). */
export function unquote(displayName: string): string {
  return displayName.replace(/\\(.)/g, '$1');
}

/** Everything not set here stays at the library's defaults (600 s expiry, no reconnection attempts, 5 s connect time-out). */
export function userAgentOptions(sip: Sip, settings: UserAgentSettings, uri: NonNullable<ReturnType<Sip['UserAgent']['makeURI']>>): UserAgentOptions {
  const microphone = settings.microphone ?? (() => true);
  return {
    uri,
    transportOptions: { server: settings.account.wssUrl },
    authorizationUsername: settings.account.username,
    authorizationPassword: settings.account.password,
    displayName: settings.displayName,
    logBuiltinEnabled: false,
    // Attended transfer sends a Refer-To with Replaces.
    sipExtensionReplaces: sip.SIPExtension.Supported,
    sessionDescriptionHandlerFactoryOptions: {
      iceGatheringTimeout: 500,
      peerConnectionConfiguration: {
        iceServers: settings.stunServers.map((urls) => ({ urls })),
        rtcpMuxPolicy: 'require',
        bundlePolicy: 'max-bundle',
      },
    },
    delegate: {
      onConnect: () => settings.delegate.onConnect(),
      onDisconnect: (error) => settings.delegate.onDisconnect(error),
      onInvite: (invitation) =>
        settings.delegate.onInvite({
          session: wrapSession(sip, invitation, microphone),
          user: invitation.remoteIdentity.uri.user ?? '',
          name: unquote(invitation.remoteIdentity.displayName ?? ''),
          line: invitation.request.getHeader('X-Orvo-Line') ?? '',
          replaces: parseReplaces(invitation.request.getHeader('Replaces')),
          pickup: invitation.request.getHeader(PICKUP_HEADER) ?? '',
        }),
    },
  };
}

export const createSipUserAgent: UserAgentFactory = async (settings) => {
  const sip = await import('sip.js');
  const uri = sip.UserAgent.makeURI(settings.aor);
  if (!uri) throw new Error('invalid SIP URI');
  const ua = new sip.UserAgent(userAgentOptions(sip, settings, uri));
  const port: UserAgentPort & { library: InstanceType<Sip['UserAgent']> } = {
    library: ua,
    start: () => ua.start(),
    stop: () => ua.stop(),
    reconnect: () => ua.reconnect(),
    isConnected: () => ua.isConnected(),
    createSession(target) {
      const uri = sip.UserAgent.makeURI(target);
      if (!uri) throw new Error('invalid target');
      const microphone = settings.microphone ?? (() => true);
      const inviter = new sip.Inviter(ua, uri, {
        // Announcements and the far end's own ringback arrive as early media (183 with SDP).
        earlyMedia: true,
        sessionDescriptionHandlerOptions: { constraints: { audio: microphone(), video: false } },
      });
      return wrapSession(sip, inviter, microphone);
    },
    createRegisterer(onState) {
      const registerer = new sip.Registerer(ua);
      registerer.stateChange.addListener((s) => onState(s as RegistererState));
      return {
        register: async () => {
          await registerer.register({ requestDelegate: { onAccept: () => onState('Registered') } });
        },
        unregister: async () => {
          await registerer.unregister();
        },
      };
    },
  };
  return port;
};
