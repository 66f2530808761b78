// Theme and view tweaks as observable values for the whole client.
import { readTheme, readTweaks, writeTheme, writeTweaks, type ShellTweaks, type Theme } from './shell-settings';
import { createStore } from './store';

export const theme = createStore<Theme>(readTheme());
export const tweaks = createStore<ShellTweaks>(readTweaks());

export function toggleTheme(): void {
  const next: Theme = theme.get() === 'dark' ? 'light' : 'dark';
  writeTheme(next);
  theme.set(next);
}

/** Sets one field and stores the whole record. */
export function setTweak<K extends keyof ShellTweaks>(key: K, value: ShellTweaks[K]): void {
  const next = { ...tweaks.get(), [key]: value };
  writeTweaks(next);
  tweaks.set(next);
}

export function applyTheme(body: HTMLElement, value: Theme = theme.get()): void {
  body.dataset['theme'] = value;
}
