// Which phone numbers are door intercom stations. Callers need the answer at
// once (the caller name of a ringing call, a history row), so a lookup never
// waits for the directory: it starts a load when none is there and answers
// from what is known, the read-only local list "tavrin:doorcams" included.
import { readText } from '../../core/storage';
import type { IntercomRecord } from './api';

export interface DoorStation {
  url: string;
  name: string;
  /** "mjpeg", "rtsp", "snapshot", or another value that is shown as single pictures. */
  stream_type: string;
  openCode: string | null;
}

/** An entry of the local list, as the user's machine stores it. */
export interface LocalDoorStation {
  match?: string | number;
  url?: string;
  name?: string;
  stream_type?: string;
  openCode?: string | null;
}

export type DirectoryState =
  | { kind: 'none'; retryAt: number }
  | { kind: 'loading'; stations: ReadonlyMap<string, DoorStation> }
  | { kind: 'loaded'; stations: ReadonlyMap<string, DoorStation> };

export const LOCAL_DOOR_STATIONS_KEY = 'tavrin:doorcams';
export const RETRY_AFTER_MS = 5_000;

export interface DirectoryDeps {
  intercoms(): Promise<{ items?: IntercomRecord[] }>;
  now?(): number;
  readLocal?(): string | null;
}

export interface DoorStationDirectory {
  /** Starts a load unless one runs, one succeeded, or a failure's pause lasts. */
  load(): void;
  find(number: string | null | undefined): DoorStation | LocalDoorStation | null;
  state(): DirectoryState;
}

/** Digits and "+", "*", "#": how numbers are compared here. */
export function reduceNumber(value: string | number | null | undefined): string {
  return String(value ?? '').replace(/[^0-9+*#]/g, '');
}

function toStations(items: readonly IntercomRecord[] | undefined): Map<string, DoorStation> {
  const stations = new Map<string, DoorStation>();
  for (const r of items ?? []) {
    if (r.number === undefined || r.number === null || r.number === '' || !r.intercom_video_url) continue;
    stations.set(String(r.number), {
      url: r.intercom_video_url,
      name: r.display_name ?? '',
      stream_type: r.intercom_stream_type || 'snapshot',
      openCode: r.intercom_open_code ?? null,
    });
  }
  return stations;
}

function localList(text: string | null): LocalDoorStation[] {
  if (!text) return [];
  try {
    const parsed: unknown = JSON.parse(text);
    return Array.isArray(parsed) ? parsed.filter((e): e is LocalDoorStation => !!e && typeof e === 'object') : [];
  } catch {
    return [];
  }
}

export function createDoorStationDirectory(deps: DirectoryDeps): DoorStationDirectory {
  const now = deps.now ?? (() => Date.now());
  const readLocal = deps.readLocal ?? (() => readText(LOCAL_DOOR_STATIONS_KEY));
  let state: DirectoryState = { kind: 'none', retryAt: 0 };

  function load(): void {
    if (state.kind !== 'none' || now() < state.retryAt) return;
    const loading: DirectoryState = { kind: 'loading', stations: new Map() };
    state = loading;
    let answer: Promise<{ items?: IntercomRecord[] }>;
    try {
      answer = deps.intercoms();
    } catch (e) {
      answer = Promise.reject(e);
    }
    answer.then(
      (r) => {
        if (state === loading) state = { kind: 'loaded', stations: toStations(r?.items) };
      },
      () => {
        if (state === loading) state = { kind: 'none', retryAt: now() + RETRY_AFTER_MS };
      },
    );
  }

  function find(number: string | null | undefined): DoorStation | LocalDoorStation | null {
    load();
    const reduced = reduceNumber(number);
    if (!reduced) return null;
    if (state.kind !== 'none') {
      const station = state.stations.get(reduced);
      if (station) return { ...station };
    }
    for (const entry of localList(readLocal())) {
      const match = reduceNumber(entry.match);
      if (match && reduced.includes(match)) return entry;
    }
    return null;
  }

  return { load, find, state: () => state };
}
