import type { Db } from './db.ts';
import type { LiveHub } from './live.ts';
import type { SignInMailer } from './mailer.ts';
import type { Presence } from './presence.ts';
import type { Sessions } from './sessions.ts';
import type { SubscriberTable } from './sip-accounts.ts';

export interface SipSettings {
  /** A company's SIP domain is "<slug>.<baseDomain>" (see tenantSipDomain). */
  baseDomain: string;
  wssUrl: string;
  udpPort: number;
}

/** What route modules share. */
export interface Context {
  db: Db;
  now: () => number;
  sessions: Sessions;
  live: LiveHub;
  presence: Presence;
  mailer: SignInMailer;
  subscribers: SubscriberTable | null;
  sip: SipSettings;
  /** Base of links the service hands out (sign-in links, pairing codes). */
  publicUrl: string;
}

/** Thrown by handlers; the error handler turns it into `{error, code?}` with the status. */
export class HttpError extends Error {
  constructor(
    readonly statusCode: number,
    message: string,
    readonly code?: string,
  ) {
    super(message);
  }
}
