// A stand-in for the desktop host's script interface: records every command
// with its arguments, answers from per-command handlers (unknown commands
// are refused, as the host refuses them) and delivers events to listeners.
import type { Host, HostEvent, Unlisten } from '../host';

export interface Call {
  cmd: string;
  args: Record<string, unknown>;
}

type Handler = (args: Record<string, unknown>) => unknown;

export class FakeHost implements Host {
  readonly calls: Call[] = [];
  private handlers = new Map<string, Handler>();
  private listeners = new Map<string, Set<(e: HostEvent) => void>>();
  /** Listens that have not been answered yet, for tests of late registrations. */
  holdListens = false;
  private held: (() => void)[] = [];

  on(cmd: string, handler: Handler): this {
    this.handlers.set(cmd, handler);
    return this;
  }

  /** A command that is refused with the host's error text. */
  refuse(cmd: string, error = `${cmd} refused`): this {
    return this.on(cmd, () => {
      throw error;
    });
  }

  names(): string[] {
    return this.calls.map((c) => c.cmd);
  }

  /** Arguments of the calls of one command, in order. */
  argsOf(cmd: string): Record<string, unknown>[] {
    return this.calls.filter((c) => c.cmd === cmd).map((c) => c.args);
  }

  async invoke(cmd: string, args: Record<string, unknown> = {}): Promise<unknown> {
    this.calls.push({ cmd, args: JSON.parse(JSON.stringify(args)) as Record<string, unknown> });
    const h = this.handlers.get(cmd);
    if (!h) throw `command ${cmd} not allowed`;
    return h(args);
  }

  listen<T>(event: string, cb: (e: HostEvent<T>) => void): Promise<Unlisten> {
    const set = this.listeners.get(event) ?? new Set();
    this.listeners.set(event, set);
    const wrapped = cb as (e: HostEvent) => void;
    const unlisten = () => void set.delete(wrapped);
    if (this.holdListens) {
      return new Promise((resolve) => this.held.push(() => {
        set.add(wrapped);
        resolve(unlisten);
      }));
    }
    set.add(wrapped);
    return Promise.resolve(unlisten);
  }

  releaseListens(): void {
    for (const r of this.held.splice(0)) r();
  }

  listenerCount(event: string): number {
    return this.listeners.get(event)?.size ?? 0;
  }

  emit(event: string, payload: unknown): void {
    for (const cb of [...(this.listeners.get(event) ?? [])]) cb({ event, payload });
  }
}

/**
 * A host window with a real geometry: outer and inner size, position, scale,
 * flags, minimum size, with the window commands acting on it as the host's do.
 */
export class FakeWindow {
  x = 100;
  y = 50;
  w = 1180;
  h = 820;
  scale = 1;
  minW = 360;
  minH = 560;
  resizable = true;
  alwaysOnTop = false;
  skipTaskbar = false;
  decorated = false;
  minimized = false;
  visible = true;

  constructor(readonly host: FakeHost) {
    const value = (a: Record<string, unknown>) => a['value'] as Record<string, unknown> | null;
    const toPhysical = (v: Record<string, unknown>, n: number) => (v['type'] === 'Physical' ? n : Math.round(n * this.scale));
    host
      .on('plugin:window|scale_factor', () => this.scale)
      .on('plugin:window|inner_size', () => ({ width: this.w, height: this.h }))
      .on('plugin:window|outer_size', () => ({ width: this.w, height: this.h }))
      .on('plugin:window|outer_position', () => ({ x: this.x, y: this.y }))
      .on('plugin:window|inner_position', () => ({ x: this.x, y: this.y }))
      .on('plugin:window|is_minimized', () => this.minimized)
      .on('plugin:window|is_maximized', () => false)
      .on('plugin:window|set_size', (a) => {
        const v = value(a)!;
        this.w = Math.max(toPhysical(v, v['width'] as number), Math.round(this.minW * this.scale));
        this.h = Math.max(toPhysical(v, v['height'] as number), Math.round(this.minH * this.scale));
        host.emit('window://resized', { width: this.w, height: this.h });
      })
      .on('plugin:window|set_position', (a) => {
        const v = value(a)!;
        this.x = toPhysical(v, v['x'] as number);
        this.y = toPhysical(v, v['y'] as number);
        host.emit('window://moved', { x: this.x, y: this.y });
      })
      .on('plugin:window|set_min_size', (a) => {
        const v = value(a);
        this.minW = v ? (v['width'] as number) : 0;
        this.minH = v ? (v['height'] as number) : 0;
      })
      .on('plugin:window|set_resizable', (a) => void (this.resizable = a['value'] === true))
      .on('plugin:window|set_always_on_top', (a) => void (this.alwaysOnTop = a['value'] === true))
      .on('plugin:window|set_skip_taskbar', (a) => void (this.skipTaskbar = a['value'] === true))
      .on('plugin:window|set_decorations', (a) => void (this.decorated = a['value'] === true))
      .on('plugin:window|minimize', () => void (this.minimized = true))
      .on('plugin:window|unminimize', () => void (this.minimized = false))
      .on('plugin:window|show', () => void (this.visible = true))
      .on('plugin:window|set_focus', () => undefined);
  }

  get geometry() {
    return { x: this.x, y: this.y, w: this.w, h: this.h };
  }
}
