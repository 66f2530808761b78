// The page's one audio element for the far end of the calls.

/** What is used of an HTMLAudioElement. */
export interface AudioElementLike {
  srcObject: MediaProvider | null;
  readonly paused: boolean;
  /** Chromium's output device id; "" is the system default. */
  readonly sinkId?: string;
  play(): Promise<void>;
  pause(): void;
}

export interface RemoteAudioOptions {
  /** The element of the moment: the layout may recreate it (bubble). */
  element(): AudioElementLike | null;
  /** A stream of exactly these tracks. */
  makeStream?(tracks: MediaStreamTrack[]): MediaStream;
  /** Selects the configured output device on the element. */
  applyOutput?(element: AudioElementLike): Promise<void> | void;
  log?: Pick<Console, 'warn'>;
}

export interface AttachResult {
  sink: string;
  paused: boolean;
}

function tracksOf(source: MediaProvider | null): readonly MediaStreamTrack[] | null {
  const stream = source as { getTracks?: () => MediaStreamTrack[] } | null;
  return typeof stream?.getTracks === 'function' ? stream.getTracks() : null;
}

function sameTracks(a: readonly MediaStreamTrack[], b: readonly MediaStreamTrack[]): boolean {
  return a.length === b.length && a.every((t) => b.includes(t));
}

export class RemoteAudio {
  constructor(private readonly options: RemoteAudioOptions) {}

  /** The element of the moment; the ringback plays on it too. */
  element(): AudioElementLike | null {
    return this.options.element();
  }

  /**
   * Plays these tracks. The same tracks only resume playback: a new stream
   * would restart the element's buffering and cut off what is playing.
   * Null when there is no element or no track to play.
   */
  async attach(tracks: MediaStreamTrack[]): Promise<AttachResult | null> {
    const el = this.options.element();
    if (!el || tracks.length === 0) return null;
    try {
      const current = tracksOf(el.srcObject);
      if (!current || !sameTracks(current, tracks)) {
        el.srcObject = (this.options.makeStream ?? ((t) => new MediaStream(t)))(tracks);
        try {
          await this.options.applyOutput?.(el);
        } catch (e) {
          // The default device still plays the call.
          this.options.log?.warn('[SIP] audio output not applied', e);
        }
      }
      // A refused playback (autoplay policy) must not fail the call.
      el.play().catch(() => undefined);
    } catch (e) {
      this.options.log?.warn('[SIP] remote audio not attached', e);
    }
    return { sink: el.sinkId ?? '', paused: el.paused };
  }

  detach(): void {
    const el = this.options.element();
    if (!el) return;
    try {
      el.pause();
      el.srcObject = null;
    } catch {
      // Nothing plays any more either way.
    }
  }
}
