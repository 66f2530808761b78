// The page's one camera list, on the live service.
import { camerasApi } from './api';
import { createCameraList } from './camera-list';

export const cameraList = createCameraList({ cameras: () => camerasApi.cameras() });
