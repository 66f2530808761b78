// Starts what the modules run while someone is signed in and joins their live
// handlers to the page's event hub; stopping undoes both. Modules the company
// does not have are not started, so they poll nothing.
import type { ModuleContext, ModuleDescriptor, ModuleRuntime } from '../../core/frame/module-descriptor';
import type { LiveEventHub, LiveEventType } from '../../core/live/live-events';

export interface RunningModules {
  runtimes: ReadonlyMap<string, ModuleRuntime>;
  stop(): void;
}

export function startModules(modules: readonly ModuleDescriptor[], ctx: ModuleContext, hub: LiveEventHub, log: Pick<Console, 'warn'> = console): RunningModules {
  const runtimes = new Map<string, ModuleRuntime>();
  const stops: (() => void)[] = [];
  for (const module of modules) {
    if (module.gate !== undefined && !ctx.gate.has(module.gate)) continue;
    let runtime: ModuleRuntime;
    try {
      runtime = module.start?.(ctx) ?? {};
    } catch (e) {
      // One module that fails to start must not take the screen down with it.
      log.warn(`[frame] Modul ${module.name} startet nicht`, e);
      continue;
    }
    runtimes.set(module.name, runtime);
    const { task, reopen, ...byType } = runtime.live ?? {};
    for (const [type, handler] of Object.entries(byType)) {
      if (handler) stops.push(hub.on(type as LiveEventType, handler as (e: unknown) => void));
    }
    if (task) stops.push(hub.onTask(task));
    if (reopen) stops.push(hub.onReopen(reopen));
    if (runtime.stop) stops.push(() => runtime.stop!());
  }
  return {
    runtimes,
    stop() {
      for (const s of stops.splice(0)) {
        try {
          s();
        } catch (e) {
          log.warn('[frame] Modul stoppt nicht sauber', e);
        }
      }
    },
  };
}
