// The full layout's navigation rail: one button per visible module entry,
// each with the badge its module counts, in the user's order, and the tool
// buttons below. Entries are reordered by dragging or, from the keyboard,
// with Alt+Arrow up/down on a focused entry.
import type { ComponentChildren } from 'preact';
import { useEffect, useRef, useState } from 'preact/hooks';
import type { ReadableStore } from '../../core/store';
import { useStore } from '../../core/store';
import { FRAME_TEXTS } from '../texts';
import type { NavItem } from './navigation';

export type Badges = ReadonlyMap<string, ReadableStore<number | null>>;

function Badge({ count, cls }: { count: ReadableStore<number | null>; cls: string }) {
  const n = useStore(count);
  return n ? <span class={cls}>{n > 99 ? '99+' : n}</span> : null;
}

/** The counter of an entry, as long as its module provides one. */
export function EntryBadge({ id, badges, cls = 'rail-badge' }: { id: string; badges: Badges; cls?: string }) {
  const count = badges.get(id);
  return count ? <Badge count={count} cls={cls} /> : null;
}

export interface ModuleRailProps {
  items: readonly NavItem[];
  selected: string | null;
  badges: Badges;
  onSelect(id: string): void;
  /** Moves an entry to a position among the shown ones. */
  onMove(id: string, to: number): void;
  children?: ComponentChildren;
}

export function ModuleRail({ items, selected, badges, onSelect, onMove, children }: ModuleRailProps) {
  const [dragging, setDragging] = useState<string | null>(null);
  const [refocus, setRefocus] = useState<string | null>(null);
  const nav = useRef<HTMLElement>(null);
  // A keyed move takes the button out of the document for a moment, which drops its focus.
  useEffect(() => {
    if (!refocus) return;
    const buttons = nav.current?.querySelectorAll<HTMLElement>('[data-nav-id]') ?? [];
    [...buttons].find((b) => b.dataset['navId'] === refocus)?.focus();
    setRefocus(null);
  }, [refocus, items]);
  const index = (id: string) => items.findIndex((i) => i.id === id);
  return (
    <nav class="rail" aria-label={FRAME_TEXTS.navigation} ref={nav}>
      <div class="rail-entries">
        {items.map((item, i) => (
          <button
            type="button"
            key={item.id}
            class="rail-entry"
            data-nav-id={item.id}
            data-dragging={dragging === item.id ? '' : undefined}
            aria-current={item.id === selected ? 'page' : undefined}
            aria-keyshortcuts="Alt+ArrowUp Alt+ArrowDown"
            draggable
            onClick={() => onSelect(item.id)}
            onKeyDown={(e) => {
              if (!e.altKey || (e.key !== 'ArrowUp' && e.key !== 'ArrowDown')) return;
              e.preventDefault();
              const to = e.key === 'ArrowUp' ? i - 1 : i + 1;
              if (to < 0 || to >= items.length) return;
              onMove(item.id, to);
              setRefocus(item.id);
            }}
            onDragStart={(e) => {
              e.dataTransfer?.setData('text/plain', item.id);
              if (e.dataTransfer) e.dataTransfer.effectAllowed = 'move';
              setDragging(item.id);
            }}
            onDragEnd={() => setDragging(null)}
            onDragOver={(e) => {
              if (dragging) e.preventDefault();
            }}
            onDrop={(e) => {
              e.preventDefault();
              const id = dragging ?? e.dataTransfer?.getData('text/plain') ?? '';
              setDragging(null);
              if (id && id !== item.id && index(id) >= 0) onMove(id, i);
            }}
          >
            <span class="rail-label">{item.label}</span>
            <EntryBadge id={item.id} badges={badges} />
          </button>
        ))}
      </div>
      {children ? (
        <div class="rail-tools" role="group" aria-label={FRAME_TEXTS.tools}>
          {children}
        </div>
      ) : null}
    </nav>
  );
}
