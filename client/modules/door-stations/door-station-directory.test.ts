import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { IntercomRecord } from './api';
import { createDoorStationDirectory } from './door-station-directory';

const ITEMS: IntercomRecord[] = [
  { number: '120', intercom_video_url: 'http://door/1.jpg', display_name: 'Haustür', intercom_open_code: '#9' },
  { number: '121', intercom_video_url: 'http://door/2.mjpg', display_name: 'Hoftor', intercom_stream_type: 'mjpeg' },
  { number: '122', display_name: 'Keller ohne Kamera' },
];

function setup(local: unknown = null, intercoms = vi.fn(async () => ({ items: ITEMS }))) {
  let clock = 1_000;
  const directory = createDoorStationDirectory({
    intercoms,
    now: () => clock,
    readLocal: () => (local === null ? null : typeof local === 'string' ? local : JSON.stringify(local)),
  });
  return { directory, intercoms, advance: (ms: number) => (clock += ms) };
}

const settle = () => new Promise((r) => setTimeout(r, 0));

describe('findDoorStation', () => {
  it('finds a directory station however the number is written, and not the entry without a camera', async () => {
    const { directory } = setup();
    directory.load();
    await settle();
    expect(directory.find('1-2 (0)')).toEqual({ url: 'http://door/1.jpg', name: 'Haustür', stream_type: 'snapshot', openCode: '#9' });
    expect(directory.find(' 12 1 ')).toEqual({ url: 'http://door/2.mjpg', name: 'Hoftor', stream_type: 'mjpeg', openCode: null });
    expect(directory.find('122')).toBeNull();
    expect(directory.find('abc')).toBeNull();
    expect(directory.find('')).toBeNull();
  });

  it('answers from the local list by containment, skipping entries whose match reduces to nothing', async () => {
    const local = [
      { match: '--', name: 'leer', url: 'x' },
      { match: '', name: 'auch leer', url: 'x' },
      { match: '(0681) 99', name: 'Tor Süd', url: 'http://tor', stream_type: 'rtsp', openCode: null },
    ];
    const { directory } = setup(local);
    directory.load();
    await settle();
    expect(directory.find('0681 / 99-12')).toEqual(local[2]);
    expect(directory.find('555')).toBeNull();
    expect(directory.find('120')?.name).toBe('Haustür'); // the directory comes first
  });

  it.each([['kein json'], ['{"match":"1"}'], ['null']])('treats an unreadable local value %j as an empty list', (text) => {
    const { directory } = setup(text, vi.fn(() => new Promise<never>(() => undefined)));
    expect(directory.find('1')).toBeNull();
  });

  it('never waits for the load: while it runs, only the local list answers', () => {
    const { directory } = setup([{ match: '121', name: 'lokal' }], vi.fn(() => new Promise<never>(() => undefined)));
    expect(directory.find('120')).toBeNull();
    expect(directory.find('121')).toEqual({ match: '121', name: 'lokal' });
    expect(directory.state().kind).toBe('loading');
  });
});

describe('loading the directory', () => {
  it('loads once, however many lookups follow', async () => {
    const { directory, intercoms } = setup();
    directory.load();
    directory.find('120');
    await settle();
    directory.find('120');
    directory.load();
    expect(intercoms).toHaveBeenCalledTimes(1);
    expect(directory.state().kind).toBe('loaded');
  });

  describe('after a failure', () => {
    beforeEach(() => {
      vi.useFakeTimers();
    });
    afterEach(() => {
      vi.useRealTimers();
    });

    it('pauses 5 seconds, then the next lookup tries again', async () => {
      const intercoms = vi.fn().mockRejectedValueOnce(new Error('401')).mockResolvedValue({ items: ITEMS });
      const directory = createDoorStationDirectory({ intercoms, readLocal: () => null });
      expect(directory.find('120')).toBeNull();
      await vi.advanceTimersByTimeAsync(0);
      expect(directory.state()).toEqual({ kind: 'none', retryAt: Date.now() + 5_000 });
      await vi.advanceTimersByTimeAsync(4_999);
      expect(directory.find('120')).toBeNull();
      expect(intercoms).toHaveBeenCalledTimes(1);
      await vi.advanceTimersByTimeAsync(1);
      expect(directory.find('120')).toBeNull(); // starts the load, does not wait for it
      expect(intercoms).toHaveBeenCalledTimes(2);
      await vi.advanceTimersByTimeAsync(0);
      expect(directory.find('120')?.name).toBe('Haustür');
    });
  });
});
