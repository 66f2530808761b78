// The full layout's navigation rail: one button per visible module entry,
// each with the badge its module counts.
import type { ReadableStore } from '../../core/store';
import { useStore } from '../../core/store';
import { FRAME_TEXTS } from '../texts';
import type { NavItem } from './navigation';

function Badge({ count }: { count: ReadableStore<number | null> }) {
  const n = useStore(count);
  return n ? <span class="rail-badge">{n > 99 ? '99+' : n}</span> : null;
}

export interface ModuleRailProps {
  items: readonly NavItem[];
  selected: string | null;
  badges: ReadonlyMap<string, ReadableStore<number | null>>;
  onSelect(id: string): void;
}

export function ModuleRail({ items, selected, badges, onSelect }: ModuleRailProps) {
  return (
    <nav class="rail" aria-label={FRAME_TEXTS.navigation}>
      {items.map((item) => {
        const count = badges.get(item.id);
        return (
          <button type="button" key={item.id} class="rail-entry" aria-current={item.id === selected ? 'page' : undefined} onClick={() => onSelect(item.id)}>
            <span class="rail-label">{item.label}</span>
            {count ? <Badge count={count} /> : null}
          </button>
        );
      })}
    </nav>
  );
}
