import type { SessionRecord } from '../api/session';

const digits = (text: unknown) => (typeof text === 'string' || typeof text === 'number' ? String(text).replace(/\D/g, '') : '');

/**
 * The user's own extension as digits. Without a stored extension it comes
 * from the SIP user name: "acme-201w" is extension 201 (the suffix names the
 * device).
 */
export function ownExtension(me: Pick<SessionRecord, 'user' | 'display_extension' | 'sip'> | null | undefined): string {
  if (!me) return '';
  const stored = digits(me.user?.display_extension) || digits(me.display_extension) || digits(me.sip?.display_extension);
  if (stored) return stored;
  const name = typeof me.sip?.username === 'string' ? me.sip.username.toLowerCase() : '';
  const tail = name.slice(name.lastIndexOf('-') + 1);
  return tail.replace(/(\d)[mw]$/, '$1').replace(/\D/g, '');
}
