// The colour theme: one stored value shown as `data-theme` on the body and on
// the page's root container. Overlays are styled from the body, the layout from
// its root; both must switch together or a dialog opens in the other theme.
import { readTheme, writeTheme, type Theme } from './shell-settings';
import { createStore } from './store';

export type { Theme };

export const theme = createStore<Theme>(readTheme());

export function setTheme(next: Theme): void {
  writeTheme(next);
  theme.set(next);
}

export function toggleTheme(): Theme {
  const next: Theme = theme.get() === 'dark' ? 'light' : 'dark';
  setTheme(next);
  return next;
}

/** Marks the body and the root container (`#root` of the body's document unless given). */
export function applyTheme(body: HTMLElement, value: Theme = theme.get(), root: HTMLElement | null = body.ownerDocument.getElementById('root')): void {
  body.dataset['theme'] = value;
  if (root) root.dataset['theme'] = value;
}

/** The switch names the theme it switches to. */
export const THEME_TEXTS = {
  toggle: 'Design umschalten',
  title: { dark: 'Hell', light: 'Dunkel' } satisfies Record<Theme, string>,
  /** The mobile "Mehr" list's entry. */
  mobile: { dark: 'Helles Design', light: 'Dunkles Design' } satisfies Record<Theme, string>,
} as const;
