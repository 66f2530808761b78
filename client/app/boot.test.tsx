import { describe, expect, it, vi } from 'vitest';
import { boot } from './boot';

function fakeWindow({ host = false, standalone = false, outer = [1200, 900] } = {}) {
  document.body.innerHTML = '<div id="root"></div>';
  const register = vi.fn(async () => ({}));
  const invoke = vi.fn(async (cmd: string) => {
    throw `${cmd} refused`;
  });
  const win = {
    location: { search: '?v=0.1.5', href: 'http://127.0.0.1/?v=0.1.5', reload: vi.fn() },
    navigator: { userAgent: 'Mozilla/5.0 Chrome/102', serviceWorker: { controller: null, register, addEventListener: vi.fn() } },
    document,
    open: vi.fn(),
    matchMedia: (q: string) => ({ matches: standalone && q.includes('standalone') }),
    outerWidth: outer[0],
    outerHeight: outer[1],
    resizeTo: vi.fn(),
    ...(host ? { __TAVRIN__: { invoke, listen: vi.fn(async () => () => undefined) } } : {}),
  };
  return { win: win as unknown as Window, register, invoke };
}

describe('boot', () => {
  it('in the host: bridge with the host version, companion object, no service worker, title bar', () => {
    const { win, register } = fakeWindow({ host: true });
    const bridge = boot(win);
    expect([bridge.isDesktop, bridge.appVersion]).toEqual([true, '0.1.5']);
    expect(win.__orvodebug).toBe(bridge);
    expect(win.OrvoRelay).toMatchObject({ isNative: false, platform: 'web', appVersion: '0.1.0' });
    expect(register).not.toHaveBeenCalled();
    expect(document.querySelector('[data-tavrin-drag-region]')).not.toBeNull();
  });

  it('in a browser: no host version even with ?v=, the service worker registers, no title bar', () => {
    const { win, register } = fakeWindow();
    const bridge = boot(win);
    expect([bridge.isDesktop, bridge.appVersion]).toEqual([false, null]);
    expect(register).toHaveBeenCalledWith('/sw.js', { scope: '/', type: 'classic' });
    expect(document.querySelector('[data-tavrin-drag-region]')).toBeNull();
    expect(document.querySelector('#root main')).not.toBeNull();
  });

  it.each([
    ['installed app, too wide', true, [501, 700], true],
    ['installed app, too high', true, [460, 801], true],
    ['installed app, small enough', true, [500, 800], false],
    ['ordinary tab', false, [1200, 900], false],
  ])('%s: resized to 460 x 740 -> %s', (_name, standalone, outer, resized) => {
    const { win } = fakeWindow({ standalone, outer });
    boot(win);
    expect((win.resizeTo as ReturnType<typeof vi.fn>).mock.calls).toEqual(resized ? [[460, 740]] : []);
  });

  it('publishes __markCallsSeen', () => {
    const { win } = fakeWindow();
    boot(win);
    win.__markCallsSeen!();
    expect(Number(localStorage.getItem('tavrin:callsSeenAt'))).toBeGreaterThan(0);
  });
});
