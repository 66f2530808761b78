// When a camera picture loads again. Each new counter value is a new address
// and so a new request to the camera; a hidden page asks for nothing, and a
// page that comes back asks at once (a stream reconnects).
import { createStore, type ReadableStore } from '../../core/store';

export type PictureStatus = 'load' | 'ok' | 'err';

export interface PictureState {
  t: number;
  status: PictureStatus;
}

/** Whether the page is seen, and word when that changes. */
export interface PageVisibility {
  visible(): boolean;
  onChange(cb: () => void): () => void;
}

export interface PictureTiming {
  /** A live stream: no refreshes of its own, only a reconnect when the page comes back. */
  stream: boolean;
  delayMs: number;
  offsetMs: number;
}

export interface CameraPicture {
  state: ReadableStore<PictureState>;
  loaded(): void;
  failed(): void;
  dispose(): void;
}

export const DEFAULT_DELAY_MS = 12_000;
/** A camera that gave no picture is not asked again sooner than this. */
export const ERROR_FLOOR_MS = 20_000;

export const documentVisibility: PageVisibility = {
  visible: () => typeof document === 'undefined' || document.visibilityState !== 'hidden',
  onChange(cb) {
    if (typeof document === 'undefined') return () => undefined;
    document.addEventListener('visibilitychange', cb);
    return () => document.removeEventListener('visibilitychange', cb);
  },
};

export function createCameraPicture(timing: PictureTiming, page: PageVisibility = documentVisibility): CameraPicture {
  const state = createStore<PictureState>({ t: 0, status: 'load' });
  let pending: ReturnType<typeof setTimeout> | null = null;
  let disposed = false;

  const raise = () => state.update((s) => ({ ...s, t: s.t + 1 }));
  // A stream may report every frame as loaded: only a change of status is news.
  const setStatus = (status: PictureStatus) => state.update((s) => (s.status === status ? s : { ...s, status }));
  const cancel = () => {
    if (pending !== null) clearTimeout(pending);
    pending = null;
  };
  const schedule = (ms: number) => {
    cancel();
    pending = setTimeout(() => {
      pending = null;
      if (page.visible()) raise();
    }, ms);
  };
  const unwatch = page.onChange(() => {
    if (!disposed && page.visible()) raise();
  });

  return {
    state,
    loaded() {
      if (disposed) return;
      setStatus('ok');
      if (!timing.stream) schedule(timing.delayMs + timing.offsetMs);
    },
    failed() {
      if (disposed) return;
      setStatus('err');
      if (!timing.stream) schedule(Math.max(timing.delayMs, ERROR_FLOOR_MS));
    },
    dispose() {
      disposed = true;
      cancel();
      unwatch();
    },
  };
}
