import { DRAG_REGION_ATTR, dragRegionHandlers } from './TitleBar';
import type { WindowModes } from '../window-modes';
import { FRAME_TEXTS as T } from './texts';

/** The bubble's own window bar: a grip to move it and the two ways out. */
export function BubbleBar({ modes }: { modes: WindowModes }) {
  const { bridge } = modes;
  return (
    <header class="bubble-bar" {...{ [DRAG_REGION_ATTR]: '' }} {...dragRegionHandlers(bridge)}>
      <span class="bubble-grip" aria-hidden="true">
        {Array.from({ length: 6 }, (_, i) => (
          <i key={i} />
        ))}
      </span>
      <span class="bubble-actions">
        <button type="button" class="win-btn" aria-label={T.bubbleToTaskbar} title={T.bubbleToTaskbar} onClick={() => void modes.toTaskbar()}>
          <svg viewBox="0 0 10 10" aria-hidden="true"><path d="M1 8h8" /></svg>
        </button>
        <button type="button" class="win-btn" aria-label={T.bubbleToWindow} title={T.bubbleToWindow} onClick={() => void modes.leaveBubble()}>
          <svg viewBox="0 0 10 10" aria-hidden="true"><path d="M1.5 5.5v3h3M8.5 4.5v-3h-3M1.5 8.5l3-3M8.5 1.5l-3 3" /></svg>
        </button>
      </span>
    </header>
  );
}
