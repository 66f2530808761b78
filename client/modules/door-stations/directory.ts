// The page's one door-station directory. Its first load starts when the client
// script runs (before sign-in that attempt fails and is tried again on the
// first lookup after its pause).
import { doorStationsApi } from './api';
import { createDoorStationDirectory, type DoorStation, type LocalDoorStation } from './door-station-directory';

export const doorStationDirectory = createDoorStationDirectory({ intercoms: () => doorStationsApi.intercoms() });
doorStationDirectory.load();

/** The door station a phone number belongs to, or null. */
export function findDoorStation(number: string | null | undefined): DoorStation | LocalDoorStation | null {
  return doorStationDirectory.find(number);
}
