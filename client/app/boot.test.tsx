import { waitFor } from '@testing-library/preact';
import { render } from 'preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeFetch } from '../core/testing/fake-fetch';
import { historyStore } from '../modules/history';
import { boot, companionServiceCalls } from './boot';

function fakeWindow({ host = false, standalone = false, outer = [1200, 900], path = '/', search = '?v=0.1.5' } = {}) {
  document.body.innerHTML = '<div id="root"></div>';
  const register = vi.fn(async () => ({}));
  const invoke = vi.fn(async (cmd: string) => {
    throw `${cmd} refused`;
  });
  const win = {
    location: { protocol: 'http:', host: '127.0.0.1', pathname: path, search, href: `http://127.0.0.1${path}${search}`, reload: vi.fn() },
    history: { state: null, replaceState: vi.fn() },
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

// Each test boots a whole app; unmount it, or its pending effects run after
// the test environment is gone and fail the run.
afterEach(() => {
  const root = document.getElementById('root');
  if (root) render(null, root);
});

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

  it('in a browser: no host version even with ?v=, the service worker registers, no title bar', async () => {
    installFakeFetch({ 'GET /api/me': { status: 401, body: '' } });
    const { win, register } = fakeWindow();
    const bridge = boot(win);
    expect([bridge.isDesktop, bridge.appVersion]).toEqual([false, null]);
    expect(register).toHaveBeenCalledWith('/sw.js', { scope: '/', type: 'classic' });
    expect(document.querySelector('[data-tavrin-drag-region]')).toBeNull();
    await waitFor(() => expect(document.querySelector('#root main .sign-in-form')).not.toBeNull());
  });

  it('opened from an e-mail link: redeems the token, cleans the address, shows the signed-in frame', async () => {
    const f = installFakeFetch({ 'POST /api/auth/verify': { body: { ok: true } }, 'GET /api/me': { body: { user: { id: 2, name: 'Anna Berger' } } } });
    const { win } = fakeWindow({ path: '/auth', search: '?token=abcdefghijklmnop' });
    vi.stubGlobal('WebSocket', vi.fn(() => ({ close: vi.fn() })));
    boot(win);
    await waitFor(() => expect(document.querySelector('.topbar-name')?.textContent).toBe('Anna Berger'));
    // Signed in, the page publishes its status and loads its address book, the
    // colleagues, the reachability (once each) and the ring groups' pickup code besides.
    await waitFor(() =>
      expect(f.seen.map((r) => r.url)).toEqual([
        '/api/auth/verify',
        '/api/me',
        '/api/modules',
        '/api/me/presence',
        '/api/contacts',
        '/api/addresses',
        '/api/colleagues',
        '/api/calls/dnd',
        '/api/calls/parallel',
        '/api/calls/voicemail-toggle',
        '/api/calls/mobile-ring',
        '/api/calls/clip',
        '/api/calls/forward?type=always',
        '/api/calls/forward?type=busy',
        '/api/calls/forward?type=noanswer',
        '/api/calls/forward-targets',
        '/api/calls/group-logins',
        '/api/calls/lines',
        '/api/me/ring-groups',
      ]),
    );
    expect((win.history.replaceState as ReturnType<typeof vi.fn>).mock.calls).toEqual([[null, '', '/']]);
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

  it('publishes __markCallsSeen: the seen time is stored and the missed-call badge is counted anew', () => {
    const { win } = fakeWindow();
    boot(win);
    const counted = vi.spyOn(historyStore, 'markSeen');
    win.__markCallsSeen!();
    expect(Number(localStorage.getItem('tavrin:callsSeenAt'))).toBeGreaterThan(0);
    expect(counted).toHaveBeenCalledTimes(1);
    counted.mockRestore();
  });
});

describe('the companion glue\'s service requests', () => {
  it('posts the device registration as JSON with the session cookie; an error answer rejects', async () => {
    const f = installFakeFetch({ 'POST /api/devices': { body: {} } });
    await companionServiceCalls.post('/api/devices', { platform: 'ios', device_id: 'd1' });
    expect(f.seen).toMatchObject([
      { method: 'POST', url: '/api/devices', credentials: 'include', headers: { 'content-type': 'application/json' }, body: { platform: 'ios', device_id: 'd1' } },
    ]);
    installFakeFetch({ 'POST /api/devices': { status: 500, body: { error: 'kaputt' } } });
    await expect(companionServiceCalls.post('/api/devices', {})).rejects.toThrow('kaputt');
  });

  it.each<[string, Parameters<typeof installFakeFetch>[0], unknown]>([
    ['the record', { 'GET /api/me': { body: { user: { id: 2 }, native_sip: { user: 'u', pass: 'p' } } } }, { user: { id: 2 }, native_sip: { user: 'u', pass: 'p' } }],
    ['no session: no record', { 'GET /api/me': { status: 401, body: { error: 'unauthorized' } } }, null],
  ])('reads the session record: %s', async (_name, routes, expected) => {
    const f = installFakeFetch(routes);
    await expect(companionServiceCalls.me()).resolves.toEqual(expected);
    expect(f.seen[0]).toMatchObject({ method: 'GET', url: '/api/me', credentials: 'include' });
  });

  it('a session request that fails on its way rejects, for the glue to log', async () => {
    installFakeFetch({ 'GET /api/me': new TypeError('Failed to fetch') });
    await expect(companionServiceCalls.me()).rejects.toThrow('Failed to fetch');
  });
});
