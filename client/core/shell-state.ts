// Theme and view tweaks as observable values for the whole client.
import { readTweaks, writeTweaks, type ShellTweaks } from './shell-settings';
import { createStore } from './store';

export { applyTheme, theme, toggleTheme } from './theme';

export const tweaks = createStore<ShellTweaks>(readTweaks());

/** Sets one field and stores the whole record. */
export function setTweak<K extends keyof ShellTweaks>(key: K, value: ShellTweaks[K]): void {
  const next = { ...tweaks.get(), [key]: value };
  writeTweaks(next);
  tweaks.set(next);
}
