import type { JSX } from 'preact';
import type { DesktopBridge } from '../desktop-bridge';
import { FRAME_TEXTS as T } from './texts';

export const DRAG_REGION_ATTR = 'data-tavrin-drag-region';

/**
 * Starts a window move when the primary button goes down on a drag region
 * itself (not on a control inside it); a double click toggles maximise.
 */
export function dragRegionHandlers(bridge: DesktopBridge): Pick<JSX.HTMLAttributes<HTMLElement>, 'onMouseDown' | 'onDblClick'> {
  const onRegion = (e: MouseEvent) => {
    const target = e.target as Element | null;
    return !!target && !target.closest('button, a, input, select, textarea, [data-no-drag]');
  };
  return {
    onMouseDown: (e: MouseEvent) => {
      if (e.button === 0 && e.detail < 2 && onRegion(e)) void bridge.startDragging();
    },
    onDblClick: (e: MouseEvent) => {
      if (onRegion(e)) void bridge.toggleMaximize();
    },
  };
}

export function WindowButtons({ bridge }: { bridge: DesktopBridge }) {
  return (
    <div class="window-buttons">
      <button type="button" class="win-btn" aria-label={T.minimize} title={T.minimize} onClick={() => void bridge.minimize()}>
        <svg viewBox="0 0 10 10" aria-hidden="true"><path d="M1 5h8" /></svg>
      </button>
      <button type="button" class="win-btn" aria-label={T.maximize} title={T.maximize} onClick={() => void bridge.toggleMaximize()}>
        <svg viewBox="0 0 10 10" aria-hidden="true"><rect x="1.5" y="1.5" width="7" height="7" /></svg>
      </button>
      <button type="button" class="win-btn win-close" aria-label={T.close} title={T.close} onClick={() => void bridge.close()}>
        <svg viewBox="0 0 10 10" aria-hidden="true"><path d="M1.5 1.5l7 7M8.5 1.5l-7 7" /></svg>
      </button>
    </div>
  );
}

/** The window's own title bar; the host window has no system frame. Absent in a browser. */
export function TitleBar({ bridge }: { bridge: DesktopBridge }) {
  if (!bridge.isDesktop) return null;
  return (
    <header class="titlebar" {...{ [DRAG_REGION_ATTR]: '' }} {...dragRegionHandlers(bridge)}>
      <span class="titlebar-title">{T.title}</span>
      <WindowButtons bridge={bridge} />
    </header>
  );
}
