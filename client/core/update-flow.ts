// The update banner's view model: a check at start and every six hours, the
// install with its progress, and what the banner says at each step.
import type { DesktopBridge, UpdateDescriptor } from './desktop-bridge';
import { createStore, type Store } from './store';

export const CHECK_INTERVAL_MS = 360 * 60 * 1000;

export type UpdatePhase = 'hidden' | 'offer' | 'installing' | 'failed';

export interface UpdateState {
  phase: UpdatePhase;
  update: UpdateDescriptor | null;
  /** Download fraction while installing; null while the total is unknown. */
  fraction: number | null;
  error: string | null;
}

const HIDDEN: UpdateState = { phase: 'hidden', update: null, fraction: null, error: null };

export function offerText(update: UpdateDescriptor): string {
  const notes = typeof update.body === 'string' ? update.body.trim() : '';
  return `Update ${update.version} verfügbar${notes ? ` — ${notes}` : ''}`;
}

export function progressText(fraction: number | null): string {
  return fraction === null ? 'Lädt …' : `Lädt … ${Math.round(fraction * 100)}%`;
}

function errorText(e: unknown): string {
  if (typeof e === 'string' && e.trim()) return e;
  if (e instanceof Error && e.message) return e.message;
  return 'Update fehlgeschlagen.';
}

export class UpdateFlow {
  readonly state: Store<UpdateState> = createStore<UpdateState>(HIDDEN);
  private timer: ReturnType<typeof setInterval> | null = null;
  private disposed = false;

  constructor(private readonly bridge: DesktopBridge) {}

  /** Checks now and then every six hours; host only. Returns the teardown. */
  start(): () => void {
    if (!this.bridge.isDesktop) return () => undefined;
    void this.check();
    this.timer = setInterval(() => void this.check(), CHECK_INTERVAL_MS);
    return () => this.dispose();
  }

  dispose(): void {
    this.disposed = true;
    if (this.timer !== null) clearInterval(this.timer);
    this.timer = null;
  }

  async check(): Promise<void> {
    if (this.state.get().phase === 'installing') return;
    const found = await this.bridge.checkForUpdate();
    if (this.disposed || this.state.get().phase === 'installing') {
      if (found) void this.bridge.releaseUpdate(found);
      return;
    }
    const previous = this.state.get().update;
    if (previous && previous !== found) void this.bridge.releaseUpdate(previous);
    this.state.set(found ? { phase: 'offer', update: found, fraction: null, error: null } : HIDDEN);
  }

  /** "Später": hidden until a later check finds the update again. */
  dismiss(): void {
    if (this.state.get().phase === 'installing') return;
    this.state.set({ ...this.state.get(), phase: 'hidden' });
  }

  async install(): Promise<void> {
    const { update, phase } = this.state.get();
    if (!update || phase === 'installing') return;
    this.state.set({ phase: 'installing', update, fraction: null, error: null });
    try {
      await this.bridge.installUpdateAndRelaunch(update, (fraction) => {
        if (this.state.get().phase === 'installing') this.state.set({ ...this.state.get(), fraction });
      });
    } catch (e) {
      this.state.set({ phase: 'failed', update, fraction: null, error: errorText(e) });
    }
  }
}
