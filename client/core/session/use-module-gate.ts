import { createContext } from 'preact';
import { useContext, useEffect, useMemo, useState } from 'preact/hooks';
import type { SessionRecord } from '../api/session';
import type { LiveChannel } from '../live/live-channel';
import { loadModules, moduleGate, type ModuleGate } from './module-gate';

/** Loads the module list once per signed-in screen; a failure counts as an empty list. */
export function useModuleGate(me: SessionRecord, load: () => Promise<{ modules?: unknown }>): ModuleGate {
  const [modules, setModules] = useState<string[] | null>(null);
  useEffect(() => {
    let live = true;
    void loadModules(load).then((list) => live && setModules(list));
    return () => {
      live = false;
    };
  }, [load]);
  const role = me.user?.role;
  return useMemo(() => moduleGate(role, modules), [role, modules]);
}

export interface SignedIn {
  me: SessionRecord;
  gate: ModuleGate;
  /** The live channel of this screen (`status`, `send`). */
  live: LiveChannel;
}

/** The signed-in user, the module gate and the live channel, for everything inside the main screen. */
export const SignedInContext = createContext<SignedIn | null>(null);

export function useSignedIn(): SignedIn {
  const v = useContext(SignedInContext);
  if (!v) throw new Error('useSignedIn outside the main screen');
  return v;
}
