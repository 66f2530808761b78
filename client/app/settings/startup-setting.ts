// Start with Windows as the settings show it: what the host reports, changed
// through the host and read back after every change, because an older host
// may take only part of a request (the plain switch without the mode).
import type { DesktopBridge, StartupState } from '../../core/desktop-bridge';
import { createStore, type Store } from '../../core/store';

export interface StartupView extends StartupState {
  /** The host has answered at least once. */
  loaded: boolean;
  busy: boolean;
}

export class StartupSetting {
  readonly state: Store<StartupView> = createStore<StartupView>({ enabled: false, minimized: false, canChooseMode: false, loaded: false, busy: false });
  private disposed = false;

  constructor(private readonly bridge: Pick<DesktopBridge, 'getStartup' | 'setStartup'>) {}

  async load(): Promise<void> {
    const s = await this.bridge.getStartup();
    if (!this.disposed) this.state.set({ ...s, loaded: true, busy: false });
  }

  async change(enabled: boolean, minimized: boolean): Promise<void> {
    this.state.set({ ...this.state.get(), busy: true });
    await this.bridge.setStartup(enabled, minimized);
    await this.load();
  }

  dispose(): void {
    this.disposed = true;
  }
}
