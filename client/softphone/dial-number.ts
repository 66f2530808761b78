// Numbers as the user types or stores them, turned into what goes on the wire.

/** Keeps only what a telephone number can contain: digits, "+", "*" and "#". */
export function stripNumber(raw: string | null | undefined): string {
  return (raw ?? '').replace(/[^0-9+*#]/g, '');
}

/**
 * The user part of the request URI. "*" and "#" are written escaped: a bare
 * "#" would start a URI fragment and cut the number off.
 */
export function escapeUserPart(number: string): string {
  return stripNumber(number).replace(/\*/g, '%2A').replace(/#/g, '%23');
}

/** "sip:<escaped number>@<domain>"; null when nothing dialable is left. */
export function sipTarget(number: string, domain: string): string | null {
  const user = escapeUserPart(number);
  return user ? `sip:${user}@${domain}` : null;
}

export interface PhoneEntry {
  number?: string | null;
  e164?: string | null;
}

export interface DialTarget {
  name?: string | null;
  number?: string | null;
  company?: string | null;
  initials?: string | null;
  bg?: string | null;
  /** Line prefix to dial through. */
  line?: string | null;
  /** Withhold the own number ("*31"). */
  clir?: boolean;
  phones?: PhoneEntry[] | null;
}

/** Phone entries the user has to choose from, or an empty list when the target decides by itself. */
export function numberChoices(target: DialTarget): PhoneEntry[] {
  if (stripNumber(target.number)) return [];
  const withNumber = (target.phones ?? []).filter((p) => stripNumber(p.e164) || stripNumber(p.number));
  return withNumber.length > 1 ? withNumber : [];
}

/**
 * What is dialled for a target: "+49" becomes the national "0", any other "+"
 * the international "00"; anonymous dialling and the line prefix only for
 * external numbers (all digits, at least five), so "23" stays an extension.
 * Empty when there is nothing to dial.
 */
export function dialledNumber(target: DialTarget): string {
  const first = target.phones?.[0];
  const given = stripNumber(target.number) || stripNumber(first?.e164) || stripNumber(first?.number);
  let n = given;
  if (n.startsWith('+49')) n = `0${n.slice(3)}`;
  else if (n.startsWith('+')) n = `00${n.slice(1)}`;
  if (!n) return '';
  if (/^[0-9]{5,}$/.test(n)) {
    const line = stripNumber(target.line);
    if (line) n = line + n;
    if (target.clir) n = `*31${n}`;
  }
  return n;
}

export interface ActiveDisplay {
  name: string;
  company: string;
  initials: string;
  bg: string;
  number: string;
}

/** The active call display shown while a dialled call is set up. */
export function dialDisplay(target: DialTarget, dialled: string): ActiveDisplay {
  const name = (target.name ?? '').trim() || dialled;
  const letters = name.replace(/[^\p{L}]/gu, '').slice(0, 2).toUpperCase();
  return {
    name,
    company: target.company ?? '',
    initials: target.initials || letters || '?',
    bg: target.bg || 'bg-blue',
    number: (target.number ?? '').trim() || dialled,
  };
}
