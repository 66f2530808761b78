// The call manager's view model: whether the panel is open, what it lists
// (the colleagues' calls that pass the filter, then the user's own calls),
// the head's badge and live call, and the scope switch. It opens by itself
// when something new needs the user (an own call, or a ringing call the user
// could pick up) and closes when nothing is left; a manual collapse holds
// until the next such arrival.
import type { DialRequest } from '../../core/frame/module-descriptor';
import type { ColleagueRecord } from '../../core/presence/api';
import { DEFAULT_PICKUP_CODE } from '../../core/presence/extension-panel';
import type { CallScope, ShellTweaks } from '../../core/shell-settings';
import { setTweak, tweaks } from '../../core/shell-state';
import { createStore, type ReadableStore } from '../../core/store';
import { primaryCall, type CallInfo } from '../call-table';
import { callManagerApi, type RingGroups } from './api';
import type { CallBoard } from './board';
import { filterBoard, ignoreKey, type BoardItem } from './board-filter';
import { NO_RING_GROUPS, readRingGroups, type RingGroupInfo } from './ring-groups';
import { CALL_MANAGER_TEXTS as T } from './texts';

export interface PickupTarget extends DialRequest {
  number: string;
  name: string;
}

/** The ring groups' pickup code and the extension's digits, or "*8" (the general pickup) without digits. */
export function pickupTarget(ext: string, pickupCode: string | null | undefined): PickupTarget {
  const n = ext.replace(/\D/g, '');
  return n ? { number: `${pickupCode || DEFAULT_PICKUP_CODE}${n}`, name: T.pickupName(n) } : { number: '*8', name: T.pickupName('') };
}

export interface CallManagerItem extends BoardItem {
  /** Set for ringing team entries: what the pickup button dials. */
  pickup: PickupTarget | null;
}

export interface CallManagerState {
  open: boolean;
  scope: CallScope;
  /** The colleagues' calls shown, ignored ones left out. */
  items: readonly CallManagerItem[];
  /** The user's own calls in the table's order. */
  calls: readonly CallInfo[];
  /** The call the primary controls act on; its slot is highlighted. */
  primaryId: string | null;
  /** Own calls plus shown board entries. */
  badge: number;
  /** The first established call that is not held, else the first established one. */
  live: CallInfo | null;
  /** The head shows the live call's time and controls (only while the panel is closed). */
  headShowsLive: boolean;
  /** Without any entry: the text to show instead. */
  emptyText: string | null;
}

export interface TweakStore {
  tweaks: ReadableStore<ShellTweaks>;
  setTweak<K extends keyof ShellTweaks>(key: K, value: ShellTweaks[K]): void;
}

export interface CallManagerDeps {
  board: ReadableStore<CallBoard>;
  colleagues: ReadableStore<readonly ColleagueRecord[]>;
  /** The user's own extension as digits ("" when none). */
  ownExtension: string;
  loadRingGroups?(): Promise<RingGroups>;
  /** The shell's tweaks; the page's own when absent. */
  settings?: TweakStore;
}

export interface CallManager {
  state: ReadableStore<CallManagerState>;
  /** Follows the inputs and loads the ring groups until the returned function is called. */
  start(): () => void;
  /** The phone's calls, in its table's order, whenever they change. */
  setCalls(calls: readonly CallInfo[]): void;
  toggle(): void;
  collapse(): void;
  setScope(scope: CallScope): void;
  /** Hides a colleague's call for as long as this model lives. */
  ignore(key: string): void;
  pickupTarget(ext: string): PickupTarget;
}

const NO_CALLS: readonly CallInfo[] = [];

function liveCall(calls: readonly CallInfo[]): CallInfo | null {
  return calls.find((c) => c.state === 'established' && !c.held) ?? calls.find((c) => c.state === 'established') ?? null;
}

export function createCallManager(deps: CallManagerDeps): CallManager {
  const settings = deps.settings ?? { tweaks, setTweak };
  const ownCalls = createStore<readonly CallInfo[]>(NO_CALLS);
  const ringGroups = createStore<RingGroupInfo>(NO_RING_GROUPS);
  const ignored = createStore<ReadonlySet<string>>(new Set());
  let open = false;
  // What needs the user: own calls plus ringing calls that could be picked up.
  let attention = 0;

  const compute = (): CallManagerState => {
    const calls = ownCalls.get();
    const scope = settings.tweaks.get().callScope;
    const groups = ringGroups.get();
    const passed = filterBoard({ board: deps.board.get(), scope, ownExtension: deps.ownExtension, ownCalls: calls, ringGroups: groups, colleagues: deps.colleagues.get() });
    const hidden = ignored.get();
    const items = passed
      .filter((i) => !hidden.has(i.key))
      .map((i): CallManagerItem => ({ ...i, pickup: i.team ? pickupTarget(i.ext, groups.pickupCode) : null }));

    const now = calls.length + items.filter((i) => i.team).length;
    if (now > attention) open = true;
    else if (now === 0 && attention > 0) open = false;
    attention = now;

    const live = liveCall(calls);
    const badge = calls.length + items.length;
    return {
      open,
      scope,
      items,
      calls,
      primaryId: primaryCall(calls)?.id ?? null,
      badge,
      live,
      headShowsLive: !open && live !== null,
      emptyText: badge > 0 ? null : scope === 'own' ? T.emptyOwn : T.empty,
    };
  };

  const view = createStore<CallManagerState>(compute());
  const again = () => view.set(compute());
  const setOpen = (next: boolean) => {
    if (open === next) return;
    open = next;
    again();
  };

  return {
    state: view,
    start() {
      const inputs: ReadableStore<unknown>[] = [deps.board, deps.colleagues, settings.tweaks, ownCalls, ringGroups, ignored];
      const stops = inputs.map((s) => s.subscribe(again));
      // A new ring channel per call makes old keys useless; keeping only those still on the board bounds the set.
      stops.push(
        deps.board.subscribe((board) => {
          const keys = new Set(Object.entries(board).map(([ext, e]) => ignoreKey(ext, e)));
          const kept = [...ignored.get()].filter((k) => keys.has(k));
          if (kept.length !== ignored.get().size) ignored.set(new Set(kept));
        }),
      );
      let live = true;
      const load = deps.loadRingGroups ?? (() => callManagerApi.myRingGroups());
      load().then(
        (r) => live && ringGroups.set(readRingGroups(r)),
        () => undefined, // the defaults stand: no groups, code "**"
      );
      again();
      return () => {
        live = false;
        stops.forEach((s) => s());
      };
    },
    setCalls: (calls) => ownCalls.set(calls),
    toggle: () => setOpen(!open),
    collapse: () => setOpen(false),
    setScope: (scope) => settings.setTweak('callScope', scope),
    ignore(key) {
      if (!ignored.get().has(key)) ignored.set(new Set([...ignored.get(), key]));
    },
    pickupTarget: (ext) => pickupTarget(ext, ringGroups.get().pickupCode),
  };
}
