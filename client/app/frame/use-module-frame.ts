// The modules' side of the main screen: starts them once the module list is
// known, follows their availability reports, and hands the frame its
// navigation entries, badges and settings sections.
import { useEffect, useMemo, useState } from 'preact/hooks';
import type { ModuleContext, ModuleDescriptor, ModuleRuntime, NavPlace } from '../../core/frame/module-descriptor';
import type { LiveEventHub } from '../../core/live/live-events';
import type { ReadableStore } from '../../core/store';
import { moduleVisible, navItems, type NavItem } from './navigation';
import { startModules } from './module-runtimes';

export interface ModuleFrame {
  items(place: NavPlace): NavItem[];
  badges: ReadonlyMap<string, ReadableStore<number | null>>;
  runtime(name: string): ModuleRuntime;
  /** Modules the user may see (for their settings sections). */
  shown: readonly ModuleDescriptor[];
}

const NO_RUNTIME: ModuleRuntime = {};

export function useModuleFrame(modules: readonly ModuleDescriptor[], ctx: ModuleContext, hub: LiveEventHub): ModuleFrame {
  const [runtimes, setRuntimes] = useState<ReadonlyMap<string, ModuleRuntime>>(new Map());
  const ready = ctx.gate.ready;
  useEffect(() => {
    if (!ready) return;
    const running = startModules(modules, ctx, hub);
    setRuntimes(running.runtimes);
    return () => running.stop();
    // The context's callbacks are stable; the gate only matters once it is ready.
  }, [modules, hub, ready]);

  const [reports, setReports] = useState<Readonly<Record<string, boolean | undefined>>>({});
  useEffect(() => {
    const stops: (() => void)[] = [];
    const initial: Record<string, boolean | undefined> = {};
    for (const [name, rt] of runtimes) {
      if (!rt.available) continue;
      initial[name] = rt.available.get();
      stops.push(rt.available.subscribe((v) => setReports((prev) => ({ ...prev, [name]: v }))));
    }
    setReports(initial);
    return () => stops.forEach((s) => s());
  }, [runtimes]);

  return useMemo(() => {
    const shown = modules.filter((m) => runtimes.has(m.name) && moduleVisible(m, ctx.gate, reports[m.name]));
    const withView = shown.filter((m) => m.view);
    const badges = new Map<string, ReadableStore<number | null>>();
    for (const m of shown) {
      for (const [id, store] of Object.entries(runtimes.get(m.name)?.badges ?? {})) badges.set(id, store);
    }
    return {
      items: (place: NavPlace) => navItems(withView, place, () => true),
      badges,
      runtime: (name: string) => runtimes.get(name) ?? NO_RUNTIME,
      shown,
    };
  }, [modules, runtimes, reports, ctx.gate]);
}
