import type { SipAccount as RecordSipAccount } from '../core/api/session';
import type { SipAccount } from './user-agent';

export interface SipDefaults {
  /** Empty: derived from the domain as "wss://<domain>/ws". */
  wssUrl: string;
  domain: string;
}

function clean(v: string | null | undefined): string {
  return typeof v === 'string' ? v.trim() : '';
}

/** The account the engine registers, from the session record's `sip` with configured fallbacks. */
export function resolveSipAccount(sip: RecordSipAccount | null | undefined, defaults: SipDefaults): SipAccount {
  const domain = clean(sip?.domain) || defaults.domain;
  return {
    username: clean(sip?.username),
    // A password is taken as given: leading or trailing blanks may be part of it.
    password: typeof sip?.password === 'string' ? sip.password : '',
    domain,
    wssUrl: clean(sip?.wss_url) || defaults.wssUrl || `wss://${domain}/ws`,
  };
}
