// The user's reachability as the telephone system keeps it: loaded in
// parallel once per main screen, switched optimistically (the new value shows
// at once; a failed request puts back what was there). Each value stays null
// until its request has answered, and its switch stays disabled until then,
// so that nobody switches a state they have not seen.
import { createStore, type ReadableStore } from '../../core/store';
import { callRoutingApi, type ForwardTarget, type ForwardType, type GroupLogin } from './api';
import { readLastClip, readPresets, writeLastClip, writePresets, type ForwardPreset } from './local-settings';

export interface MobileState {
  enabled: boolean;
  configured: boolean;
  masked: string | null;
}

export interface ForwardState {
  target: string | null;
}

export interface ReachState {
  dnd: boolean | null;
  pr: boolean | null;
  ab: boolean | null;
  mob: MobileState | null;
  clip: { clip: string | null } | null;
  fwd: Record<ForwardType, ForwardState | null>;
  targets: ForwardTarget[];
  groups: GroupLogin[] | null;
  presets: ForwardPreset[];
  /** The switch whose request runs ("dnd", "fwd:busy", "grp:300"), or empty. */
  busy: string;
}

export const FORWARD_IDS: readonly ForwardType[] = ['always', 'busy', 'noanswer'];
export const ANONYMOUS = 'anonymous';

/** The operations of the service the state uses; tests hand in fakes. */
export type ReachApi = Pick<
  typeof callRoutingApi,
  | 'dndGet'
  | 'dndSet'
  | 'prGet'
  | 'prSet'
  | 'vmToggleGet'
  | 'vmToggleSet'
  | 'mobRingGet'
  | 'mobRingSet'
  | 'clipGet'
  | 'clipSet'
  | 'clipClear'
  | 'fwdGet'
  | 'fwdSet'
  | 'fwdClear'
  | 'fwdTargets'
  | 'groupLogins'
  | 'groupLoginSet'
>;

export interface ReachDeps {
  api?: ReachApi;
  now?: () => number;
}

export interface Reachability {
  state: ReadableStore<ReachState>;
  refresh(): Promise<void>;
  setDndOn(on: boolean): Promise<boolean>;
  setPrOn(on: boolean): Promise<boolean>;
  setAbOn(on: boolean): Promise<boolean>;
  setMobOn(on: boolean): Promise<boolean>;
  setClipVal(value: string): Promise<boolean>;
  setClir(on: boolean): Promise<boolean>;
  setFwdTarget(type: ForwardType, target: string): Promise<boolean>;
  clearFwd(type: ForwardType): Promise<boolean>;
  setGroupLogin(number: string, on: boolean): Promise<boolean>;
  setPresets(list: readonly ForwardPreset[]): void;
  /** Clears the template's forwarding first when it is the one running. */
  deletePreset(preset: ForwardPreset): Promise<void>;
  targetLabel(number: string): string;
  presetActive(preset: ForwardPreset): boolean;
  togglePreset(preset: ForwardPreset, on: boolean): Promise<boolean>;
  /** Whether the switch with this busy key can be used now. */
  disabled(key: string): boolean;
}

export const clirOn = (s: ReachState): boolean => s.clip?.clip === ANONYMOUS;
export const anyForward = (s: ReachState): boolean => FORWARD_IDS.some((t) => Boolean(s.fwd[t]?.target));

/** Forwardings that are set but match no template, for the rows that say so. */
export function unsavedForwards(s: ReachState): { type: ForwardType; target: string }[] {
  return FORWARD_IDS.flatMap((type) => {
    const target = s.fwd[type]?.target;
    if (!target || s.presets.some((p) => p.type === type && p.target === target)) return [];
    return [{ type, target }];
  });
}

function initial(presets: ForwardPreset[]): ReachState {
  return {
    dnd: null,
    pr: null,
    ab: null,
    mob: null,
    clip: null,
    fwd: { always: null, busy: null, noanswer: null },
    targets: [],
    groups: null,
    presets,
    busy: '',
  };
}

const text = (v: unknown): string | null => (typeof v === 'string' && v.trim() ? v : null);

/** A field of the state, read and written as one value. */
interface Lens<V> {
  get(s: ReachState): V | null;
  put(s: ReachState, v: V): ReachState;
}

const field = <K extends 'dnd' | 'pr' | 'ab' | 'mob' | 'clip'>(k: K): Lens<NonNullable<ReachState[K]>> => ({
  get: (s) => s[k] as NonNullable<ReachState[K]> | null,
  put: (s, v) => ({ ...s, [k]: v }),
});

const fwdLens = (type: ForwardType): Lens<ForwardState> => ({
  get: (s) => s.fwd[type],
  put: (s, v) => ({ ...s, fwd: { ...s.fwd, [type]: v } }),
});

const groupLens = (number: string): Lens<boolean> => ({
  get: (s) => {
    const g = s.groups?.find((x) => x.number === number);
    return g ? g.logged_in !== false : null;
  },
  put: (s, v) => ({ ...s, groups: (s.groups ?? []).map((g) => (g.number === number ? { ...g, logged_in: v } : g)) }),
});

export function createReachability(deps: ReachDeps = {}): Reachability {
  const api = deps.api ?? callRoutingApi;
  const now = deps.now ?? Date.now;
  const store = createStore<ReachState>(initial(readPresets(now())));
  // Several switches may run at once; `busy` names the latest still running.
  const running: string[] = [];

  const disabled = (key: string): boolean => running.includes(key);

  async function optimistic<V>(key: string, lens: Lens<V>, next: V, send: () => Promise<unknown>): Promise<boolean> {
    const prev = lens.get(store.get());
    if (prev === null || disabled(key)) return false;
    running.push(key);
    store.set({ ...lens.put(store.get(), next), busy: key });
    try {
      await send();
      return true;
    } catch {
      store.set(lens.put(store.get(), prev));
      return false;
    } finally {
      running.splice(running.indexOf(key), 1);
      store.set({ ...store.get(), busy: running[running.length - 1] ?? '' });
    }
  }

  /** Runs one read; its value lands on its own so that a slow read holds up no other. */
  async function load<T>(read: () => Promise<T>, apply: (s: ReachState, v: T) => ReachState, failed: (s: ReachState) => ReachState) {
    try {
      const v = await read();
      store.set(apply(store.get(), v));
    } catch {
      store.set(failed(store.get()));
    }
  }

  const refresh = async () => {
    await Promise.all([
      load(api.dndGet, (s, v) => ({ ...s, dnd: v?.enabled === true }), (s) => ({ ...s, dnd: false })),
      load(api.prGet, (s, v) => ({ ...s, pr: v?.enabled !== false }), (s) => ({ ...s, pr: true })),
      load(api.vmToggleGet, (s, v) => ({ ...s, ab: v?.enabled !== false }), (s) => ({ ...s, ab: true })),
      load(
        api.mobRingGet,
        (s, v) => ({ ...s, mob: { enabled: v?.enabled === true, configured: v?.configured === true, masked: text(v?.mobile_masked) } }),
        (s) => ({ ...s, mob: { enabled: false, configured: false, masked: null } }),
      ),
      load(api.clipGet, (s, v) => ({ ...s, clip: { clip: text(v?.clip) } }), (s) => ({ ...s, clip: { clip: null } })),
      ...FORWARD_IDS.map((type) =>
        load(
          () => api.fwdGet(type),
          (s, v) => fwdLens(type).put(s, { target: text(v?.target) }),
          (s) => fwdLens(type).put(s, { target: null }),
        ),
      ),
      load(
        api.fwdTargets,
        (s, v) => ({ ...s, targets: Array.isArray(v?.targets) ? v.targets.filter((t) => text(t?.number)) : [] }),
        (s) => ({ ...s, targets: [] }),
      ),
      load(
        api.groupLogins,
        (s, v) => ({ ...s, groups: Array.isArray(v?.groups) ? v.groups.filter((g) => text(g?.number)) : [] }),
        (s) => ({ ...s, groups: [] }),
      ),
    ]);
  };

  const enabledSwitch = (key: 'dnd' | 'pr' | 'ab', set: (on: boolean) => Promise<unknown>) => (on: boolean) =>
    optimistic(key, field(key), on, () => set(on));

  const setClipVal = async (value: string) => {
    const ok = await optimistic('clip', field('clip'), { clip: value || null }, () => (value ? api.clipSet(value) : api.clipClear()));
    if (ok && value !== ANONYMOUS) writeLastClip(value);
    return ok;
  };

  const setFwdTarget = (type: ForwardType, target: string) => optimistic(`fwd:${type}`, fwdLens(type), { target }, () => api.fwdSet(target, type));
  const clearFwd = (type: ForwardType) => optimistic(`fwd:${type}`, fwdLens(type), { target: null }, () => api.fwdClear(type));

  const setPresets = (list: readonly ForwardPreset[]) => {
    writePresets(list);
    store.set({ ...store.get(), presets: [...list] });
  };

  const presetActive = (p: ForwardPreset) => store.get().fwd[p.type]?.target === p.target;

  return {
    state: store,
    refresh,
    setDndOn: enabledSwitch('dnd', api.dndSet),
    setPrOn: enabledSwitch('pr', api.prSet),
    setAbOn: enabledSwitch('ab', api.vmToggleSet),
    setMobOn: (on) => {
      const mob = store.get().mob;
      return optimistic('mob', field('mob'), { ...(mob ?? { configured: false, masked: null }), enabled: on }, () => api.mobRingSet(on));
    },
    setClipVal,
    setClir: (on) => setClipVal(on ? ANONYMOUS : readLastClip()),
    setFwdTarget,
    clearFwd,
    setGroupLogin: (number, on) => optimistic(`grp:${number}`, groupLens(number), on, () => api.groupLoginSet(number, on)),
    setPresets,
    async deletePreset(p) {
      // A template whose forwarding could not be cleared stays, so that it can still be switched off.
      if (presetActive(p) && !(await clearFwd(p.type))) return;
      setPresets(store.get().presets.filter((x) => x.id !== p.id));
    },
    targetLabel: (number) => store.get().targets.find((t) => t.number === number)?.label || number,
    presetActive,
    togglePreset: (p, on) => (on ? setFwdTarget(p.type, p.target) : clearFwd(p.type)),
    disabled: (key) => {
      if (disabled(key)) return true;
      const s = store.get();
      if (key.startsWith('fwd:')) return s.fwd[key.slice(4) as ForwardType] === null;
      if (key.startsWith('grp:')) return groupLens(key.slice(4)).get(s) === null;
      return s[key as 'dnd' | 'pr' | 'ab' | 'mob' | 'clip'] === null;
    },
  };
}
