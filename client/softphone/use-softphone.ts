// Starts the softphone for the signed-in user and follows its registration.
import { useEffect, useMemo, useState } from 'preact/hooks';
import type { SipAccount as RecordSipAccount } from '../core/api/session';
import type { CallEngineEvents } from './call-engine';
import type { RegistrationState } from './registration-engine';
import { resolveSipAccount, type SipDefaults } from './sip-account';
import type { Softphone } from './softphone';

export interface SoftphoneSetup {
  /** `events` are the main screen's call callbacks. */
  create(events: CallEngineEvents): Softphone;
  defaults: SipDefaults;
  /** Inside the companion app its native SIP stack takes the calls. */
  insideCompanionApp: boolean;
}

export interface SoftphoneHandle {
  phone: Softphone | null;
  /** The registration state, or null when this page has no softphone. */
  state: RegistrationState | null;
}

const NO_EVENTS: CallEngineEvents = {};

/** `events` must stay the same object for the life of the screen: a new one makes a new phone. */
export function useSoftphone(
  setup: SoftphoneSetup | undefined,
  sip: RecordSipAccount | null | undefined,
  events: CallEngineEvents = NO_EVENTS,
): SoftphoneHandle {
  const phone = useMemo(() => setup?.create(events) ?? null, [setup, events]);
  const [state, setState] = useState<RegistrationState | null>(() => phone?.registration.getState() ?? null);

  useEffect(() => {
    if (!phone) return;
    setState(phone.registration.getState());
    const stop = phone.registration.subscribe(setState);
    return () => {
      stop();
      void phone.dispose();
    };
  }, [phone]);

  const username = sip?.username ?? '';
  const password = sip?.password ?? '';
  const domain = sip?.domain ?? '';
  const wssUrl = sip?.wss_url ?? '';
  useEffect(() => {
    if (!phone || !setup) return;
    const enabled = !!username.trim() && !setup.insideCompanionApp;
    phone.update(enabled, resolveSipAccount({ username, password, domain, wss_url: wssUrl }, setup.defaults));
  }, [phone, setup, username, password, domain, wssUrl]);

  return { phone, state };
}
