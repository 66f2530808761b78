import type { FastifyBaseLogger } from 'fastify';

export interface SignInMail {
  to: string;
  code: string;
  link: string;
  validMinutes: number;
}

/** Sends sign-in mails. */
export interface SignInMailer {
  /**
   * Whether mails go out at all. A code request answers with this, not with
   * the fate of one mail: the answer must not tell whether the address
   * belongs to an account.
   */
  readonly sendsMail: boolean;
  deliver(mail: SignInMail): Promise<void>;
}

/**
 * Without a mail server the code and the link go to the service log, which
 * the sign-in form tells the user to look at.
 */
export class LogMailer implements SignInMailer {
  readonly sendsMail = false;

  constructor(private readonly log: FastifyBaseLogger) {}

  async deliver(mail: SignInMail): Promise<void> {
    this.log.info(`Anmeldecode für ${mail.to}: ${mail.code} (${mail.validMinutes} Minuten gültig)`);
    this.log.info(`Anmeldelink für ${mail.to}: ${mail.link}`);
  }
}
