// Early media of an outgoing call: after its first track the call is polled
// for inbound RTP, so that the caller hears the far end's announcements or
// ringback instead of the local tone.
import { audioSample } from './audio-quality';
import type { CallSessionPort } from './call-session';
import type { CallTable } from './call-table';
import type { CallTrace } from './call-trace';

export const EARLY_MEDIA_CHECKS = 15;
export const EARLY_MEDIA_INTERVAL_MS = 200;

export interface EarlyMediaDeps<S> {
  table: CallTable<S>;
  trace: CallTrace;
  /** The local ringback has to stop. */
  stopRingback(id: string): void;
  /** Plays the call's far end on the page's audio element. */
  attachAudio(id: string): Promise<void>;
}

/**
 * Checks the call every 200 ms, at most 15 times. The watch ends when audio
 * flows, when the call is answered (its audio is played then), held or gone.
 */
export function watchEarlyMedia<S extends CallSessionPort>(id: string, deps: EarlyMediaDeps<S>): void {
  let checks = 0;
  const check = async (): Promise<void> => {
    checks++;
    const record = deps.table.get(id);
    if (!record || record.held) return;
    if (record.state === 'established') {
      deps.stopRingback(id);
      await deps.attachAudio(id);
      return;
    }
    let received = 0;
    try {
      received = audioSample(await record.session.statsEntries(), 0).received;
    } catch {
      // No statistics this time: the next check asks again.
    }
    if (received > 0 && deps.table.get(id)) {
      deps.trace.add('early-media-flowing');
      deps.stopRingback(id);
      await deps.attachAudio(id);
      return;
    }
    if (checks < EARLY_MEDIA_CHECKS) setTimeout(() => void check(), EARLY_MEDIA_INTERVAL_MS);
  };
  setTimeout(() => void check(), EARLY_MEDIA_INTERVAL_MS);
}
