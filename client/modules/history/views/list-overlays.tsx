// What a call list opens over itself: the contact sheet, the contact's
// details and the door-station pictures. The full call list and the
// "Zuletzt" block of the phone tab share it, so a row behaves the same in both.
import type { ComponentType } from 'preact';
import { useEffect, useState } from 'preact/hooks';
import type { DialRequest } from '../../../core/frame/module-descriptor';
import { loadContactDetailPanel, loadContactSheet, type ContactEntry } from '../../contacts';
import type { HistoryState, HistoryStore } from '../history-store';
import type { InteractionRow } from '../rows';
import { HISTORY_TEXTS as T } from '../texts';
import { DoorShotViewer } from './DoorShotViewer';
import type { ListActions } from './row-parts';

/** A component loaded on first use. */
function useLazy<P>(load: () => Promise<ComponentType<P>>, wanted: boolean): ComponentType<P> | null {
  const [c, setC] = useState<ComponentType<P> | null>(null);
  useEffect(() => {
    if (!wanted || c) return;
    let live = true;
    void load().then((comp) => live && setC(() => comp), () => undefined);
    return () => {
      live = false;
    };
  }, [wanted]);
  return c;
}

export interface ListOverlayInput {
  store: HistoryStore;
  state: HistoryState;
  people: readonly ContactEntry[];
  dial(target: DialRequest): void;
  inCall?: boolean;
}

/** The row actions of a list and the overlays they open (render `overlays` beside the list). */
export function useListOverlays({ store, state, people, dial, inCall }: ListOverlayInput): { api: ListActions; overlays: preact.JSX.Element } {
  const [sheet, setSheet] = useState<{ id: number | null; phone: string | null; name: string } | null>(null);
  const [details, setDetails] = useState<ContactEntry | null>(null);
  const [door, setDoor] = useState<{ row: InteractionRow; title: string } | null>(null);
  const Sheet = useLazy(loadContactSheet, !!sheet);
  const Panel = useLazy(loadContactDetailPanel, !!details);
  const api: ListActions = {
    store,
    contacts: people,
    dial,
    openSheet: setSheet,
    openDetails: setDetails,
    openDoor: (row, name) => setDoor({ row, title: `${name || T.doorCall} · ${row.day}, ${row.time}` }),
    inCall,
  };
  const overlays = (
    <>
      {door ? <DoorShotViewer interactionId={door.row.interactionId} count={door.row.doorShots} title={door.title} onClose={() => setDoor(null)} /> : null}
      {sheet && Sheet ? <Sheet id={sheet.id} phone={sheet.phone} name={sheet.name} dial={dial} onClose={() => setSheet(null)} /> : null}
      {details && Panel ? (
        <div class="overlay" onMouseDown={(e) => e.target === e.currentTarget && setDetails(null)}>
          <div class="dialog hist-details">
            <Panel
              contact={details}
              dial={dial}
              onBack={() => setDetails(null)}
              interactions={state.records}
              openExternal={(url) => void window.open(url, '_blank', 'noopener')}
            />
          </div>
        </div>
      ) : null}
    </>
  );
  return { api, overlays };
}
