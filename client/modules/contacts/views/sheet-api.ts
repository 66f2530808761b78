// The sheet's service operations from the modules that own them: contacts
// here, the call list from the history, the block list from the softphone's
// routing settings.
import { callRoutingApi } from '../../../softphone/routing';
import { historyApi } from '../../history';
import { contactsApi, type ContactFields } from '../api';
import type { SheetApi } from './contact-sheet-model';

// The body's empty fields are null on purpose (they clear what is stored),
// which the operation's record type does not spell.
const fields = (body: object) => body as ContactFields;

export const liveSheetApi: SheetApi = {
  contact: (id) => contactsApi.contact(id),
  createContact: (body) => contactsApi.createContact(fields(body)),
  patchContact: (id, body, rev) => contactsApi.patchContact(id, fields(body), rev),
  contactPhotoUpload: (id, file) => contactsApi.contactPhotoUpload(id, file),
  contactPhotoDelete: (id) => contactsApi.contactPhotoDelete(id),
  contactAkte: (id, options) => contactsApi.contactAkte(id, options),
  contactSearch: (q) => contactsApi.contactSearch(q),
  interactions: (q) => historyApi.interactions(q),
  note: (id) => historyApi.note(id),
  blocklistFor: (number) => callRoutingApi.blocklistFor(number),
  blocklistAdd: (number, label) => callRoutingApi.blocklistAdd(number, label),
  blocklistRemove: (id) => callRoutingApi.blocklistRemove(id),
};
