// A pairing QR code for the phone: requested by the signed-in user, shown
// while it is valid, gone when it expires.
import type { PairingQr } from '../api/session';
import { createStore, type Store } from '../store';
import { PAIRING_TEXTS as T } from './texts';

export const DEFAULT_QR_SECONDS = 120;

export interface PairingState {
  busy: boolean;
  /** Address of the picture while the code is valid. */
  qr: string | null;
  remaining: number;
  error: string | null;
}

export interface PairingTimers {
  setInterval(fn: () => void, ms: number): unknown;
  clearInterval(handle: unknown): void;
}

const realTimers: PairingTimers = {
  setInterval: (fn, ms) => setInterval(fn, ms),
  clearInterval: (h) => clearInterval(h as ReturnType<typeof setInterval>),
};

function validSeconds(v: unknown): number {
  return typeof v === 'number' && Number.isFinite(v) && v > 0 ? Math.floor(v) : DEFAULT_QR_SECONDS;
}

export class PairingCode {
  readonly state: Store<PairingState> = createStore<PairingState>({ busy: false, qr: null, remaining: 0, error: null });
  private ticker: unknown = null;
  private disposed = false;

  constructor(
    private readonly create: () => Promise<PairingQr>,
    private readonly timers: PairingTimers = realTimers,
  ) {}

  async request(): Promise<void> {
    if (this.state.get().busy) return;
    this.state.set({ ...this.state.get(), busy: true, error: null });
    let answer: PairingQr;
    try {
      answer = await this.create();
      if (typeof answer?.qr !== 'string' || answer.qr === '') throw new Error('no picture');
    } catch {
      if (this.disposed) return;
      this.stopTicker();
      this.state.set({ busy: false, qr: null, remaining: 0, error: T.failed });
      return;
    }
    if (this.disposed) return;
    this.stopTicker();
    this.state.set({ busy: false, qr: answer.qr, remaining: validSeconds(answer.expires_in), error: null });
    this.ticker = this.timers.setInterval(() => this.tick(), 1000);
  }

  private tick(): void {
    const remaining = this.state.get().remaining - 1;
    if (remaining <= 0) {
      this.stopTicker();
      this.state.set({ ...this.state.get(), qr: null, remaining: 0 });
    } else {
      this.state.set({ ...this.state.get(), remaining });
    }
  }

  private stopTicker(): void {
    if (this.ticker !== null) this.timers.clearInterval(this.ticker);
    this.ticker = null;
  }

  dispose(): void {
    this.disposed = true;
    this.stopTicker();
  }
}
