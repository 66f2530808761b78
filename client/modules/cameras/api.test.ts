import { describe, expect, it } from 'vitest';
import { ApiError } from '../../core/api';
import { addressTable, requestTable } from '../../core/api/testing/request-table';
import { installFakeFetch } from '../../core/testing/fake-fetch';
import { camerasApi } from './api';

describe('media addresses', () => {
  addressTable([
    ['cameraSnapshotUrl, default t', camerasApi.cameraSnapshotUrl('tok-1'), '/api/cameras/tok-1/snapshot?_t=0'],
    ['cameraSnapshotUrl', camerasApi.cameraSnapshotUrl('tok-1', 4), '/api/cameras/tok-1/snapshot?_t=4'],
    ['cameraStreamUrl', camerasApi.cameraStreamUrl('tok-1', 1765432100000), '/api/cameras/tok-1/stream?_t=1765432100000'],
    ['a token is one path segment', camerasApi.cameraStreamUrl('../x'), '/api/cameras/..%2Fx/stream?_t=0'],
  ]);
});

describe('requests', () => {
  requestTable([
    ['cameras', () => camerasApi.cameras(), 'GET', '/api/cameras'],
    ['intercomOpen', () => camerasApi.intercomOpen('120'), 'POST', '/api/calls/intercom-open', { number: '120' }],
  ]);

  it('intercomOpen fails with the HTTP status, and an empty answer is success', async () => {
    installFakeFetch({ 'POST /api/calls/intercom-open': (req) => ((req.body as { number: string }).number === '120' ? { status: 200 } : { status: 404, body: { error: 'kein Türöffner' } }) });
    await expect(camerasApi.intercomOpen('120')).resolves.toEqual({});
    const e = await camerasApi.intercomOpen('999').catch((x: unknown) => x);
    expect(e).toBeInstanceOf(ApiError);
    expect((e as ApiError).status).toBe(404);
  });
});
