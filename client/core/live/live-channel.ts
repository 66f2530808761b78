// The live event WebSocket "/ws": one socket at a time, reconnecting forever
// with a capped back-off, until the main screen tears it down.
import { createStore, type Store } from '../store';

export type LiveStatus = 'connecting' | 'open' | 'closed';

/** What the channel needs of a WebSocket. */
export interface LiveSocket {
  readonly readyState: number;
  send(text: string): void;
  close(): void;
  onopen: ((ev: Event) => void) | null;
  onmessage: ((ev: MessageEvent) => void) | null;
  onerror: ((ev: Event) => void) | null;
  onclose: ((ev: CloseEvent) => void) | null;
}

const OPEN = 1;
export const MAX_RECONNECT_DELAY_MS = 30_000;

/** Delay before reconnect attempt after `failures` consecutive failures (this one included). */
export function reconnectDelay(failures: number): number {
  return Math.min(MAX_RECONNECT_DELAY_MS, 500 * 2 ** (Math.max(1, failures) - 1));
}

/** "/ws" on the page's host; encrypted when the page is. */
export function liveUrl(location: { protocol: string; host: string }): string {
  return `${location.protocol === 'https:' ? 'wss:' : 'ws:'}//${location.host}/ws`;
}

export interface LiveChannelOptions {
  url: string;
  connect(url: string): LiveSocket;
  /** Each message that parses to a JSON object. */
  onEvent(event: Record<string, unknown>): void;
  /** The channel is open again after a loss: events may have been missed. */
  onReopen?(): void;
  setTimer?(fn: () => void, ms: number): unknown;
  clearTimer?(handle: unknown): void;
}

export class LiveChannel {
  readonly status: Store<LiveStatus> = createStore<LiveStatus>('connecting');
  private socket: LiveSocket | null = null;
  private failures = 0;
  private timer: unknown = null;
  private stopped = false;
  private wasLost = false;
  private readonly setTimer: (fn: () => void, ms: number) => unknown;
  private readonly clearTimer: (handle: unknown) => void;

  constructor(private readonly options: LiveChannelOptions) {
    this.setTimer = options.setTimer ?? ((fn, ms) => setTimeout(fn, ms));
    this.clearTimer = options.clearTimer ?? ((h) => clearTimeout(h as ReturnType<typeof setTimeout>));
  }

  start(): () => void {
    this.stopped = false;
    this.open();
    return () => this.stop();
  }

  /** Sends only while open; otherwise the message is dropped. */
  send(message: object): boolean {
    const s = this.socket;
    if (!s || s.readyState !== OPEN || this.status.get() !== 'open') return false;
    try {
      s.send(JSON.stringify(message));
      return true;
    } catch {
      return false;
    }
  }

  stop(): void {
    this.stopped = true;
    if (this.timer !== null) this.clearTimer(this.timer);
    this.timer = null;
    const s = this.socket;
    this.socket = null;
    if (s) {
      this.detach(s);
      try {
        s.close();
      } catch {
        /* already gone */
      }
    }
    this.status.set('closed');
  }

  private detach(s: LiveSocket): void {
    s.onopen = s.onmessage = s.onerror = s.onclose = null;
  }

  private open(): void {
    if (this.stopped) return;
    this.status.set('connecting');
    let s: LiveSocket;
    try {
      s = this.options.connect(this.options.url);
    } catch {
      this.lost(null);
      return;
    }
    this.socket = s;
    s.onopen = () => {
      if (this.socket !== s) return;
      this.failures = 0;
      this.status.set('open');
      if (this.wasLost) {
        this.wasLost = false;
        this.options.onReopen?.();
      }
    };
    s.onmessage = (ev) => {
      if (this.socket !== s || typeof ev.data !== 'string') return;
      let parsed: unknown;
      try {
        parsed = JSON.parse(ev.data);
      } catch {
        return;
      }
      if (parsed && typeof parsed === 'object' && !Array.isArray(parsed)) this.options.onEvent(parsed as Record<string, unknown>);
    };
    s.onerror = () => {
      if (this.socket !== s) return;
      try {
        s.close();
      } catch {
        this.lost(s);
      }
    };
    s.onclose = () => this.lost(s);
  }

  private lost(s: LiveSocket | null): void {
    if (s && this.socket !== s) return;
    if (s) this.detach(s);
    this.socket = null;
    if (this.stopped) return;
    this.status.set('closed');
    this.wasLost = true;
    this.failures += 1;
    if (this.timer !== null) this.clearTimer(this.timer);
    this.timer = this.setTimer(() => {
      this.timer = null;
      this.open();
    }, reconnectDelay(this.failures));
  }
}
