import { act, fireEvent, render, screen } from '@testing-library/preact';
import axe from 'axe-core';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createDesktopBridge } from '../../core/desktop-bridge';
import { FakeHost } from '../../core/testing/fake-host';
import { DoorCameraView, type DoorCameraViewProps } from './DoorCameraView';
import type { DoorBridge } from './door-picture';

// axe's first run in jsdom takes seconds on a busy machine.
vi.setConfig({ testTimeout: 20_000 });

const FRAME = 'data:image/jpeg;base64,/9j/2Q==';
const SHOT = 'data:image/jpeg;base64,/9j/AA==';

function bridgeFor(host: FakeHost | null, isIOSNative = false): DoorBridge {
  return createDesktopBridge({ host, appVersion: null, isIOSNative, pageUrl: () => 'http://app/', openWindow: () => null });
}

/** Lets the host's answers travel (each takes a few promise turns). */
const flush = () =>
  act(async () => {
    for (let i = 0; i < 10; i++) await Promise.resolve();
  });
const tick = (ms: number) => act(async () => void (await vi.advanceTimersByTimeAsync(ms)));

function show(station: DoorCameraViewProps['station'], bridge: DoorBridge, more: Partial<DoorCameraViewProps> = {}) {
  return render(<DoorCameraView station={station} size="small" bridge={bridge} {...more} />);
}

const picture = () => screen.queryByRole('img', { hidden: true }) as HTMLImageElement | null;
const shown = () => !!picture() && !picture()!.closest('.doorcam')!.hasAttribute('hidden');

describe('DoorCameraView', () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval'] });
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it.each([
    ['an rtsp station in the host', { url: 'rtsp://door/1', stream_type: 'rtsp' }, true],
    ['an rtsp station in a browser', { url: 'rtsp://door/1', stream_type: 'rtsp' }, false],
    ['a station without an address', { stream_type: 'mjpeg' }, true],
  ])('shows nothing for %s and asks the host for nothing', async (_name, station, desktop) => {
    const host = new FakeHost();
    const { container } = show(station, bridgeFor(desktop ? host : null));
    await tick(5_000);
    expect(container.innerHTML).toBe('');
    expect(host.calls).toEqual([]);
  });

  describe('in the desktop host', () => {
    it('shows the relay frames of its own stream only, nothing before the first, and ends the relay when it goes', async () => {
      const host = new FakeHost().on('start_camera_stream', () => 's1').on('stop_camera_stream', () => null);
      const view = show({ url: 'http://door/stream?fps=5', stream_type: 'mjpeg', name: 'Haustür' }, bridgeFor(host));
      await flush();
      expect(host.argsOf('start_camera_stream')).toEqual([{ url: 'http://door/stream?fps=5' }]);
      expect(shown()).toBe(false);
      host.emit('camera-frame', { stream_id: 's0', data_url: SHOT });
      expect(shown()).toBe(false);
      host.emit('camera-frame', { stream_id: 's1', data_url: FRAME });
      await flush();
      expect([shown(), picture()!.getAttribute('src'), picture()!.getAttribute('alt')]).toEqual([true, FRAME, 'Haustür']);
      view.unmount();
      expect(host.argsOf('stop_camera_stream')).toEqual([{ streamId: 's1' }]);
      expect(host.listenerCount('camera-frame')).toBe(0);
      expect(host.names()).not.toContain('fetch_snapshot');
    });

    it('falls back to single pictures from the derived address, without the fps parameter, when the relay is refused', async () => {
      let answer: string | Error = SHOT;
      const host = new FakeHost().refuse('start_camera_stream', 'nur http(s)-URLs erlaubt').on('fetch_snapshot', () => {
        if (answer instanceof Error) throw answer.message;
        return answer;
      });
      show({ url: 'http://door/stream?fps=5&x=1', stream_type: 'mjpeg' }, bridgeFor(host));
      await flush();
      expect(host.argsOf('fetch_snapshot')).toEqual([{ url: 'http://door/snapshot?x=1' }]);
      expect([shown(), picture()!.getAttribute('src')]).toEqual([true, SHOT]);
      answer = new Error('Timeout was reached');
      await tick(1_499);
      expect(host.argsOf('fetch_snapshot')).toHaveLength(1);
      await tick(1);
      expect(host.argsOf('fetch_snapshot')).toHaveLength(2);
      expect(shown()).toBe(false);
      answer = FRAME;
      await tick(1_500);
      expect([shown(), picture()!.getAttribute('src')]).toEqual([true, FRAME]);
    });

    it('polls other types at their address without the fps parameter, keeping "/stream"', async () => {
      const host = new FakeHost().on('fetch_snapshot', () => SHOT);
      show({ url: 'http://door/stream?fps=5', stream_type: 'snapshot' }, bridgeFor(host));
      await tick(3_000);
      expect(host.argsOf('fetch_snapshot')).toEqual([{ url: 'http://door/stream' }, { url: 'http://door/stream' }, { url: 'http://door/stream' }]);
      expect(host.names()).not.toContain('start_camera_stream');
    });

    it('ignores what arrives after it has gone: a late relay is stopped at once, late pictures are dropped', async () => {
      let started!: (id: string) => void;
      const host = new FakeHost()
        .on('start_camera_stream', () => new Promise((r) => (started = r)))
        .on('stop_camera_stream', () => null);
      const view = show({ url: 'http://door/stream', stream_type: 'mjpeg' }, bridgeFor(host));
      await flush();
      view.unmount();
      started('s7');
      await flush();
      expect(host.argsOf('stop_camera_stream')).toEqual([{ streamId: 's7' }]);
      expect(host.listenerCount('camera-frame')).toBe(0);

      let answered!: (dataUrl: string) => void;
      const snapHost = new FakeHost().on('fetch_snapshot', () => new Promise((r) => (answered = r)));
      const snapView = show({ url: 'http://door/1.jpg' }, bridgeFor(snapHost));
      await flush();
      snapView.unmount();
      answered(SHOT);
      await tick(10_000);
      expect(snapHost.argsOf('fetch_snapshot')).toHaveLength(1);
    });
  });

  describe('outside the host', () => {
    it.each([
      ['single pictures with a counter', { url: 'http://door/1.jpg', stream_type: 'snapshot' }, false, 'http://door/1.jpg?_t=0', 'http://door/1.jpg?_t=1'],
      ['a stream in a browser, unchanged', { url: 'http://door/stream?fps=5', stream_type: 'mjpeg' }, false, 'http://door/stream?fps=5', 'http://door/stream?fps=5'],
      ['a stream in the iOS app as single pictures', { url: 'http://door/stream', stream_type: 'mjpeg' }, true, 'http://door/snapshot?_t=0', 'http://door/snapshot?_t=1'],
    ])('loads %s, and lets go of the address when it goes', async (_name, station, ios, first, next) => {
      const view = show(station, bridgeFor(null, ios));
      const img = picture()!;
      expect(img.getAttribute('src')).toBe(first);
      await tick(1_500);
      expect(img.getAttribute('src')).toBe(next);
      view.unmount();
      expect(img.getAttribute('src')).toBeNull();
      expect(vi.getTimerCount()).toBe(0);
    });

    it('hides a picture that failed to load until one loads again', async () => {
      show({ url: 'http://door/1.jpg' }, bridgeFor(null));
      fireEvent.error(picture()!);
      expect(shown()).toBe(false);
      await tick(1_500);
      fireEvent.load(picture()!);
      expect(shown()).toBe(true);
    });
  });

  it('carries the badge, the door-open button whose click stays inside, and the message', async () => {
    vi.useRealTimers();
    const onOpenDoor = vi.fn();
    const outside = vi.fn();
    const { container } = render(
      <div onClick={outside}>
        <DoorCameraView station={{ url: 'http://door/1.jpg' }} size="big" bridge={bridgeFor(null)} onOpenDoor={onOpenDoor} message="Türöffner …" />
      </div>,
    );
    expect(picture()!.getAttribute('alt')).toBe('Türkamera');
    screen.getByText('Tür');
    const open = screen.getByRole('button', { name: 'Tür öffnen' });
    expect(open.getAttribute('title')).toBe('Tür öffnen');
    fireEvent.click(open);
    expect([onOpenDoor.mock.calls.length, outside.mock.calls.length]).toEqual([1, 0]);
    expect(screen.getByRole('status').textContent).toBe('Türöffner …');
    // jsdom lays nothing out, so axe cannot compute colour contrast.
    const result = await axe.run(container, { rules: { 'color-contrast': { enabled: false } } });
    expect(result.violations.filter((v) => v.impact === 'serious' || v.impact === 'critical').map((v) => v.id)).toEqual([]);
  });
});
