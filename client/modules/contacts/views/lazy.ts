// The contact views as loaders: each view is a chunk of its own, fetched on
// first use, so that the main screen's first paint does not carry them.
export const loadContactsView = () => import('./ContactsView').then((m) => m.ContactsView);
export const loadContactSheet = () => import('./ContactSheet').then((m) => m.ContactSheet);
export const loadContactDetailPanel = () => import('./ContactDetailPanel').then((m) => m.ContactDetailPanel);
