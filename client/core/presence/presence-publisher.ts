// Sends the own status to the service and the presence value to the host's
// tray icon: once at start and again on every change. Failures are dropped;
// the next change sends again.
import type { ReadableStore } from '../store';
import { hostValue, serviceValue, type CallDisplays } from './own-status';
import type { OwnStatus } from './texts';

export interface PresenceSinks {
  /** POST /api/me/presence with the service's value. */
  setMyPresence(state: string): Promise<unknown>;
  /** The host's `set_presence` (nothing outside the host). */
  setHostPresence(state: string): Promise<unknown> | void;
}

function swallow(send: () => Promise<unknown> | void): void {
  try {
    void Promise.resolve(send()).catch(() => undefined);
  } catch {
    /* the next change sends again */
  }
}

export function publishPresence(status: ReadableStore<OwnStatus>, calls: ReadableStore<CallDisplays>, sinks: PresenceSinks): () => void {
  let sentStatus: OwnStatus | null = null;
  let sentHost: string | null = null;
  const toService = () => {
    const s = status.get();
    if (s === sentStatus) return;
    sentStatus = s;
    swallow(() => sinks.setMyPresence(serviceValue(s)));
  };
  // The host decodes its icon afresh for each call: only a new value is sent.
  const toHost = () => {
    const v = hostValue(status.get(), calls.get());
    if (v === sentHost) return;
    sentHost = v;
    swallow(() => sinks.setHostPresence(v));
  };
  toService();
  toHost();
  const offStatus = status.subscribe(() => {
    toService();
    toHost();
  });
  const offCalls = calls.subscribe(toHost);
  return () => {
    offStatus();
    offCalls();
  };
}
