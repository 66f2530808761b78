import { describe, expect, it } from 'vitest';
import type { CameraRecord } from './api';
import { createCameraList } from './camera-list';

const CAM = (id: number): CameraRecord => ({ id, name: `Kamera ${id}`, access_token: `t${id}` });

/** A service whose answers the test releases one by one. */
function pendingService() {
  const waiting: { resolve(v: { items?: CameraRecord[] }): void; reject(e: unknown): void }[] = [];
  const cameras = () => new Promise<{ items?: CameraRecord[] }>((resolve, reject) => waiting.push({ resolve, reject }));
  return { cameras, waiting };
}

const settle = () => new Promise((r) => setTimeout(r, 0));

describe('cameraList', () => {
  it.each<[string, (w: ReturnType<typeof pendingService>['waiting'][number]) => void, boolean, number]>([
    ['a list with cameras', (w) => w.resolve({ items: [CAM(1), CAM(2)] }), true, 2],
    ['an empty list', (w) => w.resolve({ items: [] }), false, 0],
    ['an answer without items', (w) => w.resolve({}), false, 0],
    ['a failed request', (w) => w.reject(new Error('403')), false, 0],
  ])('is unknown until the first answer, then decides by %s', async (_name, answer, available, count) => {
    const service = pendingService();
    const list = createCameraList(service);
    const reports: (boolean | undefined)[] = [];
    list.available.subscribe((v) => reports.push(v));
    list.start();
    expect(list.available.get()).toBeUndefined();
    answer(service.waiting[0]!);
    await settle();
    expect([list.available.get(), list.state.get().cameras.length]).toEqual([available, count]);
    expect(reports).toEqual([available]);
  });

  it('loads only when the screen starts and drops answers that arrive after it has gone', async () => {
    const service = pendingService();
    const list = createCameraList(service);
    await list.refresh();
    expect(service.waiting).toHaveLength(0);
    const stop = list.start();
    stop();
    service.waiting[0]!.resolve({ items: [CAM(1)] });
    await settle();
    expect(list.state.get()).toEqual({ available: undefined, cameras: [] });
  });

  it('takes the newest request only, and a refresh that fails empties the list', async () => {
    const service = pendingService();
    const list = createCameraList(service);
    list.start();
    service.waiting[0]!.resolve({ items: [CAM(1)] });
    await settle();
    void list.refresh();
    void list.refresh();
    service.waiting[2]!.resolve({ items: [CAM(1), CAM(3)] });
    await settle();
    service.waiting[1]!.resolve({ items: [] }); // older, answered late
    await settle();
    expect(list.state.get().cameras.map((c) => c.id)).toEqual([1, 3]);
    void list.refresh();
    service.waiting[3]!.reject(new Error('502'));
    await settle();
    expect(list.state.get()).toEqual({ available: false, cameras: [] });
  });
});
