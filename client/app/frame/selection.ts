// Which entry the centre pane shows. An entry that is not (or no longer)
// offered in the current layout falls back to the layout's home entry, and the
// fallback sticks: the entry coming back later does not take the pane again.
import { useEffect, useState } from 'preact/hooks';

export function useSelection(offered: readonly string[], fallback: string): [string, (id: string) => void] {
  const [selected, setSelected] = useState(fallback);
  const current = offered.includes(selected) ? selected : fallback;
  useEffect(() => {
    if (current !== selected) setSelected(current);
  }, [current, selected]);
  return [current, setSelected];
}
