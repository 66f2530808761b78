// Routing for one main screen: its reachability state and the pieces the
// frame's slots take. The settings sections are contributed separately and
// find the running screen's state through `activeReachability`, because a
// contribution gets only the frame's context.
import { createStore, type ReadableStore } from '../../core/store';
import { createReachability, type ReachApi, type Reachability } from './reachability';
import { ReachBar, ReachChips, ReachSheet, RightColumn } from './ReachViews';

/** The window width up to which the right column is a rail only. */
export const NARROW_QUERY = '(max-width: 1180px)';

const active = createStore<Reachability | null>(null);
/** The reachability of the main screen that is running, for the settings sections. */
export const activeReachability: ReadableStore<Reachability | null> = active;

export interface RoutingDeps {
  /** Opens the settings dialog at the forwarding templates. */
  openSettings(rubric: 'umleitungen'): void;
  api?: ReachApi;
  now?: () => number;
  /** Defaults to the page's `matchMedia`. */
  matchMedia?: (query: string) => Pick<MediaQueryList, 'matches' | 'addEventListener' | 'removeEventListener'>;
}

export interface Routing {
  reach: Reachability;
  /** Loads the state (the first time only) and follows the window width; returns the stop. */
  start(): () => void;
  /** What the frame's slots take: right column, compact bar, mobile chips and sheet (fresh elements per call). */
  slots(): {
    rightColumn: preact.JSX.Element;
    reachabilityBar: preact.JSX.Element;
    reachabilityChips: preact.JSX.Element;
    reachabilitySheet: preact.JSX.Element;
  };
}

function pageMatchMedia(query: string) {
  return typeof window !== 'undefined' && typeof window.matchMedia === 'function' ? window.matchMedia(query) : null;
}

export function createRouting(deps: RoutingDeps): Routing {
  const reach = createReachability({ api: deps.api, now: deps.now });
  const narrow = createStore(false);
  const editForwards = () => deps.openSettings('umleitungen');
  let loaded = false;
  return {
    reach,
    start() {
      if (!loaded) {
        loaded = true;
        void reach.refresh();
      }
      active.set(reach);
      const media = (deps.matchMedia ?? pageMatchMedia)(NARROW_QUERY);
      const follow = () => narrow.set(Boolean(media?.matches));
      follow();
      media?.addEventListener('change', follow);
      return () => {
        media?.removeEventListener('change', follow);
        if (active.get() === reach) active.set(null);
      };
    },
    slots: () => ({
      rightColumn: <RightColumn reach={reach} editForwards={editForwards} narrow={narrow} />,
      reachabilityBar: <ReachBar reach={reach} editForwards={editForwards} />,
      reachabilityChips: <ReachChips reach={reach} />,
      reachabilitySheet: <ReachSheet reach={reach} editForwards={editForwards} />,
    }),
  };
}
