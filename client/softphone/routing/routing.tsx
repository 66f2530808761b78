// Routing for one main screen: its reachability state and the pieces the
// frame's slots take. The settings sections are contributed separately and
// find the running screen's state through `activeReachability`, because a
// contribution gets only the frame's context.
import type { ComponentType } from 'preact';
import { useEffect, useState } from 'preact/hooks';
import { createStore, type ReadableStore } from '../../core/store';
import { createReachability, type ReachApi, type Reachability } from './reachability';
import type * as ReachViewsChunk from './ReachViews';

// The views are a chunk of their own, fetched as the screen starts: the state
// loads meanwhile, and the page's first paint does not wait for them.
type Views = typeof ReachViewsChunk;
let views: Views | null = null;
let loading: Promise<Views> | null = null;
function loadViews(): Promise<Views> {
  loading ??= import('./ReachViews').then(
    (m) => (views = m),
    (e: unknown) => {
      loading = null; // the next screen or slot tries again
      throw e;
    },
  );
  return loading;
}

function fromChunk<P extends object>(pick: (v: Views) => ComponentType<P>): ComponentType<P> {
  return function Deferred(props: P) {
    const [, setReady] = useState(views !== null);
    useEffect(() => {
      let live = true;
      if (!views) loadViews().then(() => live && setReady(true), (e: unknown) => console.warn('[routing] Ansicht nicht geladen', e));
      return () => {
        live = false;
      };
    }, []);
    if (!views) return null;
    const View = pick(views);
    return <View {...props} />;
  };
}

const RightColumn = fromChunk((v) => v.RightColumn);
const ReachBar = fromChunk((v) => v.ReachBar);
const ReachChips = fromChunk((v) => v.ReachChips);
const ReachSheet = fromChunk((v) => v.ReachSheet);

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
        void loadViews().catch(() => undefined);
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
