// The page's one caller lookup, over the page's contacts, colleagues and door
// stations.
import { findDoorStation } from '../door-stations';
import { contactsApi } from './api';
import { createCallerNames, indexContacts } from './caller-names';
import { colleagueList } from './colleagues';
import { contactsStore } from './contacts-store';

export const callerNames = createCallerNames({
  colleagues: () => colleagueList.get(),
  contacts: () => contactsStore.get().contacts,
  doorStation: (n) => findDoorStation(n),
  resolve: (phone) => contactsApi.resolve(phone),
});

/** The caller's name for a number, or "". */
export function resolveCallerName(number: string | null | undefined): string {
  return callerNames.resolveCallerName(number);
}

// A ringing call must not wait for the index of a freshly loaded list.
contactsStore.subscribe((s) => indexContacts(s.contacts));
