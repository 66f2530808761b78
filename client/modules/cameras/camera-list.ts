// The company's cameras as the main screen knows them. Whether there are any
// decides whether "Kameras" is offered at all, so the list is asked for once
// when the screen starts; nothing polls it. An answer that arrives after the
// screen has gone (sign-out) or after a newer request belongs to nobody.
import { createStore, type ReadableStore } from '../../core/store';
import type { CameraRecord } from './api';

export interface CameraListState {
  /** Undefined until the first answer; then whether the list has an entry. */
  available: boolean | undefined;
  cameras: readonly CameraRecord[];
}

export interface CameraList {
  state: ReadableStore<CameraListState>;
  available: ReadableStore<boolean | undefined>;
  /** The screen is there: load the list. Returns the stop that drops late answers and forgets the list. */
  start(): () => void;
  refresh(): Promise<void>;
}

export interface CameraListDeps {
  cameras(): Promise<{ items?: CameraRecord[] }>;
}

const NOT_LOADED: CameraListState = { available: undefined, cameras: [] };

export function createCameraList(deps: CameraListDeps): CameraList {
  const state = createStore<CameraListState>(NOT_LOADED);
  const available = createStore<boolean | undefined>(undefined);
  state.subscribe((s) => available.set(s.available));
  // Each request gets a number; only the newest one of a running screen may answer.
  let latest = 0;
  let running = false;

  const refresh = async (): Promise<void> => {
    if (!running) return;
    const mine = ++latest;
    let cameras: CameraRecord[];
    try {
      const r = await deps.cameras();
      cameras = Array.isArray(r?.items) ? r.items : [];
    } catch {
      cameras = [];
    }
    if (!running || mine !== latest) return;
    state.set({ available: cameras.length > 0, cameras });
  };

  return {
    state,
    available,
    refresh,
    start() {
      running = true;
      void refresh();
      return () => {
        running = false;
        latest++;
        state.set(NOT_LOADED);
      };
    },
  };
}
