// Which navigation entries the frame shows, in which order: the modules say
// where their entries go and which gate or report decides them; the frame
// only sorts and filters.
import type { ModuleDescriptor, NavPlace } from '../../core/frame/module-descriptor';
import type { ModuleGate } from '../../core/session/module-gate';

export interface NavItem {
  id: string;
  label: string;
  module: ModuleDescriptor;
  /** Opens as a sheet in the tab layouts. */
  sheet?: boolean;
}

/** A module's entries are shown when the company has it and, for modules that check themselves, by their report. */
export function moduleVisible(module: ModuleDescriptor, gate: ModuleGate, available: boolean | undefined): boolean {
  if (module.gate !== undefined && !gate.has(module.gate)) return false;
  switch (module.availability) {
    case 'until-refused':
      return available !== false;
    case 'once-confirmed':
      return available === true;
    default:
      return true;
  }
}

/** The entries of one place in rank order; equal ranks keep the registry's order. */
export function navItems(modules: readonly ModuleDescriptor[], place: NavPlace, visible: (m: ModuleDescriptor) => boolean): NavItem[] {
  const items: (NavItem & { rank: number; seq: number })[] = [];
  for (const module of modules) {
    if (!visible(module)) continue;
    for (const entry of module.nav) {
      const rank = entry.places[place];
      if (rank === undefined) continue;
      items.push({ id: entry.id, label: entry.labels?.[place] ?? entry.label, module, rank, seq: items.length, ...(entry.sheet ? { sheet: true } : {}) });
    }
  }
  items.sort((a, b) => a.rank - b.rank || a.seq - b.seq);
  return items.map(({ id, label, module, sheet }) => ({ id, label, module, ...(sheet ? { sheet } : {}) }));
}
