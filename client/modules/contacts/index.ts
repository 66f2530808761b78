// What other parts of the client may use of this module.
import type { ModuleDescriptor } from '../../core/frame/module-descriptor';
import { loadContactsView } from './views/lazy';
import { NAV_LABEL } from './texts';
export { contactsApi } from './api';
export type * from './api';
export { toContactEntry } from './contact-entry';
export type { ContactEntry, ContactTel } from './contact-entry';
export { contactsStore, createContactsStore, resolveFavourites } from './contacts-store';
export type { ContactsState, ContactsStore, InteractionListSeam } from './contacts-store';
export { colleagueList } from './colleagues';
export { callerNames, resolveCallerName } from './callers';
export { findLocalCaller } from './caller-names';
export type { CallerContact, CallerNames } from './caller-names';
export { loadCallerContext, rememberDossierToOpen, takeDossierToOpen, wantsCallerContext } from './caller-context';
export { CallerContextSummary } from './CallerContextSummary';
export type { CallerContextSummaryProps } from './CallerContextSummary';
export { CallerDossierDrawer } from './LazyDossierDrawer';
export type { CallerDossierDrawerProps } from './CallerDossierDrawer';
export { CallContactButton, useCallerNaming, type CallContactButtonProps, type CallContactSheet } from './CallContactButton';
export { DialSearch } from './DialSearch';
export type { DialSearchProps } from './DialSearch';
export { NumberChoiceDialog } from './NumberChoiceDialog';
export type { NumberChoice, NumberChoiceDialogProps } from './NumberChoiceDialog';
export * from './labels';
export { CALL_CATEGORIES } from './texts';
export { loadContactSheet, loadContactDetailPanel } from './views/lazy';
export { contactList, contactsPhoneSurface } from './phone-surface';
export type { ContactSheetProps } from './views/ContactSheet';

/**
 * The address book in the navigation. Its store is started by the page itself
 * (the phone names callers from it whether or not the list is open), so the
 * module runs nothing of its own.
 */
export const contactsModule: ModuleDescriptor = {
  name: 'contacts',
  nav: [{ id: 'cont', label: NAV_LABEL, places: { rail: 7, tabs: 7, mobile: 1 } }],
  view: loadContactsView,
};
