import type { FastifyBaseLogger } from 'fastify';

export interface SignInMail {
  to: string;
  code: string;
  link: string;
  validMinutes: number;
}

/** Sends sign-in mails. Resolves to whether the mail went out. */
export interface SignInMailer {
  deliver(mail: SignInMail): Promise<boolean>;
}

/**
 * Without a mail server the code and the link go to the service log, which
 * the sign-in form tells the user to look at; `delivered` is then false.
 */
export class LogMailer implements SignInMailer {
  constructor(private readonly log: FastifyBaseLogger) {}

  async deliver(mail: SignInMail): Promise<boolean> {
    this.log.info(`Anmeldecode für ${mail.to}: ${mail.code} (${mail.validMinutes} Minuten gültig)`);
    this.log.info(`Anmeldelink für ${mail.to}: ${mail.link}`);
    return false;
  }
}
