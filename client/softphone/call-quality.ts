// The audio quality monitor of the calls: while there are calls it reads
// each established call's statistics every few seconds, keeps the rates on
// the call and logs and publishes only when the warning changes.
import { assessAudio, audioSample, QUALITY_INTERVAL_MS, type AudioSample } from './audio-quality';
import type { CallSessionPort } from './call-session';
import type { CallTable } from './call-table';

export interface CallQualityDeps<S> {
  table: CallTable<S>;
  now: () => number;
  log: Pick<Console, 'warn' | 'info'>;
  /** Tells the listeners that the table changed. */
  publish(): void;
}

export class CallQualityMonitor<S extends CallSessionPort> {
  /** Runs only while there are calls. */
  private timer: ReturnType<typeof setInterval> | null = null;
  private sampling = false;
  /** The previous statistics sample of each call. */
  private readonly samples = new Map<string, AudioSample>();

  constructor(private readonly deps: CallQualityDeps<S>) {}

  /** A call was added: sampling runs from now on. */
  watch(): void {
    this.timer ??= setInterval(() => void this.sampleAll(), QUALITY_INTERVAL_MS);
  }

  /** A call left the table: its samples go, and the timer with the last call. */
  forget(id: string): void {
    this.samples.delete(id);
    this.stopWhenIdle();
  }

  /** The table was cleared. */
  clear(): void {
    this.samples.clear();
    this.stopWhenIdle();
  }

  private stopWhenIdle(): void {
    if (this.deps.table.size > 0 || this.timer === null) return;
    clearInterval(this.timer);
    this.timer = null;
  }

  private async sampleAll(): Promise<void> {
    // A statistics read slower than the interval must not stack up reads.
    if (this.sampling) return;
    this.sampling = true;
    try {
      for (const { id } of this.deps.table.all()) await this.sampleCall(id);
    } finally {
      this.sampling = false;
    }
  }

  /**
   * One statistics sample of an established call. A held call receives
   * nothing by design, so it is not sampled and shows no warning; after
   * resuming, its first sample only stores the counters again.
   */
  private async sampleCall(id: string): Promise<void> {
    const { table, log } = this.deps;
    const record = table.get(id);
    if (!record || record.state !== 'established') return;
    if (record.held) {
      this.samples.delete(id);
      if (record.media) {
        table.update(id, { media: null });
        if (record.media.warn) {
          log.info('[Tavrin] Tonqualität', id, null);
          this.deps.publish();
        }
      }
      return;
    }
    let entries;
    try {
      entries = await record.session.statsEntries();
    } catch {
      return;
    }
    const current = table.get(id);
    if (!current || current.state !== 'established' || current.held) return;
    const sample = audioSample(entries, this.deps.now());
    const previous = this.samples.get(id);
    const media = assessAudio(previous, sample);
    // Too short an interval keeps the older sample to compare with.
    if (!previous || media) this.samples.set(id, sample);
    if (!media) return;
    table.update(id, { media });
    if (media.warn === (current.media?.warn ?? null)) return;
    if (media.warn) log.warn('[Tavrin] Tonqualität', id, media);
    else log.info('[Tavrin] Tonqualität', id, media);
    this.deps.publish();
  }
}
