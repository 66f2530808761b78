// A page audio element and streams without a browser's media stack.
import type { AudioElementLike } from '../remote-audio';

export function track(id: string): MediaStreamTrack {
  return { id, kind: 'audio' } as MediaStreamTrack;
}

export function makeStream(tracks: MediaStreamTrack[]): MediaStream {
  const copy = [...tracks];
  return { getTracks: () => [...copy] } as unknown as MediaStream;
}

export class FakeAudioElement implements AudioElementLike {
  srcObject: MediaProvider | null = null;
  paused = true;
  sinkId = '';
  /** Set to make `play()` refused, as the autoplay policy does. */
  refusePlay = false;

  play(): Promise<void> {
    if (this.refusePlay) return Promise.reject(new DOMException('not allowed', 'NotAllowedError'));
    this.paused = false;
    return Promise.resolve();
  }
  pause() {
    this.paused = true;
  }
  /** The ids of the tracks it plays, or null without a stream. */
  playing(): string[] | null {
    const s = this.srcObject as { getTracks?: () => MediaStreamTrack[] } | null;
    return s?.getTracks ? s.getTracks().map((t) => t.id) : null;
  }
}
