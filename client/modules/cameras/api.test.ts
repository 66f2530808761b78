import { describe } from 'vitest';
import { addressTable } from '../../core/api/testing/request-table';
import { camerasApi } from './api';

describe('media addresses', () => {
  addressTable([
    ['cameraSnapshotUrl, default t', camerasApi.cameraSnapshotUrl('tok-1'), '/api/cameras/tok-1/snapshot?_t=0'],
    ['cameraStreamUrl', camerasApi.cameraStreamUrl('tok-1', 1765432100000), '/api/cameras/tok-1/stream?_t=1765432100000'],
  ]);
});

