import { describe, expect, it, vi } from 'vitest';
import { createCameraBridge, type CameraBridge } from './desktop-bridge-camera';
import { detectHost } from './host';
import { FakeHost } from './testing/fake-host';

describe('camera commands and argument keys', () => {
  it.each<[string, (b: CameraBridge) => Promise<unknown>, string, Record<string, unknown>]>([
    ['fetchSnapshot', (b) => b.fetchSnapshot('http://cam/a.jpg'), 'fetch_snapshot', { url: 'http://cam/a.jpg' }],
    ['startCameraStream', (b) => b.startCameraStream('http://cam/s'), 'start_camera_stream', { url: 'http://cam/s' }],
    ['stopCameraStream', (b) => b.stopCameraStream('s17'), 'stop_camera_stream', { streamId: 's17' }],
  ])('%s', async (_name, call, cmd, args) => {
    const host = new FakeHost().on(cmd, () => null);
    await call(createCameraBridge(host));
    expect(host.calls[0]).toEqual({ cmd, args });
  });

  it('returns what the host answers', async () => {
    const host = new FakeHost()
      .on('fetch_snapshot', () => 'data:image/jpeg;base64,AAAA')
      .on('start_camera_stream', () => 's1700000000000');
    const b = createCameraBridge(host);
    expect(await b.fetchSnapshot('http://cam/a.jpg')).toBe('data:image/jpeg;base64,AAAA');
    expect(await b.startCameraStream('http://cam/s')).toBe('s1700000000000');
  });
});

describe('camera frames', () => {
  it('passes only string pictures of the own stream, until unsubscribed', async () => {
    const host = new FakeHost();
    const cb = vi.fn();
    const un = createCameraBridge(host).onCameraFrame('s1', cb);
    await Promise.resolve();
    host.emit('camera-frame', { stream_id: 's2', data_url: 'data:image/jpeg;base64,B' });
    host.emit('camera-frame', { stream_id: 's1', data_url: 42 });
    host.emit('camera-frame', null);
    host.emit('camera-frame', { stream_id: 's1', data_url: 'data:image/jpeg;base64,A' });
    un();
    host.emit('camera-frame', { stream_id: 's1', data_url: 'data:image/jpeg;base64,C' });
    expect(cb.mock.calls).toEqual([['data:image/jpeg;base64,A']]);
    expect(host.listenerCount('camera-frame')).toBe(0);
  });

  it('releases a listener the host confirms only after the unsubscribe', async () => {
    const host = new FakeHost();
    host.holdListens = true;
    const cb = vi.fn();
    const un = createCameraBridge(host).onCameraFrame('s1', cb);
    un();
    host.releaseListens();
    await Promise.resolve();
    await Promise.resolve();
    host.emit('camera-frame', { stream_id: 's1', data_url: 'data:,x' });
    expect(cb).not.toHaveBeenCalled();
    expect(host.listenerCount('camera-frame')).toBe(0);
  });

  it('gives a no-op unsubscribe when the host has no event channel', () => {
    const internalsOnly = detectHost({ __TAVRIN_INTERNALS__: { invoke: () => Promise.resolve(null) } })!;
    const b = createCameraBridge(internalsOnly);
    expect(() => b.onCameraFrame('s1', vi.fn())()).not.toThrow();
  });
});
