// The page's one call list, joined to the address book's reloads and named
// from its colleague list and the door stations; and the after-call dialog's
// model on the live service.
import { colleagueList, contactsStore } from '../contacts';
import { findDoorStation } from '../door-stations';
import { historyApi } from './api';
import { createHistoryStore } from './history-store';
import { createWrapUp, type WrapUp, type WrapUpInput } from './wrap-up';

export const historyStore = createHistoryStore({
  interactions: (q) => historyApi.interactions(q),
  note: (id) => historyApi.note(id),
  transcribe: (id) => historyApi.transcribe(id),
  toBrenna: (id) => historyApi.toBrenna(id),
  colleagues: colleagueList,
  findDoorStation,
});

/** The after-call dialog's model for a finished recording, on the live service. */
export function wrapUpFor(input: WrapUpInput): WrapUp {
  return createWrapUp(input, {
    createInteraction: (body) => historyApi.createInteraction(body),
    uploadRecording: (uuid, wav) => historyApi.uploadRecording(uuid, wav),
    note: (id) => historyApi.note(id),
    transcribe: (id) => historyApi.transcribe(id),
    toBrenna: (id) => historyApi.toBrenna(id),
    reload: () => contactsStore.reload(),
  });
}
