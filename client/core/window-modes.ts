// The desktop window's modes: the normal window in its view mode, and the
// floating call bubble. Transitions are serialised: a resize event and a call
// change arriving together must not open the bubble twice.
import type { DesktopBridge } from './desktop-bridge';
import {
  KEYS,
  readGeometry,
  readViewMode,
  readWindowSizes,
  sizeForMode,
  writeGeometry,
  writeViewMode,
  writeWindowSizes,
  type ViewMode,
  type WindowSizes,
} from './shell-settings';
import { createStore, type Store } from './store';
import {
  bubbleEntryGeometry,
  bubbleGeometryToStore,
  grownBubbleGeometry,
  isBubbleSized,
  isValidGeometry,
  shrunkBubbleGeometry,
  type BubbleContent,
  type Geometry,
  type ScreenArea,
} from './window-geometry';

export interface CallSummary {
  /** An incoming call is ringing. */
  ringing: boolean;
  /** An incoming call exists (ringing or being answered). */
  incoming: boolean;
  /** A call is established. */
  active: boolean;
  /** Any call at all. */
  any: boolean;
}

export const NO_CALLS: CallSummary = { ringing: false, incoming: false, active: false, any: false };

export interface WindowModeState {
  viewMode: ViewMode;
  sizes: WindowSizes;
  mode: 'normal' | 'bubble';
  /** The bubble opened by itself because a call rang while the window was away. */
  automatic: boolean;
  content: BubbleContent;
}

export interface WindowEnvironment {
  bridge: DesktopBridge;
  screenArea: () => ScreenArea;
  devicePixelRatio: () => number;
  isPageHidden: () => boolean;
  innerWidth: () => number;
  coarsePointer: () => boolean;
  isCompanion: boolean;
  log?: Pick<Console, 'info'>;
}

export interface StartConditions {
  isCompanion: boolean;
  coarsePointer: boolean;
  width: number;
}

/** A stored valid mode wins; otherwise it follows the device and the window width. */
export function initialViewMode(stored: ViewMode | null, c: StartConditions): ViewMode {
  if (stored) return stored;
  if (c.isCompanion || (c.coarsePointer && c.width < 640)) return 'mobile';
  if (c.width < 900) return 'compact';
  return 'full';
}

export class WindowModes {
  readonly state: Store<WindowModeState>;
  private normalGeo: Geometry | null;
  private remembered: Geometry | null = null;
  private calls: CallSummary = NO_CALLS;
  private broughtToFront = false;
  private chain: Promise<unknown> = Promise.resolve();
  private stops: (() => void)[] = [];
  private stopped = false;

  constructor(private readonly env: WindowEnvironment) {
    const stored = readGeometry(KEYS.normalGeo);
    this.normalGeo = stored && !isBubbleSized(stored, env.devicePixelRatio()) ? stored : null;
    this.state = createStore<WindowModeState>({
      viewMode: initialViewMode(readViewMode(), {
        isCompanion: env.isCompanion,
        coarsePointer: env.coarsePointer(),
        width: env.innerWidth(),
      }),
      sizes: readWindowSizes(),
      mode: 'normal',
      automatic: false,
      content: 'normal',
    });
  }

  get bridge(): DesktopBridge {
    return this.env.bridge;
  }

  private get d(): number {
    return this.env.devicePixelRatio();
  }

  /** Resolves once the transitions queued so far have run. */
  whenIdle(): Promise<void> {
    return this.chain.then(() => undefined);
  }

  private serial<T>(fn: () => Promise<T>): Promise<T> {
    const next = this.chain.then(fn, fn);
    this.chain = next.catch(() => undefined);
    return next;
  }

  private patch(p: Partial<WindowModeState>): void {
    this.state.set({ ...this.state.get(), ...p });
  }

  /** The main screen starts: its window size, chrome and geometry bookkeeping. Returns the teardown. */
  start(): () => void {
    const { bridge } = this.env;
    const s = this.state.get();
    void this.serial(async () => {
      const size = sizeForMode(s.sizes, s.viewMode);
      await bridge.setWindowSize(size.width, size.height);
      if (bridge.isDesktop && this.state.get().mode === 'normal') {
        await bridge.resetWindowChromeNonBubble();
        await this.recordGeometry();
      }
    });
    if (bridge.isDesktop) {
      this.stops.push(bridge.onWindowMoved(() => void this.windowChanged('moved')));
      this.stops.push(bridge.onWindowResized(() => void this.windowChanged('resized')));
    }
    return () => this.stop();
  }

  stop(): void {
    this.stopped = true;
    for (const s of this.stops.splice(0)) s();
  }

  setViewMode(mode: ViewMode): Promise<void> {
    writeViewMode(mode);
    this.patch({ viewMode: mode });
    return this.applyModeSize();
  }

  setWindowSizes(sizes: WindowSizes): Promise<void> {
    writeWindowSizes(sizes);
    this.patch({ sizes });
    return this.applyModeSize();
  }

  private applyModeSize(): Promise<void> {
    return this.serial(async () => {
      const s = this.state.get();
      if (s.mode === 'bubble') return; // the bubble keeps its size; leaving applies the mode's
      const size = sizeForMode(s.sizes, s.viewMode);
      await this.env.bridge.setWindowSize(size.width, size.height);
    });
  }

  /** After a move or resize: remember where the window is, per mode. */
  private async recordGeometry(): Promise<void> {
    const s = this.state.get();
    const g = await this.env.bridge.getWindowGeometry();
    if (!g || this.state.get().mode !== s.mode) return;
    if (s.mode === 'normal') {
      if (isValidGeometry(g) && !isBubbleSized(g, this.d)) {
        this.normalGeo = g;
        writeGeometry(KEYS.normalGeo, g);
      }
    } else if (s.content === 'normal') {
      const place = bubbleGeometryToStore(g, this.d);
      if (place) writeGeometry(KEYS.bubbleGeo, place);
    }
  }

  private async windowChanged(reason: 'moved' | 'resized'): Promise<void> {
    if (this.stopped) return;
    await this.serial(() => this.recordGeometry());
    if (reason === 'resized' && this.state.get().mode === 'normal') await this.checkRinging('window-resized');
  }

  /** The softphone reports every change of its calls. */
  async callsChanged(calls: CallSummary): Promise<void> {
    this.calls = calls;
    if (!calls.ringing) this.broughtToFront = false;
    const s = this.state.get();
    if (s.mode === 'bubble') {
      if (!calls.incoming && !calls.active && !calls.any) await this.leaveBubble();
      return;
    }
    await this.checkRinging('call-state-changed');
  }

  private checkRinging(reason: 'call-state-changed' | 'window-resized'): Promise<void> {
    const { bridge } = this.env;
    if (!bridge.isDesktop) return Promise.resolve();
    return this.serial(async () => {
      if (!this.calls.ringing || this.state.get().mode === 'bubble') return;
      const minimized = await bridge.isMinimized();
      const hidden = this.env.isPageHidden();
      (this.env.log ?? console).info(`[Bubble] Prüfung (${reason}): ringing=true, minimized=${minimized}, hidden=${hidden}`);
      if (minimized || hidden) {
        await this.enter(true);
      } else if (!this.broughtToFront) {
        this.broughtToFront = true;
        await bridge.bringToFront();
      }
    });
  }

  /** The call manager's "Als Bubble anzeigen". */
  openBubble(): Promise<boolean> {
    return this.serial(() => this.enter(false));
  }

  private async enter(automatic: boolean): Promise<boolean> {
    const { bridge } = this.env;
    if (!bridge.isDesktop || this.state.get().mode === 'bubble') return false;
    this.remembered = null;
    this.patch({ mode: 'bubble', automatic, content: 'normal' });
    const place = bubbleEntryGeometry(readGeometry(KEYS.bubbleGeo), this.env.screenArea(), this.d);
    return bridge.enterBubble(place);
  }

  leaveBubble(): Promise<void> {
    return this.serial(async () => {
      const s = this.state.get();
      if (s.mode !== 'bubble') return;
      const target = this.normalGeo && !isBubbleSized(this.normalGeo, this.d) ? this.normalGeo : null;
      const size = sizeForMode(s.sizes, s.viewMode);
      if (s.automatic) await this.env.bridge.exitBubbleToMinimized(target, size.width, size.height);
      else await this.env.bridge.exitBubble(target, size.width, size.height);
      this.remembered = null;
      this.patch({ mode: 'normal', automatic: false, content: 'normal' });
    });
  }

  /** The bubble card asks for room for its keypad, forms or camera picture. */
  setBubbleContent(content: BubbleContent): Promise<void> {
    return this.serial(async () => {
      const s = this.state.get();
      if (s.mode !== 'bubble' || s.content === content) return;
      const current = await this.env.bridge.getWindowGeometry();
      if (!isValidGeometry(current)) return;
      let next: Geometry;
      if (content === 'normal') {
        next = shrunkBubbleGeometry(current, this.remembered, this.d);
        this.remembered = null;
      } else {
        if (s.content === 'normal') this.remembered = current;
        next = grownBubbleGeometry(current, content, this.env.screenArea(), this.d);
      }
      await this.env.bridge.setWindowGeometry(next);
      this.patch({ content });
    });
  }

  /** "In die Taskleiste (Anruf bleibt aktiv)": the bubble goes to the taskbar, the mode stays. */
  toTaskbar(): Promise<void> {
    return this.serial(async () => {
      await this.env.bridge.setSkipTaskbar(false);
      await this.env.bridge.minimize();
    });
  }

  /** A call was answered in the page: the window the user works with comes forward. */
  async answeredFromUi(): Promise<void> {
    const { bridge } = this.env;
    if (!bridge.isDesktop) return;
    this.patch({ automatic: false });
    if (this.state.get().mode === 'bubble') await this.leaveBubble();
    else await this.serial(() => bridge.bringToFront());
  }
}

/** The environment of the page's own window. */
export function pageWindowEnvironment(win: Window, bridge: DesktopBridge, isCompanion: boolean): WindowEnvironment {
  const screen = win.screen as Screen & { availLeft?: number; availTop?: number };
  return {
    bridge,
    screenArea: () => ({ left: screen.availLeft ?? 0, top: screen.availTop ?? 0, width: screen.availWidth, height: screen.availHeight }),
    devicePixelRatio: () => win.devicePixelRatio || 1,
    isPageHidden: () => win.document.visibilityState === 'hidden',
    innerWidth: () => win.innerWidth,
    coarsePointer: () => {
      try {
        return win.matchMedia('(pointer: coarse)').matches;
      } catch {
        return false;
      }
    },
    isCompanion,
  };
}
