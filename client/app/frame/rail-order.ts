// The user's order of the rail. The stored order covers every entry the
// registry knows, shown or not: an entry hidden today (a module refused for a
// while) keeps its place, and moving the shown ones leaves it there.
import { useCallback, useMemo, useState } from 'preact/hooks';
import { readRailOrder, writeRailOrder } from '../../core/shell-settings';

/** The items in the given order; items the order lacks go last, in their own order. */
export function sortByOrder<T extends { id: string }>(items: readonly T[], order: readonly string[]): T[] {
  const rank = new Map(order.map((id, i) => [id, i]));
  return items
    .map((item, i) => ({ item, key: rank.get(item.id) ?? order.length + i }))
    .sort((a, b) => a.key - b.key)
    .map((x) => x.item);
}

/**
 * Moves `id` to position `to` among the shown entries and returns the whole
 * order: hidden entries stay in their slots, the shown ones fill theirs in
 * the new sequence.
 */
export function moveShown(order: readonly string[], shown: readonly string[], id: string, to: number): string[] {
  const visible = new Set(shown);
  const full = [...order, ...shown.filter((s) => !order.includes(s))];
  const sequence = full.filter((s) => visible.has(s));
  const from = sequence.indexOf(id);
  if (from < 0) return full;
  const target = Math.max(0, Math.min(sequence.length - 1, to));
  if (target === from) return full;
  sequence.splice(from, 1);
  sequence.splice(target, 0, id);
  let next = 0;
  return full.map((s) => (visible.has(s) ? sequence[next++]! : s));
}

export interface RailOrder {
  order: readonly string[];
  /** Moves an entry among the shown ones and stores the result. */
  move(shown: readonly string[], id: string, to: number): void;
}

/** `known`: every rail id of the registry in default order. */
export function useRailOrder(known: readonly string[]): RailOrder {
  const key = known.join('\n');
  // What the user moved in this session; read again from storage when the registry changes.
  const [moved, setMoved] = useState<{ key: string; order: string[] } | null>(null);
  const order = useMemo(() => (moved && moved.key === key ? moved.order : readRailOrder(known)), [key, moved]);
  const move = useCallback(
    (shown: readonly string[], id: string, to: number) => {
      const next = moveShown(order, shown, id, to);
      writeRailOrder(next);
      setMoved({ key, order: next });
    },
    [order, key],
  );
  return { order, move };
}
