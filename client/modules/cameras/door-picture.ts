// Where a door station's camera picture comes from. In the desktop host the
// host fetches it (a relayed stream, or single pictures when there is no
// stream or the relay is refused); elsewhere the picture element loads the
// camera address itself, with a counter for single pictures. A picture that
// has gone away ends its relay and polling, and whatever answers late is
// dropped.
import type { DesktopBridge } from '../../core/desktop-bridge';
import { createStore, type ReadableStore } from '../../core/store';
import { deriveSnapshotUrl, streamSnapshotUrl, withCounter } from './door-address';

export type DoorBridge = Pick<DesktopBridge, 'isDesktop' | 'isIOSNative' | 'startCameraStream' | 'onCameraFrame' | 'stopCameraStream' | 'fetchSnapshot'>;

/** What the picture needs of a door station (directory or local list). */
export interface DoorPictureStation {
  url?: string;
  stream_type?: string;
}

export interface DoorPictureState {
  /** "host": frames and snapshots through the host; "img": an address for the picture element; "none": no picture. */
  source: 'none' | 'img' | 'host';
  src: string;
  /** The host has delivered a picture. */
  arrived: boolean;
  failed: boolean;
}

export interface DoorPicture {
  state: ReadableStore<DoorPictureState>;
  /** Starts relay, polling or counter; every host picture goes to `show`. */
  start(show: (dataUrl: string) => void): void;
  stop(): void;
  /** The picture element could not show what it was given. */
  failed(): void;
  loaded(): void;
}

export const POLL_MS = 1_500;

export function isShown(s: DoorPictureState): boolean {
  return s.source !== 'none' && !s.failed && (s.source === 'img' || s.arrived);
}

export function createDoorPicture(station: DoorPictureStation, bridge: DoorBridge): DoorPicture {
  const url = station.url ?? '';
  const mjpeg = station.stream_type === 'mjpeg';
  const hasPicture = url !== '' && station.stream_type !== 'rtsp';
  const source: DoorPictureState['source'] = !hasPicture ? 'none' : bridge.isDesktop ? 'host' : 'img';
  const browserStream = mjpeg && !bridge.isIOSNative;
  const browserSrc = (t: number) => (browserStream ? url : mjpeg ? streamSnapshotUrl(url, t) : withCounter(url, t));
  const state = createStore<DoorPictureState>({ source, src: source === 'img' ? browserSrc(0) : '', arrived: false, failed: false });

  let stopped = false;
  let timer: ReturnType<typeof setInterval> | null = null;
  let relay: string | null = null;
  let unsubscribe: (() => void) | null = null;

  const patch = (p: Partial<DoorPictureState>) => {
    const s = state.get();
    if (Object.entries(p).some(([k, v]) => s[k as keyof DoorPictureState] !== v)) state.set({ ...s, ...p });
  };

  const poll = (address: string, show: (dataUrl: string) => void) => {
    const once = () => {
      bridge.fetchSnapshot(address).then(
        (dataUrl) => {
          if (stopped) return;
          if (typeof dataUrl === 'string' && dataUrl) {
            show(dataUrl);
            patch({ arrived: true, failed: false });
          } else patch({ failed: true });
        },
        () => !stopped && patch({ failed: true }),
      );
    };
    once();
    timer = setInterval(once, POLL_MS);
  };

  const relayStream = async (show: (dataUrl: string) => void) => {
    const id = await bridge.startCameraStream(url);
    if (stopped) {
      if (id) void bridge.stopCameraStream(id);
      return;
    }
    if (!id) {
      poll(deriveSnapshotUrl(url, { replaceStream: true }), show);
      return;
    }
    relay = id;
    unsubscribe = bridge.onCameraFrame(id, (dataUrl) => {
      if (stopped) return;
      show(dataUrl);
      patch({ arrived: true, failed: false });
    });
  };

  return {
    state,
    start(show) {
      if (source === 'host') {
        if (mjpeg) void relayStream(show);
        else poll(deriveSnapshotUrl(url, { replaceStream: false }), show);
      } else if (source === 'img' && !browserStream) {
        let t = 0;
        timer = setInterval(() => patch({ src: browserSrc(++t) }), POLL_MS);
      }
    },
    stop() {
      stopped = true;
      if (timer !== null) clearInterval(timer);
      timer = null;
      unsubscribe?.();
      unsubscribe = null;
      if (relay) void bridge.stopCameraStream(relay);
      relay = null;
    },
    failed: () => !stopped && patch({ failed: true }),
    loaded: () => !stopped && patch({ failed: false }),
  };
}
