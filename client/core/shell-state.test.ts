import { describe, expect, it, vi } from 'vitest';

describe('shell state', () => {
  it('setTweak stores the whole record and notifies', async () => {
    vi.resetModules();
    const { setTweak, tweaks } = await import('./shell-state');
    const seen = vi.fn();
    tweaks.subscribe(seen);
    setTweak('callScope', 'own');
    expect(JSON.parse(localStorage.getItem('tavrin:tweaks')!)).toEqual({ density: 'regular', callDemo: 'idle', callScope: 'own', doorcamAutoBig: false });
    expect(seen).toHaveBeenCalledWith(expect.objectContaining({ callScope: 'own' }));
  });

  it('the theme toggles between dark and light and is stored', async () => {
    vi.resetModules();
    const { applyTheme, theme, toggleTheme } = await import('./shell-state');
    expect(theme.get()).toBe('dark');
    toggleTheme();
    expect([theme.get(), localStorage.getItem('tavrin:theme')]).toEqual(['light', 'light']);
    applyTheme(document.body);
    expect(document.body.dataset['theme']).toBe('light');
  });
});
