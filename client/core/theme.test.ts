import { describe, expect, it, vi } from 'vitest';

async function freshTheme() {
  vi.resetModules();
  return import('./theme');
}

describe('theme', () => {
  it('starts from the stored value and toggles back and forth, storing each step', async () => {
    localStorage.setItem('tavrin:theme', 'light');
    const { theme, toggleTheme, THEME_TEXTS } = await freshTheme();
    expect([theme.get(), THEME_TEXTS.title[theme.get()]]).toEqual(['light', 'Dunkel']);
    expect(toggleTheme()).toBe('dark');
    expect([theme.get(), localStorage.getItem('tavrin:theme'), THEME_TEXTS.title[theme.get()]]).toEqual(['dark', 'dark', 'Hell']);
    toggleTheme();
    expect(localStorage.getItem('tavrin:theme')).toBe('light');
  });

  it('marks the body and the root container', async () => {
    const { applyTheme, setTheme } = await freshTheme();
    const root = document.createElement('div');
    root.id = 'root';
    document.body.append(root);
    try {
      setTheme('light');
      applyTheme(document.body);
      expect([document.body.dataset['theme'], root.dataset['theme']]).toEqual(['light', 'light']);
      applyTheme(document.body, 'dark');
      expect([document.body.dataset['theme'], root.dataset['theme']]).toEqual(['dark', 'dark']);
    } finally {
      root.remove();
    }
  });
});
