// The colleagues whose calendars one keeps at hand, per own address in the
// browser's storage. The stored list is the user's: an address that has left
// the roster stays stored (it may come back), but is not shown.
import { readJson, writeJson } from '../../core/storage';

export const favouritesKey = (me: string) => `orvocal_favs:${me.toLowerCase()}`;

/** The stored addresses, lower case, strings only, each once. */
export function readFavourites(me: string): string[] {
  const stored = readJson(favouritesKey(me));
  if (!Array.isArray(stored)) return [];
  const out: string[] = [];
  for (const v of stored) {
    if (typeof v !== 'string') continue;
    const email = v.trim().toLowerCase();
    if (email !== '' && !out.includes(email)) out.push(email);
  }
  return out;
}

export function writeFavourites(me: string, emails: readonly string[]): void {
  writeJson(favouritesKey(me), emails);
}
