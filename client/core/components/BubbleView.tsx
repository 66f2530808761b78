import type { ComponentChildren } from 'preact';
import { BubbleBar } from './BubbleBar';
import type { WindowModes } from '../window-modes';
import { FRAME_TEXTS as T } from './texts';

/** The bubble window: its bar and the current call's card, or a note that there is none. */
export function BubbleView({ modes, children }: { modes: WindowModes; children?: ComponentChildren }) {
  return (
    <div class="bubble">
      <BubbleBar modes={modes} />
      {children ?? <p class="bubble-empty">{T.bubbleEmpty}</p>}
    </div>
  );
}
