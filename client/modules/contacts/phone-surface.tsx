// The address book's part in the page's phone: the dial field searches it,
// call cards name callers from it and open their records, and the extension
// panel finds colleagues and favourites in it.
import type { CallSheetProps, PhoneSurface } from '../../core/frame/phone-surface';
import type { ReadableStore } from '../../core/store';
import { CallerContextSummary } from './CallerContextSummary';
import { takeDossierToOpen } from './caller-context';
import { CallerDossierDrawer } from './LazyDossierDrawer';
import { CallContactButton, useCallerNaming, type CallContactSheet } from './CallContactButton';
import { colleagueList } from './colleagues';
import type { ContactEntry } from './contact-entry';
import { contactsStore, resolveFavourites, type ContactsState } from './contacts-store';
import { DialSearch } from './DialSearch';
import { NumberChoiceDialog } from './NumberChoiceDialog';
import { loadContactSheet } from './views/lazy';

/** The address book's contact list, waking its readers only when the list itself changes. */
export function contactList(store: ReadableStore<ContactsState>): ReadableStore<readonly ContactEntry[]> {
  return {
    get: () => store.get().contacts,
    subscribe(listener) {
      let last = store.get().contacts;
      return store.subscribe((s) => {
        if (s.contacts === last) return;
        last = s.contacts;
        listener(last);
      });
    },
  };
}

const loadCallSheet = () =>
  loadContactSheet().then((ContactSheet) => ({ request, dial, openExternal, onClose }: CallSheetProps) => {
    const sheet = request as CallContactSheet;
    return <ContactSheet id={sheet.id} phone={sheet.phone} name={sheet.name} dial={dial} openExternal={openExternal} onClose={onClose} />;
  });

export const contactsPhoneSurface: PhoneSurface = {
  DialField: ({ label, onDial, children }) => (
    <DialSearch label={label} onDial={onDial}>
      {children}
    </DialSearch>
  ),
  NumberChoice: NumberChoiceDialog,
  useCallerName: useCallerNaming,
  CallExtras: ({ number, name, openSheet }) => <CallContactButton number={number} name={name} onOpen={openSheet} />,
  callSheet: loadCallSheet,
  addressBook: contactsStore,
  CallerSummary: CallerContextSummary,
  Dossier: ({ phone, name, onClose }) => <CallerDossierDrawer phone={phone} name={name ?? null} onClose={onClose} />,
  takeDossierToOpen,
  contactSheet: (c): CallContactSheet => ({ id: typeof c.id === 'number' ? c.id : Number(c.id) || null, phone: c.tel[0]?.e164 || c.tel[0]?.number || '', name: c.name }),
  people: {
    colleagues: colleagueList,
    contacts: contactList(contactsStore),
    resolveFavourites: (ids, contacts) => resolveFavourites(ids, contacts as readonly ContactEntry[]),
  },
};
