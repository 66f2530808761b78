import { useStore } from '../../core/store';
import { offersStandard, type LineSelection } from './lines';
import { DIALING_TEXTS as T } from './texts';
import { pure } from '../../core/components/pure';

export interface LineSelectProps {
  selection: LineSelection;
  class?: string;
}

/** Hidden while there is no line to choose (none configured, or the list did not load). */
function LineSelectParts({ selection, class: cls }: LineSelectProps) {
  const { lines, selected } = useStore(selection.state);
  if (lines.length === 0) return null;
  return (
    <select
      class={['line-select', cls ?? ''].filter(Boolean).join(' ')}
      aria-label={T.lineSelect}
      title={T.lineSelect}
      value={selected}
      onChange={(e) => selection.select((e.currentTarget as HTMLSelectElement).value)}
    >
      {offersStandard(lines) && <option value="">{T.lineStandard}</option>}
      {lines.map((l) => (
        <option key={l.prefix} value={l.prefix}>
          {l.label || l.prefix}
        </option>
      ))}
    </select>
  );
}

// Drawn again by their own stores; the main screen hands them the same props on every call change.
export const LineSelect = pure(LineSelectParts);
