// What other parts of the client may use of this module.
export { contactsApi } from './api';
export type * from './api';
export { toContactEntry } from './contact-entry';
export type { ContactEntry, ContactTel } from './contact-entry';
export { contactsStore, createContactsStore, resolveFavourites } from './contacts-store';
export type { ContactsState, ContactsStore, InteractionListSeam } from './contacts-store';
export * from './labels';
