// What other parts of the client may use of this module.
export { doorStationsApi } from './api';
export type * from './api';
export { doorStationDirectory, findDoorStation } from './directory';
export { LOCAL_DOOR_STATIONS_KEY, createDoorStationDirectory, reduceNumber } from './door-station-directory';
export type { DirectoryState, DoorStation, DoorStationDirectory, LocalDoorStation } from './door-station-directory';
