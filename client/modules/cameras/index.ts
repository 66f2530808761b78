// What other parts of the client may use of this module, and its descriptor:
// "Kameras" is offered once the company's camera list has an entry; the door
// camera of a call card comes from createDoorCamera.
import type { ModuleDescriptor } from '../../core/frame/module-descriptor';
import { cameraList } from './cameras';
import { NAV_LABEL } from './texts';

export { camerasApi } from './api';
export type * from './api';
export { cameraList } from './cameras';
export type { CameraList, CameraListState } from './camera-list';
export { createDoorCamera, loadDoorCameraView } from './door-camera';
export type { DoorCameraDeps } from './door-camera';
export { deriveSnapshotUrl } from './door-address';
export { openDoor } from './open-door';
export type { DoorOpenDeps, DoorOpenRequest } from './open-door';

export const loadCamerasView = () => import('./CamerasView').then((m) => m.CamerasView);

export const camerasModule: ModuleDescriptor = {
  name: 'cameras',
  availability: 'once-confirmed',
  nav: [{ id: 'cams', label: NAV_LABEL, places: { rail: 9, tabs: 9, more: 4 }, sheet: true }],
  view: loadCamerasView,
  start() {
    const stop = cameraList.start();
    return { available: cameraList.available, stop };
  },
};
