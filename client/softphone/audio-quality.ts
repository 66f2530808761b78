// Audio quality of a call from two successive statistics samples.
import type { CallMedia } from './call-table';

export const QUALITY_INTERVAL_MS = 3_000;
export const NO_AUDIO_WARNING = 'kein Ton empfangen';

export interface AudioSample {
  /** Milliseconds. */
  at: number;
  received: number;
  sent: number;
  /** The far end's reported loss fraction (0–1), when it reports one. */
  farLossFraction: number | null;
}

export interface StatsEntry {
  type?: string;
  kind?: string;
  mediaType?: string;
  packetsReceived?: number;
  packetsSent?: number;
  fractionLost?: number;
}

/** The audio counters of a peer connection's statistics report. */
export function audioSample(report: Iterable<StatsEntry>, at: number): AudioSample {
  const sample: AudioSample = { at, received: 0, sent: 0, farLossFraction: null };
  for (const e of report) {
    if ((e.kind ?? e.mediaType) !== 'audio') continue;
    if (e.type === 'inbound-rtp') sample.received = e.packetsReceived ?? 0;
    else if (e.type === 'outbound-rtp') sample.sent = e.packetsSent ?? 0;
    else if (e.type === 'remote-inbound-rtp' && typeof e.fractionLost === 'number') sample.farLossFraction = e.fractionLost;
  }
  return sample;
}

/**
 * The quality record from the previous and the current sample, or null when
 * there is nothing to compare yet (first sample, or too short an interval):
 * counters alone say nothing about a rate.
 */
export function assessAudio(previous: AudioSample | undefined, current: AudioSample): CallMedia | null {
  if (!previous) return null;
  const seconds = (current.at - previous.at) / 1000;
  if (seconds <= 0.5) return null;
  const rx = Math.max(0, (current.received - previous.received) / seconds);
  const tx = Math.max(0, (current.sent - previous.sent) / seconds);
  const loss = current.farLossFraction;
  const warn =
    rx < 1 && tx > 5 ? NO_AUDIO_WARNING : loss !== null && loss > 0.05 ? `Gegenseite verliert ${Math.round(loss * 100)}%` : null;
  return { rxRate: Math.round(rx), txRate: Math.round(tx), farLoss: loss === null ? null : Math.round(loss * 100), warn };
}
