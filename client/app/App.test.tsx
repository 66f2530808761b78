import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/preact';
import type { ComponentType } from 'preact';
import axe from 'axe-core';
import { describe, expect, it, vi } from 'vitest';
import type { ModuleDescriptor, ModuleViewProps } from '../core/frame/module-descriptor';
import { authApi } from '../core/api/session';
import { createDesktopBridge } from '../core/desktop-bridge';
import type { LiveSocket } from '../core/live/live-channel';
import { LiveEventHub } from '../core/live/live-events';
import { Session } from '../core/session/session';
import { installFakeFetch, type FakeRoute } from '../core/testing/fake-fetch';
import { FakeHost, FakeWindow } from '../core/testing/fake-host';
import { UpdateFlow } from '../core/update-flow';
import { createStore } from '../core/store';
import type { WindowModes } from '../core/window-modes';
import { createSoftphone } from '../softphone/softphone';
import { fakeUserAgents } from '../softphone/testing/fake-user-agent';
import { FakeCallSession } from '../softphone/testing/fake-call-session';
import { installCallApi } from '../softphone/integrations';
import { createTones } from '../softphone/tones';
import type { SoftphoneSetup } from '../softphone/use-softphone';
import { callerNames, colleagueList, contactsApi, contactsStore } from '../modules/contacts';
import { historyModule } from '../modules/history';
import { App } from './App';
import type { MainScreenServices } from './MainScreen';

// The whole page with its lazily loaded chunks and axe's first run in jsdom take seconds on a busy machine.
vi.setConfig({ testTimeout: 20_000 });

const ANNA = {
  user: { id: 2, name: 'Anna Berger', email: 'anna@demo.test', role: 'user', display_extension: '201' },
  tenant: { id: 1, name: 'Demo GmbH' },
  sip: { username: 'demo-201', display_extension: '201' },
};

function fakeSockets() {
  const sockets: (LiveSocket & { url: string; closed: boolean })[] = [];
  const connect = (url: string) => {
    const s = { url, closed: false, readyState: 0, send: vi.fn(), onopen: null, onmessage: null, onerror: null, onclose: null, close: () => void (s.closed = true) };
    sockets.push(s);
    return s;
  };
  return { sockets, connect };
}

/** A softphone on fake user agents, as the page sets it up (the far end plays nowhere). */
function fakePhone() {
  const uas = fakeUserAgents();
  const softphone: SoftphoneSetup = {
    create: (events) => createSoftphone({ factory: uas.factory, stunServers: [], page: { diag: {}, log: { log() {}, warn() {} } }, audioElement: () => null, ...events }),
    defaults: { wssUrl: '', domain: 'cfg.example' },
    insideCompanionApp: false,
  };
  return { uas, softphone };
}

const ANNA_WITH_PHONE = { ...ANNA, sip: { ...ANNA.sip, password: 'pw', domain: 'demo.test' } };

// Effects that start modules or subscribe to the page run one render after
// another; inside a testing-library wait they would only run once the wait
// gives up. So this polls between acts, each of which lets pending effects run.
async function until<T>(probe: () => T | null | undefined, what: string): Promise<T> {
  for (let i = 0; i < 200; i++) {
    const v = probe();
    if (v) return v;
    await act(async () => new Promise((r) => setTimeout(r, 10)));
  }
  throw new Error(`never came: ${what}`);
}

async function renderApp(
  host: FakeHost | null,
  routes: Record<string, FakeRoute>,
  softphone?: SoftphoneSetup,
  more: Partial<MainScreenServices> = {},
  modesFake: Record<string, unknown> = {},
) {
  const f = installFakeFetch(routes);
  const bridge = createDesktopBridge({ host, appVersion: host ? '0.1.5' : null, isIOSNative: false, pageUrl: () => 'http://x/', openWindow: vi.fn() });
  const session = new Session({ auth: authApi, location: { pathname: '/', search: '' }, replaceAddress: vi.fn() });
  const live = fakeSockets();
  const stopModes = vi.fn();
  const startModes = vi.fn(() => stopModes);
  const services: MainScreenServices = {
    liveUrl: 'ws://127.0.0.1:8080/ws',
    connectLive: live.connect,
    liveEvents: new LiveEventHub(),
    pageEvents: new EventTarget(),
    windowModes: () =>
      ({
        start: startModes,
        state: createStore({ mode: 'normal' }),
        callsChanged: vi.fn(async () => undefined),
        answeredFromUi: vi.fn(async () => undefined),
        ...modesFake,
      }) as unknown as WindowModes,
    loadModules: async () => ({ modules: [] }),
    createPairingQr: authApi.createPairingQr,
    resolveCaller: contactsApi.resolve,
    softphone,
    ...more,
  };
  const view = render(<App bridge={bridge} updates={new UpdateFlow(bridge)} session={session} services={services} qrOffered={async () => false} />);
  return { ...view, f, session, live, startModes, stopModes };
}

describe('root render', () => {
  it('in the host while the session loads: only the title bar', async () => {
    const { container } = await renderApp(new FakeHost(), {});
    expect(container.querySelector('header')?.textContent).toContain('Orvo Tavrin');
    expect(container.querySelector('main')).toBeNull();
  });

  it('in a browser, signed out: no title bar, the sign-in form', async () => {
    const { container, session } = await renderApp(null, { 'GET /api/me': { status: 401, body: '' } });
    await session.start();
    expect(container.querySelector('header')).toBeNull();
    expect(screen.queryByRole('button', { name: 'Schließen' })).toBeNull();
    expect(await screen.findByRole('heading', { name: 'Tavrin-Login' })).toBeTruthy();
  });

  it('the title bar drives the window and is its drag region', async () => {
    const host = new FakeHost();
    new FakeWindow(host);
    host.on('plugin:window|toggle_maximize', () => null).on('plugin:window|close', () => null).on('plugin:window|start_dragging', () => null);
    const { container, session } = await renderApp(host, {});
    await session.start();
    await screen.findByRole('heading', { name: 'Tavrin-Login' });
    fireEvent.click(screen.getByRole('button', { name: 'Minimieren' }));
    fireEvent.click(screen.getByRole('button', { name: 'Maximieren' }));
    fireEvent.click(screen.getByRole('button', { name: 'Schließen' }));
    const bar = container.querySelector('[data-tavrin-drag-region]')!;
    fireEvent.mouseDown(bar.querySelector('.titlebar-title')!, { button: 0, detail: 1 });
    fireEvent.mouseDown(screen.getByRole('button', { name: 'Schließen' }), { button: 0, detail: 1 });
    const windowCalls = host.names().filter((n) => n.startsWith('plugin:window|') && !n.includes('scale_factor'));
    expect(windowCalls).toEqual(['plugin:window|minimize', 'plugin:window|toggle_maximize', 'plugin:window|close', 'plugin:window|start_dragging']);
  });
});

describe('main screen frame', () => {
  it('signed in: top bar as drag region with name, extension and window buttons; live channel and window bookkeeping run', async () => {
    const host = new FakeHost();
    new FakeWindow(host);
    host.on('plugin:window|start_dragging', () => null);
    const { container, session, live, startModes } = await renderApp(host, { 'GET /api/me': { body: ANNA } });
    await session.start();
    const bar = await waitFor(() => container.querySelector<HTMLElement>('.topbar[data-tavrin-drag-region]')!);
    expect(bar.querySelector('.topbar-name')!.textContent).toBe('Anna Berger');
    expect(bar.querySelector('.topbar-ext')!.textContent).toBe('201');
    expect([...bar.querySelectorAll('.window-buttons button')].map((b) => b.getAttribute('aria-label'))).toEqual(['Minimieren', 'Maximieren', 'Schließen']);
    fireEvent.mouseDown(bar.querySelector('.topbar-name')!, { button: 0, detail: 1 });
    expect(host.names()).toContain('plugin:window|start_dragging');
    expect(screen.getByText('Durchwahl 201')).toBeTruthy();
    await waitFor(() => expect(live.sockets.map((s) => s.url)).toEqual(['ws://127.0.0.1:8080/ws']));
    expect(startModes).toHaveBeenCalledTimes(1);
    expect(container.querySelector('.main-screen')!.getAttribute('data-live')).toBe('connecting');
  });

  it('the phone registers the record\'s account: its mark follows the extension, its banner sits under the top bar, sign-out stops it', async () => {
    const { uas, softphone } = fakePhone();
    uas.failNextStart('WebSocket closed');
    const routes = { 'GET /api/me': { body: ANNA_WITH_PHONE }, 'POST /api/auth/logout': { body: {} } };
    const { container, session } = await renderApp(null, routes, softphone);
    await session.start();
    const mark = await waitFor(() => {
      const m = container.querySelector('.topbar-sip[data-sip="down"]');
      if (!m) throw new Error('no failed SIP mark yet');
      return m;
    });
    expect(mark.previousElementSibling?.className).toBe('topbar-ext');
    const banner = container.querySelector('.banner-sip')!;
    expect(banner.textContent).toBe('SIP: error — WebSocket closed');
    expect(banner.previousElementSibling?.tagName).toBe('HEADER');
    expect(uas.last().settings.account).toMatchObject({ username: 'demo-201', password: 'pw', domain: 'demo.test' });

    fireEvent.click(screen.getByRole('button', { name: 'Abmelden' }));
    fireEvent.click(screen.getAllByRole('button', { name: 'Abmelden' }).find((b) => b.closest('[role="alertdialog"]'))!);
    await screen.findByRole('heading', { name: 'Tavrin-Login' });
    expect(uas.last().stops).toBe(1);
    expect(container.querySelector('.topbar-sip')).toBeNull();
  });

  it('"Abmelden" asks first; confirmed, it signs out (even when the request fails) and ends the live channel', async () => {
    const { session, live, stopModes, f } = await renderApp(null, { 'GET /api/me': { body: ANNA }, 'POST /api/auth/logout': new TypeError('Failed to fetch') });
    await session.start();
    fireEvent.click(await screen.findByRole('button', { name: 'Abmelden' }));
    const dialog = screen.getByRole('alertdialog');
    expect(dialog.textContent).toContain('Von Orvo Tavrin abmelden?');
    fireEvent.click(screen.getByRole('button', { name: 'Abbrechen' }));
    expect(screen.queryByRole('alertdialog')).toBeNull();
    expect(f.seen.some((r) => r.url === '/api/auth/logout')).toBe(false);

    fireEvent.click(screen.getByRole('button', { name: 'Abmelden' }));
    const confirm = screen.getAllByRole('button', { name: 'Abmelden' }).find((b) => b.closest('[role="alertdialog"]'))!;
    fireEvent.click(confirm);
    expect(await screen.findByRole('heading', { name: 'Tavrin-Login' })).toBeTruthy();
    expect(f.seen.filter((r) => r.url === '/api/auth/logout')).toHaveLength(1);
    expect(live.sockets[0]!.closed).toBe(true);
    expect(stopModes).toHaveBeenCalled();
  });

  it('settings reach the pairing code, with its countdown', async () => {
    await renderApp(null, {
      'GET /api/me': { body: ANNA },
      'POST /api/auth/qr': { body: { qr: '/api/auth/qr/abc.png', expires_in: 120 } },
    }).then((r) => r.session.start());
    fireEvent.click(await screen.findByRole('button', { name: 'Einstellungen' }));
    // The dialog is a chunk of its own, loaded when first opened.
    expect(await screen.findByRole('dialog', { name: 'Einstellungen' }, { timeout: 5000 })).toBeTruthy();
    fireEvent.click(screen.getByRole('tab', { name: 'Einrichtung' }));
    expect(screen.getByText('Handy koppeln')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'QR-Code anzeigen' }));
    const img = await screen.findByRole('img');
    expect([img.getAttribute('src'), img.getAttribute('width'), img.getAttribute('height')]).toEqual(['/api/auth/qr/abc.png', '200', '200']);
    expect(screen.getByText('Noch 120 Sekunden gültig')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Neuen Code erzeugen' })).toBeTruthy();
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});

describe('the phone on the main screen', () => {
  it('an incoming call rings, is named, answered from its card, reported to the call API, ended by the API; sign-out makes the API inert', async () => {
    const { uas, softphone } = fakePhone();
    const win: { tavrin?: unknown } = {};
    const callApi = installCallApi(win);
    const tones = { ...createTones({}), startRinging: vi.fn(), stopRinging: vi.fn() };
    const states: string[] = [];
    const routes = {
      'GET /api/me': { body: ANNA_WITH_PHONE },
      'GET /api/contacts/resolve': (req: { url: string; credentials?: RequestCredentials }) =>
        req.url === '/api/contacts/resolve?phone=0681555123' && req.credentials === 'include'
          ? { body: { found: true, contact: { id: 4, display_name: 'Paul Schäfer', organization_name: 'Bau AG' } } }
          : { status: 404, body: {} },
      'POST /api/auth/logout': { body: {} },
    };
    // The page's caller lookup, as the boot wires it: the card and the call API name the caller from the same answer.
    const { container, session } = await renderApp(null, routes, softphone, { tones, callApi, resolveCaller: (n) => callerNames.lookUp(n), callersSeen: (n) => callerNames.seen(n) });
    await session.start();
    await waitFor(() => expect(uas.agents).toHaveLength(1));
    const api = win.tavrin as { onCallState(l: unknown): void; getCallState(): { state: string; peer: unknown }; sipHangup(): void };
    api.onCallState((record: { state: string }) => states.push(record.state));
    expect(container.querySelector('.cm-panel')).toBeNull();

    const call = new FakeCallSession();
    act(() => uas.last().settings.delegate.onInvite({ session: call, user: '0681555123', name: '', line: 'Zentrale' }));
    // The panel opens by itself for the ringing call.
    const row = await until(() => container.querySelector<HTMLElement>('.cm-panel .call-row[data-state="ringing"]'), 'the ringing card in the panel');
    expect(tones.startRinging).toHaveBeenCalledWith({ internal: false });
    await until(() => row.querySelector('.call-card-name')?.textContent === 'Paul Schäfer', 'the caller named');
    expect(row.querySelector('.call-card-line')!.textContent).toBe('für Zentrale');
    expect(api.getCallState()).toMatchObject({ state: 'incoming', peer: { name: 'Paul Schäfer', number: '0681555123' } });
    within(row).getByRole('button', { name: 'Ablehnen' });

    fireEvent.click(within(row).getByRole('button', { name: 'Annehmen' }));
    await waitFor(() => expect(call.sent).toEqual(['accept']));
    act(() => call.to('Established'));
    await until(() => container.querySelector('.cm-panel .call-row[data-state="established"]'), 'the established card');
    expect(tones.stopRinging).toHaveBeenCalled();
    await waitFor(() => expect(api.getCallState()).toMatchObject({ state: 'active', peer: { name: 'Paul Schäfer' } }));
    api.sipHangup();
    await waitFor(() => expect(call.sent).toEqual(['accept', 'bye']));
    act(() => call.to('Terminated'));
    // With no call left the panel closes again.
    await until(() => !container.querySelector('.cm-panel'), 'the panel closed');
    expect(container.querySelector('.call-row')).toBeNull();
    // Renaming the caller and the session's own steps are reported too; the states run in this order.
    expect(states.filter((s, i) => s !== states[i - 1])).toEqual(['idle', 'incoming', 'active', 'idle']);

    fireEvent.click(screen.getByRole('button', { name: 'Abmelden' }));
    fireEvent.click(screen.getAllByRole('button', { name: 'Abmelden' }).find((b) => b.closest('[role="alertdialog"]'))!);
    await screen.findByRole('heading', { name: 'Tavrin-Login' });
    expect(api.getCallState()).toEqual({ state: 'idle', sessionState: null, peer: null, muted: false, held: false, timer: 0 });
  });

  it('a user without a SIP account has no phone here: no mark, no "SIP: idle" banner, no call manager, no dial field', async () => {
    const { uas, softphone } = fakePhone();
    const { container, session } = await renderApp(null, { 'GET /api/me': { body: { ...ANNA, sip: null } } }, softphone);
    await session.start();
    await screen.findByText('Durchwahl 201');
    expect(container.querySelector('.topbar-sip, .banner-sip, .cm-head, .cm-panel, .top-dial, .line-select')).toBeNull();
    expect(uas.agents).toHaveLength(0);
  });

  it('the top bar\'s field dials the normalised number in the account domain', async () => {
    const { uas, softphone } = fakePhone();
    const { container, session } = await renderApp(null, { 'GET /api/me': { body: ANNA_WITH_PHONE } }, softphone);
    await session.start();
    await waitFor(() => expect(uas.agents).toHaveLength(1));
    const field = await screen.findByRole('textbox', { name: 'Nummer wählen oder Kontakt suchen' });
    expect(field.closest('.topbar')).not.toBeNull();
    fireEvent.input(field, { target: { value: '+49 681 123456' } });
    fireEvent.click(screen.getByRole('button', { name: 'Eingabe wählen' }));
    await waitFor(() => expect(uas.last().sessions.map((s) => s.target)).toEqual(['sip:0681123456@demo.test']));
    const row = await until(() => container.querySelector('.cm-panel .call-row'), 'the outgoing card');
    expect(row.getAttribute('data-direction')).toBe('out');
    expect(row.querySelector('.call-card-name')!.textContent).toBe('+49 681 123456');
  });

  it('the head shows the live call\'s time with "Stummschalten" and "Auflegen" while the panel is collapsed; the head button opens it again', async () => {
    const { uas, softphone } = fakePhone();
    const { container, session } = await renderApp(null, { 'GET /api/me': { body: ANNA_WITH_PHONE } }, softphone);
    await session.start();
    await waitFor(() => expect(uas.agents).toHaveLength(1));
    const call = new FakeCallSession();
    act(() => uas.last().settings.delegate.onInvite({ session: call, user: '0681123456', name: 'Paul', line: '' }));
    await until(() => container.querySelector('.cm-panel .call-row[data-state="ringing"]'), 'the ringing card');
    const head = container.querySelector<HTMLElement>('.topbar .cm-head')!;
    // The bubble is the desktop program's: the browser has none to offer.
    expect(screen.queryByRole('button', { name: 'Als Bubble anzeigen' })).toBeNull();
    const toggle = within(head).getByRole('button', { name: /Call Manager/ });
    expect([toggle.getAttribute('aria-expanded'), toggle.getAttribute('aria-controls'), head.querySelector('.cm-badge')!.textContent]).toEqual(['true', 'call-manager-panel', '1']);
    expect(container.querySelector('.cm-panel')!.id).toBe('call-manager-panel');
    // A ringing call is nothing to show in the head.
    fireEvent.click(screen.getByRole('button', { name: 'Einklappen' }));
    await until(() => !container.querySelector('.cm-panel'), 'the panel collapsed');
    expect(within(head).queryByRole('timer')).toBeNull();

    fireEvent.click(toggle);
    fireEvent.click(within(await until(() => container.querySelector<HTMLElement>('.cm-panel .call-row'), 'the card again')).getByRole('button', { name: 'Annehmen' }));
    act(() => call.to('Established'));
    await until(() => container.querySelector('.cm-panel .call-row[data-state="established"]'), 'the established card');
    expect(within(head).queryByRole('timer')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Einklappen' }));
    const timer = await until(() => within(head).queryByRole('timer', { name: 'Gesprächsdauer' }), 'the running time in the head');
    expect(timer.textContent).toMatch(/^\d\d:\d\d$/);
    fireEvent.click(within(head).getByRole('button', { name: 'Stummschalten' }));
    await until(() => within(head).queryByRole('button', { name: 'Stumm aus' }), 'muted');
    fireEvent.click(within(head).getByRole('button', { name: 'Auflegen' }));
    await waitFor(() => expect(call.sent).toEqual(['accept', 'bye']));
    act(() => call.to('Terminated'));
    await until(() => !within(head).queryByRole('timer'), 'the time gone');
    expect(head.querySelector('.cm-badge')).toBeNull();
    expect(container.querySelector('.cm-panel')).toBeNull();
  });

  it('in the desktop program the panel offers "Als Bubble anzeigen" while there is a call', async () => {
    const { uas, softphone } = fakePhone();
    const host = new FakeHost();
    new FakeWindow(host);
    const openBubble = vi.fn(async () => undefined);
    const { container, session } = await renderApp(host, { 'GET /api/me': { body: ANNA_WITH_PHONE } }, softphone, {}, { openBubble });
    await session.start();
    await waitFor(() => expect(uas.agents).toHaveLength(1));
    act(() => uas.last().settings.delegate.onInvite({ session: new FakeCallSession(), user: '0681123456', name: 'Paul', line: '' }));
    const panel = await until(() => container.querySelector<HTMLElement>('.cm-panel'), 'the panel');
    fireEvent.click(within(panel).getByRole('button', { name: 'Als Bubble anzeigen' }));
    expect(openBubble).toHaveBeenCalledTimes(1);
  });

  it('a colleague\'s ringing call in the user\'s ring group shows a card whose pickup dials the group\'s code and the extension', async () => {
    const { uas, softphone } = fakePhone();
    const routes = {
      'GET /api/me': { body: ANNA_WITH_PHONE },
      'GET /api/colleagues': { body: [{ id: 3, ext: '202', display_extension: '202', name: 'Bea Brandt' }] },
      'GET /api/me/ring-groups': { body: { groups: [{ number: '600', name: 'Vertrieb', member_exts: ['201', '202'] }], member_exts: ['201', '202'], pickup_code: '**' } },
    };
    const stopColleagues = () => colleagueList.clear();
    const { container, session, live, f } = await renderApp(null, routes, softphone, {
      startContacts: () => {
        void colleagueList.load();
        return stopColleagues;
      },
    });
    await session.start();
    await waitFor(() => expect(uas.agents).toHaveLength(1));
    const socket = await until(() => live.sockets[0], 'the live channel');
    act(() => socket.onopen?.(new Event('open')));
    await until(() => f.seen.some((r) => r.url === '/api/me/ring-groups'), 'the ring groups asked');
    const entry = { state: 'ringing', callId: 'g1', otherNumber: '0897654321', otherName: 'Firma Süd', ringChannel: 'g1/202', since: '2026-05-04T08:00:00Z' };
    act(() => socket.onmessage?.(new MessageEvent('message', { data: JSON.stringify({ type: 'callboard.delta', ext: '202', entry }) })));
    // A team entry that rings opens the panel by itself, like an own call.
    const card = await until(() => container.querySelector<HTMLElement>('.cm-panel .cm-card'), 'the colleague\'s card');
    expect(card.querySelector('.cm-card-name')!.textContent).toBe('Bea Brandt');
    expect(card.querySelector('.cm-card-status')!.textContent).toBe('klingelt · Firma Süd');
    fireEvent.click(within(card).getByRole('button', { name: 'Anruf bei Bea Brandt heranholen' }));
    await waitFor(() => expect(uas.last().sessions.map((s) => s.target)).toEqual(['sip:%2A%2A202@demo.test']));
    // The ring groups are asked once for the page, though both the extension panel and the call manager read them.
    expect(f.seen.filter((r) => r.url === '/api/me/ring-groups')).toHaveLength(1);
    act(() => socket.onmessage?.(new MessageEvent('message', { data: JSON.stringify({ type: 'callboard.delta', ext: '202', entry: null }) })));
    await until(() => !container.querySelector('.cm-card'), 'the colleague\'s card gone');
  });

  it('"Konferenzraum betreten" in "Ton & Geräte" closes the settings and dials *9 as "Konferenz"', async () => {
    const { uas, softphone } = fakePhone();
    const { container, session } = await renderApp(null, { 'GET /api/me': { body: ANNA_WITH_PHONE } }, softphone);
    await session.start();
    await waitFor(() => expect(uas.agents).toHaveLength(1));
    fireEvent.click(await screen.findByRole('button', { name: 'Einstellungen' }));
    const dialog = await screen.findByRole('dialog', { name: 'Einstellungen' }, { timeout: 5000 });
    fireEvent.click(within(dialog).getByRole('tab', { name: 'Ton & Geräte' }));
    fireEvent.click(await within(dialog).findByRole('button', { name: 'Konferenzraum betreten' }));
    await until(() => !screen.queryByRole('dialog', { name: 'Einstellungen' }), 'the settings closed');
    await waitFor(() => expect(uas.last().sessions.map((s) => s.target)).toEqual(['sip:%2A9@demo.test']));
    const row = await until(() => container.querySelector('.cm-panel .call-row'), 'the conference card');
    expect(row.querySelector('.call-card-name')!.textContent).toBe('Konferenz');
  });

  it('the compact "Telefon" tab: the dial field, the favourites (a double click calls) and the history\'s "Zuletzt" block', async () => {
    const { uas, softphone } = fakePhone();
    localStorage.setItem('tavrin:favorites', JSON.stringify([4]));
    const routes = {
      'GET /api/me': { body: ANNA_WITH_PHONE },
      'GET /api/contacts': { body: { contacts: [{ id: 4, display_name: 'Paul Schäfer', phones: [{ label: 'work', number_raw: '0681 7654321' }] }] } },
      'GET /api/interactions': { body: { interactions: [{ id: 7, direction: 'in', started_at: new Date().toISOString(), phone_e164: '+49301112223', contact_name: 'Carla Conrad', duration_sec: 65 }] } },
    };
    const state = createStore({ mode: 'normal', viewMode: 'compact' });
    const { container, session } = await renderApp(null, routes, softphone, { modules: [historyModule], startContacts: () => contactsStore.start() }, { state });
    await session.start();
    await waitFor(() => expect(uas.agents).toHaveLength(1));
    const tab = await until(() => container.querySelector<HTMLElement>('.phone-tab'), 'the phone tab');
    await until(() => document.activeElement === within(tab).getByLabelText('Nummer wählen oder Kontakt suchen'), 'the focused dial field');
    const face = await until(() => within(tab).queryByRole('button', { name: /Paul Schäfer/ }), 'the favourite');
    const recent = await until(() => within(tab).queryByRole('region', { name: 'Zuletzt' }), 'the "Zuletzt" block');
    await until(() => within(recent).queryByText('Carla Conrad'), 'the latest call');
    // The order of the tab: the field, the favourites, then what the modules add.
    const order = [tab.querySelector('.top-dial'), face.closest('.fav-avatars'), recent];
    expect(order.every((el, i) => i === 0 || !!(order[i - 1]!.compareDocumentPosition(el!) & Node.DOCUMENT_POSITION_FOLLOWING))).toBe(true);
    fireEvent.click(face, { detail: 1 });
    fireEvent.click(face, { detail: 2 });
    await waitFor(() => expect(uas.last().sessions.map((s) => s.target)).toEqual(['sip:06817654321@demo.test']));
  });

  it('mobile: a ringing call covers the layout with the call screen (answer, then "Aufnahme" and "Auflegen"); the cover goes with the call', async () => {
    const { uas, softphone } = fakePhone();
    const state = createStore({ mode: 'normal', viewMode: 'mobile' });
    const { container, session } = await renderApp(null, { 'GET /api/me': { body: ANNA_WITH_PHONE } }, softphone, {}, { state });
    await session.start();
    await waitFor(() => expect(uas.agents).toHaveLength(1));
    await until(() => container.querySelector('.tab-bar'), 'the tab bar');
    expect(container.querySelector('.mobile-call-cover')).toBeNull();
    const call = new FakeCallSession();
    act(() => uas.last().settings.delegate.onInvite({ session: call, user: '0681123456', name: 'Paul', line: '' }));
    const cover = await until(() => container.querySelector<HTMLElement>('.mobile-call-cover'), 'the call screen');
    const screenEl = within(cover).getByRole('region', { name: 'Anruf' });
    expect(screenEl.querySelector('.mobile-call-name')!.textContent).toBe('Paul');
    // The mobile layout has no call manager: the screen is the only place of the call.
    expect(container.querySelector('.cm-head, .cm-panel')).toBeNull();
    fireEvent.click(within(cover).getByRole('button', { name: 'Annehmen' }));
    await waitFor(() => expect(call.sent).toEqual(['accept']));
    act(() => call.to('Established'));
    await until(() => within(cover).queryByRole('button', { name: 'Aufnahme' }), 'the running call\'s buttons');
    fireEvent.click(within(cover).getByRole('button', { name: 'Auflegen' }));
    await waitFor(() => expect(call.sent).toEqual(['accept', 'bye']));
    act(() => call.to('Terminated'));
    await until(() => !container.querySelector('.mobile-call-cover'), 'the cover gone');
  });

  // jsdom lays nothing out, so axe cannot compute colour contrast: that rule is off here.
  it('axe finds no serious or critical violation in the open panel with a ringing and an established call', async () => {
    const { uas, softphone } = fakePhone();
    const { container, session } = await renderApp(null, { 'GET /api/me': { body: ANNA_WITH_PHONE } }, softphone);
    await session.start();
    await waitFor(() => expect(uas.agents).toHaveLength(1));
    act(() => uas.last().registererState('Registered'));
    const first = new FakeCallSession();
    act(() => uas.last().settings.delegate.onInvite({ session: first, user: '0681123456', name: 'Paul', line: '' }));
    fireEvent.click(within(await until(() => container.querySelector<HTMLElement>('.cm-panel .call-row'), 'the first card')).getByRole('button', { name: 'Annehmen' }));
    act(() => first.to('Established'));
    await until(() => container.querySelector('.cm-panel .call-row[data-state="established"]'), 'the established card');
    act(() => uas.last().settings.delegate.onInvite({ session: new FakeCallSession(), user: '0301112223', name: 'Ben', line: '' }));
    await until(() => container.querySelectorAll('.cm-panel .call-row').length === 2, 'both cards');
    await act(async () => new Promise((res) => setTimeout(res, 50)));
    const result = await axe.run(document.body, { rules: { 'color-contrast': { enabled: false } } });
    const bad = result.violations.filter((v) => v.impact === 'serious' || v.impact === 'critical');
    expect(bad.map((v) => `${v.id}: ${v.nodes.map((n) => n.html).join(' | ')}`)).toEqual([]);
  });
});

describe('the address book on the main screen', () => {
  const PAUL = { id: 4, display_name: 'Paul Schäfer', organization_name: 'Bau AG', phones: [{ label: 'work', number_formatted: '0681 1234567' }] };
  const ANNA_K = { id: 5, display_name: 'Anna König', phones: [{ label: 'main', number_e164: '+4930111' }, { label: 'mobile', number_raw: '0170 222' }] };

  function contactRoutes(resolved: string[]) {
    return {
      'GET /api/me': { body: ANNA_WITH_PHONE },
      'GET /api/contacts': { body: { contacts: [PAUL, ANNA_K] } },
      'GET /api/contacts/resolve': (req: { url: string }) => {
        resolved.push(req.url);
        return { body: { found: true, contact: { id: 9, display_name: 'Vom Dienst', organization_name: 'Dienst AG' } } };
      },
    };
  }
  const pageContacts = {
    resolveCaller: (n: string) => callerNames.lookUp(n),
    callersSeen: (n: readonly string[]) => callerNames.seen(n),
    startContacts: () => contactsStore.start(),
  };
  const cardName = (container: Element) => container.querySelector('.cm-panel .call-card-name')?.textContent;

  it('names a caller from the address book without asking the service, and asks about an unknown number once', async () => {
    const { uas, softphone } = fakePhone();
    const resolved: string[] = [];
    const contexts: string[] = [];
    const routes = {
      ...contactRoutes(resolved),
      'GET /api/resolve/by-phone': (req: { url: string }) => {
        contexts.push(req.url);
        return { body: { hub: req.url.includes('1234567') ? [{ id: 4, display_name: 'Paul Schäfer', organization_name: 'Bau AG' }] : [] } };
      },
    };
    const { container, session } = await renderApp(null, routes, softphone, pageContacts);
    await session.start();
    await waitFor(() => expect(uas.agents).toHaveLength(1));
    await waitFor(() => expect(contactsStore.get().contacts).toHaveLength(2));

    const known = new FakeCallSession();
    act(() => uas.last().settings.delegate.onInvite({ session: known, user: '+49 681 1234567', name: '', line: '' }));
    await until(() => cardName(container) === 'Paul Schäfer', 'the known caller named');
    // The card's caller summary brings the company from the caller's context.
    expect((await until(() => container.querySelector('.cm-panel .caller-summary-company'), 'the company')).textContent).toBe('Bau AG');
    act(() => known.to('Terminated'));
    await until(() => !container.querySelector('.call-row'), 'the first card gone');

    const unknown = new FakeCallSession();
    act(() => uas.last().settings.delegate.onInvite({ session: unknown, user: '0171999888', name: '', line: '' }));
    await until(() => cardName(container) === 'Vom Dienst', 'the unknown caller named by the service');
    act(() => unknown.to('Established'));
    await until(() => container.querySelector('.cm-panel .call-row[data-state="established"]'), 'the established card');
    expect(callerNames.resolveCallerName('0171 999 888')).toBe('Vom Dienst');
    expect(resolved).toEqual(['/api/contacts/resolve?phone=0171999888']);
    expect(contexts.map((u) => u.split('?')[1])).toEqual(['phone=%2B49%20681%201234567&history_limit=10', 'phone=0171999888&history_limit=10']);
  });

  it('dials from the search field and asks which number when a contact has several', async () => {
    const { uas, softphone } = fakePhone();
    const dialer: ModuleDescriptor = {
      name: 'dialer',
      nav: [{ id: 'dialer', label: 'Wähler', places: { rail: 1 } }],
      view: async () =>
        ({ ctx }: ModuleViewProps) => (
          <button type="button" onClick={() => ctx.dial({ name: ANNA_K.display_name, phones: [{ e164: '+4930111' }, { number: '0170 222' }] })}>
            Anna anrufen
          </button>
        ),
    };
    const { container, session } = await renderApp(null, contactRoutes([]), softphone, { ...pageContacts, modules: [dialer] });
    await session.start();
    await waitFor(() => expect(uas.agents).toHaveLength(1));
    await waitFor(() => expect(contactsStore.get().contacts).toHaveLength(2));

    fireEvent.input(screen.getByRole('textbox', { name: 'Nummer wählen oder Kontakt suchen' }), { target: { value: 'schäf' } });
    fireEvent.click(await screen.findByText('Paul Schäfer'));
    await waitFor(() => expect(uas.last().sessions.map((s) => s.target)).toEqual(['sip:06811234567@demo.test']));
    await until(() => cardName(container) === 'Paul Schäfer', 'the card named');

    fireEvent.click(await screen.findByRole('button', { name: 'Wähler' }));
    fireEvent.click(await screen.findByRole('button', { name: 'Anna anrufen' }));
    const choice = await screen.findByRole('dialog', { name: 'Anna König' });
    fireEvent.click(within(choice).getByRole('button', { name: 'Abbrechen' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    fireEvent.click(screen.getByRole('button', { name: 'Anna anrufen' }));
    fireEvent.click(within(await screen.findByRole('dialog', { name: 'Anna König' })).getByRole('button', { name: '0170 222' }));
    await waitFor(() => expect(uas.last().sessions.map((s) => s.target)).toEqual(['sip:06811234567@demo.test', 'sip:0170222@demo.test']));
  });
});

describe('the call card into the data sheet', () => {
  const PAUL = { id: 4, display_name: 'Paul Schäfer', phones: [{ label: 'work', number_raw: '0681 7654321' }] };
  const routes = (contexts: string[]) => ({
    'GET /api/me': { body: ANNA_WITH_PHONE },
    'GET /api/contacts': { body: { contacts: [PAUL] } },
    'GET /api/contacts/resolve': { body: { found: false } },
    'GET /api/resolve/by-phone': (req: { url: string }) => {
      contexts.push(req.url);
      return { body: req.url.includes('7654321') ? { hub: [{ id: 4, display_name: 'Paul Schäfer' }] } : { hub: [] } };
    },
    'GET /api/contacts/4': { body: { contact: { ...PAUL, rev: 3 } } },
  });
  const pageContacts = { resolveCaller: (n: string) => callerNames.lookUp(n), callersSeen: (n: readonly string[]) => callerNames.seen(n), startContacts: () => contactsStore.start() };

  it('an unknown caller\'s card offers "Anlegen": the sheet opens to create a contact for the number and stays when the call ends; a known one opens its contact', async () => {
    const { uas, softphone } = fakePhone();
    const contexts: string[] = [];
    const { container, session } = await renderApp(null, routes(contexts), softphone, pageContacts);
    await session.start();
    await waitFor(() => expect(uas.agents).toHaveLength(1));

    const unknown = new FakeCallSession();
    act(() => uas.last().settings.delegate.onInvite({ session: unknown, user: '03023125101', name: '', line: '' }));
    const card = await until(() => container.querySelector<HTMLElement>('.cm-panel .call-row'), 'the card');
    fireEvent.click(await within(card).findByRole('button', { name: 'Anlegen' }));
    // The sheet is a chunk of its own: its first import can be slow on a busy machine.
    const sheet = await screen.findByRole('dialog', { name: 'Kontakt-Datenblatt' }, { timeout: 5000 });
    await within(sheet).findByRole('button', { name: 'Kontakt anlegen' });
    expect(within(sheet).getByDisplayValue('03023125101')).toBeTruthy();
    // One ask for the caller's context serves both the card's summary and the sheet.
    expect(new Set(contexts)).toEqual(new Set(['/api/resolve/by-phone?phone=03023125101&history_limit=10']));
    act(() => unknown.to('Terminated'));
    await until(() => !container.querySelector('.call-row'), 'the card gone');
    expect(screen.getByRole('dialog', { name: 'Kontakt-Datenblatt' })).toBe(sheet);
    fireEvent.click(within(sheet).getByRole('button', { name: 'Zurück' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());

    const known = new FakeCallSession();
    act(() => uas.last().settings.delegate.onInvite({ session: known, user: '0681 7654321', name: '', line: '' }));
    const knownCard = await until(() => container.querySelector<HTMLElement>('.cm-panel .call-row'), 'the known caller\'s card');
    fireEvent.click(await within(knownCard).findByRole('button', { name: 'Kontakt' }));
    const view = await screen.findByRole('dialog', { name: 'Kontakt-Datenblatt' });
    await within(view).findByRole('button', { name: 'Bearbeiten' });
    expect(within(view).queryByRole('button', { name: 'Kontakt anlegen' })).toBeNull();
    act(() => known.to('Terminated'));
  });
});

describe('recording a call', () => {
  it('an established call offers "Aufnahme"; it asks for consent first, and a call the page cannot record says so in a banner until "OK"', async () => {
    const { uas, softphone } = fakePhone();
    const { container, session } = await renderApp(null, { 'GET /api/me': { body: ANNA_WITH_PHONE } }, softphone);
    await session.start();
    await waitFor(() => expect(uas.agents).toHaveLength(1));
    const call = new FakeCallSession();
    act(() => uas.last().settings.delegate.onInvite({ session: call, user: '0681123456', name: '', line: '' }));
    const card = await until(() => container.querySelector<HTMLElement>('.cm-panel .call-row[data-state="ringing"]'), 'the ringing card');
    expect(within(card).queryByRole('button', { name: 'Aufnahme' })).toBeNull();
    fireEvent.click(within(card).getByRole('button', { name: 'Annehmen' }));
    act(() => call.to('Established'));
    fireEvent.click(
      await until(() => {
        const row = container.querySelector<HTMLElement>('.cm-panel .call-row[data-state="established"]');
        return row && within(row).queryByRole('button', { name: 'Aufnahme' });
      }, 'the "Aufnahme" tile'),
    );
    const consent = await screen.findByRole('dialog', { name: 'Gespräch aufzeichnen' });
    const start = within(consent).getByRole('button', { name: 'Aufzeichnung starten' });
    expect((start as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(within(consent).getByRole('checkbox'));
    fireEvent.click(start);
    await waitFor(() => expect(screen.queryByRole('dialog', { name: 'Gespräch aufzeichnen' })).toBeNull());
    // The test's phone has no audio tracks: nothing can be recorded.
    const banner = await until(() => [...container.querySelectorAll<HTMLElement>('.banner-error')].find((b) => b.textContent?.includes('Aufzeichnung')), 'the banner');
    expect(banner.textContent).toBe('Aufzeichnung nicht möglich: dieses Gespräch läuft nicht über das Tavrin.OK');
    fireEvent.click(within(banner).getByRole('button', { name: 'OK' }));
    await until(() => !container.querySelector('.banner-error'), 'the banner gone');
    act(() => call.to('Terminated'));
  });
});

describe('the phone in the bubble', () => {
  it('a call ringing while the window is a bubble shows the caller with answer and refuse; answered, its timer and controls', async () => {
    const { uas, softphone } = fakePhone();
    const state = createStore({ mode: 'normal' });
    // The host decides whether answering leaves the bubble; here it stays.
    const answeredFromUi = vi.fn(async () => undefined);
    const { container, session } = await renderApp(null, { 'GET /api/me': { body: ANNA_WITH_PHONE } }, softphone, {}, { state, answeredFromUi });
    await session.start();
    await waitFor(() => expect(uas.agents).toHaveLength(1));
    act(() => state.set({ mode: 'bubble' }));
    expect(container.querySelector('.bubble .bubble-empty')!.textContent).toBe('Kein aktives Gespräch');
    expect(container.querySelector('.topbar')).toBeNull();

    const call = new FakeCallSession();
    act(() => uas.last().settings.delegate.onInvite({ session: call, user: '102', name: 'Ben Brandt', line: '' }));
    const card = await until(() => container.querySelector<HTMLElement>('.bubble .call-card[data-kind="incoming"][data-variant="bubble"]'), 'the ringing card in the bubble');
    expect(card.querySelector('.call-card-name')!.textContent).toBe('Ben Brandt');
    expect(card.querySelector('.call-card-status')!.textContent).toBe('Eingehender Anruf');
    within(card).getByRole('button', { name: 'Ablehnen' });
    // The bubble has no room for the contact sheet or the file.
    expect(within(card).queryByRole('button', { name: /^(Kontakt|Anlegen|Akte)$/ })).toBeNull();
    fireEvent.click(within(card).getByRole('button', { name: 'Annehmen' }));
    await waitFor(() => expect(call.sent).toEqual(['accept']));
    expect(answeredFromUi).toHaveBeenCalled();
    act(() => call.to('Established'));
    const live = await until(() => container.querySelector<HTMLElement>('.bubble .call-card[data-kind="established"]'), 'the established card in the bubble');
    expect(live.querySelector('.call-card-status')!.textContent).toMatch(/^\d\d:\d\d$/);
    fireEvent.click(within(live).getByRole('button', { name: 'Stummschalten' }));
    await until(() => within(live).queryByRole('button', { name: 'Stumm aus' }), 'muted');
    fireEvent.click(within(live).getByRole('button', { name: 'Auflegen' }));
    await waitFor(() => expect(call.sent).toEqual(['accept', 'bye']));
    act(() => call.to('Terminated'));
    await until(() => container.querySelector('.bubble .bubble-empty'), 'the bubble empty again');
  });
});

describe('modules in the frame', () => {
  /** A module as any feature folder would describe it, with a view loaded on demand. */
  function fakeModule() {
    const missed = createStore<number | null>(null);
    const available = createStore<boolean | undefined>(undefined);
    const heard: string[] = [];
    const stop = vi.fn();
    let resolveView!: (c: ComponentType<ModuleViewProps>) => void;
    const view = vi.fn(() => new Promise<ComponentType<ModuleViewProps>>((r) => (resolveView = r)));
    const descriptor: ModuleDescriptor = {
      name: 'probe',
      gate: 'probe',
      availability: 'until-refused',
      nav: [{ id: 'probe', label: 'Probe', places: { rail: 3 } }],
      view,
      settings: [{ rubric: 'mitteilungen', order: 10, section: async () => () => <p>Probe-Einstellung</p> }],
      start: () => ({ badges: { probe: missed }, available, live: { 'call.ended': () => heard.push('ended') }, stop }),
    };
    return { descriptor, missed, available, heard, stop, view, resolve: (c: ComponentType<ModuleViewProps>) => resolveView(c) };
  }

  it('a registered module gets its rail entry, badge, lazily loaded view, settings section and live events; sign-out stops it', async () => {
    const m = fakeModule();
    const hub = new LiveEventHub();
    const routes = { 'GET /api/me': { body: ANNA }, 'POST /api/auth/logout': { body: {} } };
    const { container, session } = await renderApp(null, routes, undefined, {
      modules: [m.descriptor],
      liveEvents: hub,
      loadModules: async () => ({ modules: ['probe'] }),
    });
    await session.start();
    const entry = await until(() => screen.queryByRole('button', { name: 'Probe' }), 'the rail entry');
    expect(container.querySelector('.rail-badge')).toBeNull();
    act(() => m.missed.set(4));
    expect((await until(() => container.querySelector('.rail-entry .rail-badge'), 'the badge')).textContent).toBe('4');
    expect(m.view).not.toHaveBeenCalled();

    fireEvent.click(entry);
    expect(entry.getAttribute('aria-current')).toBe('page');
    expect(screen.getByText('Wird geladen…')).toBeTruthy();
    m.resolve(({ entry: id, ctx }) => <h2>{`Ansicht ${id} für ${ctx.me.user.name}`}</h2>);
    await until(() => screen.queryByRole('heading', { name: 'Ansicht probe für Anna Berger' }), 'the view');

    hub.dispatch({ type: 'call.ended' });
    expect(m.heard).toEqual(['ended']);

    fireEvent.click(screen.getByRole('button', { name: 'Einstellungen' }));
    fireEvent.click(await screen.findByRole('tab', { name: 'Mitteilungen' }, { timeout: 5000 }));
    await until(() => screen.queryByText('Probe-Einstellung'), 'the settings section');
    fireEvent.click(screen.getByRole('button', { name: 'Fertig' }));

    // The module finds out the company does not have it after all: its entry goes, the pane returns home.
    act(() => m.available.set(false));
    await until(() => !screen.queryByRole('button', { name: 'Probe' }), 'the entry gone');
    expect(screen.getByText('Durchwahl 201')).toBeTruthy();

    fireEvent.click(screen.getByRole('button', { name: 'Abmelden' }));
    fireEvent.click(screen.getAllByRole('button', { name: 'Abmelden' }).find((b) => b.closest('[role="alertdialog"]'))!);
    await screen.findByRole('heading', { name: 'Tavrin-Login' });
    expect(m.stop).toHaveBeenCalledTimes(1);
    hub.dispatch({ type: 'call.ended' });
    expect(m.heard).toEqual(['ended']);
  });

  it('a module the company lacks shows nothing and is not started; a view that fails to load offers another try', async () => {
    const gated = fakeModule();
    const start = vi.spyOn(gated.descriptor, 'start');
    let fail = true;
    const flaky: ModuleDescriptor = {
      name: 'flaky',
      nav: [{ id: 'flaky', label: 'Wackel', places: { rail: 1 } }],
      view: async () => {
        if (fail) throw new Error('chunk lost');
        return () => <p>Endlich da</p>;
      },
    };
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const { session } = await renderApp(null, { 'GET /api/me': { body: ANNA } }, undefined, { modules: [gated.descriptor, flaky] });
    await session.start();
    fireEvent.click(await until(() => screen.queryByRole('button', { name: 'Wackel' }), 'the rail entry'));
    expect(screen.queryByRole('button', { name: 'Probe' })).toBeNull();
    expect(start).not.toHaveBeenCalled();
    expect((await until(() => screen.queryByRole('alert'), 'the load error')).textContent).toContain('Diese Ansicht konnte nicht geladen werden.');
    fail = false;
    fireEvent.click(screen.getByRole('button', { name: 'Erneut versuchen' }));
    await until(() => screen.queryByText('Endlich da'), 'the view on the second try');
    warn.mockRestore();
  });
});

describe('the frame\'s layouts', () => {
  const view = (async () =>
    ({ entry }: ModuleViewProps) => <h2>{`Ansicht ${entry}`}</h2>) as ModuleDescriptor['view'];

  /** The registry as the modules will fill it: history with two entries, chat that may be refused, contacts, dictation. */
  function registry() {
    const missed = createStore<number | null>(null);
    const chatAvailable = createStore<boolean | undefined>(undefined);
    const modules: ModuleDescriptor[] = [
      { name: 'contacts', nav: [{ id: 'cont', label: 'Kontakte', places: { rail: 7, tabs: 7, mobile: 1 } }], view },
      { name: 'dictation', nav: [{ id: 'v2c', label: 'Diktat', places: { rail: 11, more: 2 } }], view },
      {
        name: 'history',
        nav: [
          { id: 'dash', label: 'Übersicht', places: { rail: 0 } },
          { id: 'hist', label: 'Anrufe', labels: { tabs: 'Verlauf', mobile: 'Verlauf' }, places: { rail: 1, tabs: 1, mobile: 2 } },
        ],
        view,
        start: () => ({ badges: { hist: missed } }),
      },
      { name: 'chat', availability: 'until-refused', nav: [{ id: 'chat', label: 'Chat', places: { rail: 2, tabs: 2, mobile: 3 } }], view, start: () => ({ available: chatAvailable }) },
    ];
    return { modules, missed, chatAvailable };
  }

  async function frameIn(viewMode: string, more: Partial<MainScreenServices> = {}, me: object = ANNA) {
    const r = registry();
    const state = createStore({ mode: 'normal', viewMode });
    const app = await renderApp(null, { 'GET /api/me': { body: me } }, undefined, { modules: r.modules, ...more }, { state });
    await app.session.start();
    return { ...r, ...app, state };
  }
  const texts = (els: Iterable<Element>) => [...els].map((e) => e.textContent);

  it('the rail: stored order first, unknown ids dropped, newer entries after the stored ones; the tools below', async () => {
    localStorage.setItem('tavrin:railorder', JSON.stringify(['chat', 'gone', 'cont', 'dash']));
    const { container } = await frameIn('full');
    await until(() => container.querySelectorAll('.rail-entry').length === 5, 'the rail entries');
    expect(texts(container.querySelectorAll('.rail-entry'))).toEqual(['Chat', 'Kontakte', 'Übersicht', 'Anrufe', 'Diktat']);
    expect(texts(container.querySelectorAll('.rail-tools button'))).toEqual(['Design umschalten', 'Einstellungen', 'Abmelden']);
    expect(container.querySelector('.tab-row, .tab-bar')).toBeNull();
    // The home entry is selected from the start.
    await until(() => screen.queryByRole('heading', { name: 'Ansicht dash' }), 'the dash view');
  });

  it('Alt+Arrow or a drag moves an entry and stores the order; an entry hidden meanwhile keeps its place', async () => {
    const { container, chatAvailable } = await frameIn('full');
    await until(() => container.querySelectorAll('.rail-entry').length === 5, 'the rail entries');
    act(() => chatAvailable.set(false));
    await until(() => !screen.queryByRole('button', { name: 'Chat' }), 'chat gone');
    const cont = screen.getByRole('button', { name: 'Kontakte' });
    cont.focus();
    fireEvent.keyDown(cont, { key: 'ArrowUp', altKey: true });
    fireEvent.keyDown(document.activeElement!, { key: 'ArrowUp', altKey: true });
    await until(() => container.querySelector('.rail-entry')?.textContent === 'Kontakte', 'Kontakte on top');
    expect(texts(container.querySelectorAll('.rail-entry'))).toEqual(['Kontakte', 'Übersicht', 'Anrufe', 'Diktat']);
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Kontakte' }));
    expect(JSON.parse(localStorage.getItem('tavrin:railorder')!)).toEqual(['cont', 'dash', 'chat', 'hist', 'v2c']);
    // Without Alt, or past the end, nothing moves.
    fireEvent.keyDown(document.activeElement!, { key: 'ArrowDown' });
    fireEvent.keyDown(document.activeElement!, { key: 'ArrowUp', altKey: true });
    expect(JSON.parse(localStorage.getItem('tavrin:railorder')!)).toEqual(['cont', 'dash', 'chat', 'hist', 'v2c']);
    act(() => chatAvailable.set(true));
    await until(() => container.querySelectorAll('.rail-entry').length === 5, 'chat back');
    expect(texts(container.querySelectorAll('.rail-entry'))).toEqual(['Kontakte', 'Übersicht', 'Chat', 'Anrufe', 'Diktat']);
    // Dropped on another entry, a dragged entry takes that entry's place.
    fireEvent.dragStart(screen.getByRole('button', { name: 'Diktat' }));
    fireEvent.dragOver(screen.getByRole('button', { name: 'Übersicht' }));
    fireEvent.drop(screen.getByRole('button', { name: 'Übersicht' }));
    await until(() => container.querySelectorAll('.rail-entry')[1]?.textContent === 'Diktat', 'Diktat moved');
    expect(JSON.parse(localStorage.getItem('tavrin:railorder')!)).toEqual(['cont', 'v2c', 'dash', 'chat', 'hist']);
  });

  it('compact: "Telefon", "Verlauf", then the module tabs under the top bar with the tools; badges from the module counter', async () => {
    const { container, missed } = await frameIn('compact');
    await until(() => container.querySelectorAll('.tab-row .tab').length === 4, 'the tab row');
    expect(texts(container.querySelectorAll('.tab-row .tab'))).toEqual(['Telefon', 'Verlauf', 'Chat', 'Kontakte']);
    expect(container.querySelector('.rail')).toBeNull();
    expect([...container.querySelectorAll('.topbar-actions button')].map((b) => b.getAttribute('aria-label') ?? b.textContent)).toEqual(['Hell', 'Einstellungen', 'Abmelden']);
    expect(screen.getByRole('button', { name: 'Telefon' }).getAttribute('aria-current')).toBe('page');
    // Without a phone on this page, "Telefon" shows who is signed in.
    expect(screen.getByText('Durchwahl 201')).toBeTruthy();
    // The sun/moon button names the theme it switches to, and switches the page.
    fireEvent.click(screen.getByRole('button', { name: 'Hell' }));
    await until(() => document.body.dataset['theme'] === 'light', 'the light theme');
    expect(localStorage.getItem('tavrin:theme')).toBe('light');
    fireEvent.click(await until(() => screen.queryByRole('button', { name: 'Dunkel' }), 'the switch back'));
    await until(() => document.body.dataset['theme'] === 'dark', 'the dark theme again');
    expect(container.querySelector('.tab-badge')).toBeNull();
    act(() => missed.set(3));
    expect((await until(() => container.querySelector('.tab-row .tab-badge'), 'the badge')).closest('.tab')!.textContent).toBe('Verlauf3');
    act(() => missed.set(0));
    await until(() => !container.querySelector('.tab-badge'), 'the badge gone at 0');
  });

  it('presence: the extension panel beside the pane; the start status and a chosen one are published', async () => {
    const { container, f } = await frameIn('full', {}, ANNA);
    const panel = await until(() => container.querySelector('aside.frame-left'), 'the panel');
    expect(within(panel as HTMLElement).getByRole('heading', { name: 'Nebenstellen' })).toBeTruthy();
    await until(() => f.seen.some((r) => r.url === '/api/me/presence' && (r.body as { state?: string })?.state === 'free'), 'the start status');
    const pill = screen.getAllByTitle('Status ändern')[0]!;
    fireEvent.click(pill);
    const menu = await until(() => screen.queryAllByRole('menu', { name: 'Status ändern' })[0], 'the status menu');
    fireEvent.click(within(menu).getByRole('menuitemradio', { name: /Beschäftigt/ }));
    await until(() => f.seen.some((r) => r.url === '/api/me/presence' && (r.body as { state?: string })?.state === 'busy'), 'the chosen status sent');
  });

  it('an entry that asks for a sheet opens over the tab layouts\' page and closes with Escape; the full layout shows it in the pane', async () => {
    const r = registry();
    const modules = [...r.modules, { name: 'cameras', nav: [{ id: 'cams', label: 'Kameras', places: { rail: 9, tabs: 9 }, sheet: true }], view }];
    const { state } = await frameIn('compact', { modules });
    fireEvent.click(await until(() => screen.queryByRole('button', { name: 'Kameras' }), 'the cameras tab'));
    const sheet = await until(() => screen.queryByRole('dialog', { name: 'Kameras' }), 'the sheet');
    await until(() => within(sheet).queryByRole('heading', { name: 'Ansicht cams' }), 'the view in the sheet');
    // The tab underneath stays where it was.
    expect(screen.getByRole('button', { name: 'Telefon' }).getAttribute('aria-current')).toBe('page');
    fireEvent.keyDown(window, { key: 'Escape' });
    await until(() => !screen.queryByRole('dialog', { name: 'Kameras' }), 'the sheet closed');
    act(() => state.set({ mode: 'normal', viewMode: 'full' }));
    fireEvent.click(await until(() => screen.queryByRole('button', { name: 'Kameras' }), 'the rail entry'));
    await until(() => screen.queryByRole('heading', { name: 'Ansicht cams' }), 'the view in the pane');
    expect(screen.queryByRole('dialog', { name: 'Kameras' })).toBeNull();
  });

  it('mobile: top bar with "Orvo", bottom tabs with "Mehr" and its list', async () => {
    const { container } = await frameIn('mobile');
    await until(() => container.querySelectorAll('.tab-bar .tab').length === 5, 'the tab bar');
    expect(texts(container.querySelectorAll('.tab-bar .tab'))).toEqual(['Telefon', 'Kontakte', 'Verlauf', 'Chat', 'Mehr']);
    expect(container.querySelector('.topbar .topbar-mark')!.textContent).toBe('Orvo');
    expect(container.querySelector('.rail, .tab-row, .topbar-actions')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Mehr' }));
    const list = await until(() => screen.queryByRole('dialog', { name: 'Mehr' }), 'the list');
    expect(texts(list.querySelectorAll('button'))).toEqual(['Erreichbarkeit & Umleitungen', 'Team & Besetztlampen', 'Diktat', 'Helles Design', 'Einstellungen', 'Abmelden']);
    await until(() => document.activeElement === within(list).getByRole('button', { name: 'Erreichbarkeit & Umleitungen' }), 'focus in the list');
    fireEvent.keyDown(window, { key: 'Escape' });
    await until(() => document.activeElement === screen.getByRole('button', { name: 'Mehr' }), 'focus back on "Mehr"');
    expect(screen.queryByRole('dialog', { name: 'Mehr' })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Mehr' }));
    fireEvent.click(within(screen.getByRole('dialog', { name: 'Mehr' })).getByRole('button', { name: 'Diktat' }));
    expect(screen.queryByRole('dialog', { name: 'Mehr' })).toBeNull();
    await until(() => screen.queryByRole('heading', { name: 'Ansicht v2c' }), 'the dictation view');
    expect(screen.getByRole('button', { name: 'Mehr' }).getAttribute('aria-current')).toBe('page');
    fireEvent.click(screen.getByRole('button', { name: 'Mehr' }));
    fireEvent.click(within(screen.getByRole('dialog', { name: 'Mehr' })).getByRole('button', { name: 'Abmelden' }));
    expect(screen.getByRole('alertdialog').textContent).toContain('Von Orvo Tavrin abmelden?');
    // The question keeps the focus; the closing list does not take it back to "Mehr".
    await act(async () => new Promise((r) => setTimeout(r, 20)));
    expect(document.activeElement).toBe(within(screen.getByRole('alertdialog')).getByRole('button', { name: 'Abbrechen' }));
  });

  it('mobile "Einstellungen" opens the short sheet: sections that ask for it by rank, the three view modes, the version; Escape closes it', async () => {
    const state = createStore({ mode: 'normal', viewMode: 'mobile' });
    const setViewMode = vi.fn(async (viewMode: string) => state.set({ mode: 'normal', viewMode }));
    const settingsSections = [
      { rubric: 'ueber' as const, order: 250, key: 'notice', mobile: 100, render: () => <p>Hinweis zur Aufzeichnung</p> },
      { rubric: 'ueber' as const, order: 260, key: 'dialog-only', render: () => <p>Nur im Dialog</p> },
    ];
    const r = registry();
    // A module's section learns where it is shown (its texts differ on the device itself).
    const devices: ModuleDescriptor = {
      name: 'devices',
      nav: [],
      settings: [{ rubric: 'mitteilungen', order: 50, mobile: 150, section: async () => ({ mobile }: { mobile: boolean }) => <p>{mobile ? 'Dieses Gerät' : 'Alle Geräte'}</p> }],
    };
    const { container, session } = await renderApp(null, { 'GET /api/me': { body: ANNA } }, undefined, { modules: [...r.modules, devices], settingsSections }, { state, setViewMode });
    await session.start();
    fireEvent.click(await until(() => screen.queryByRole('button', { name: 'Mehr' }), 'the "Mehr" tab'));
    fireEvent.click(within(screen.getByRole('dialog', { name: 'Mehr' })).getByRole('button', { name: 'Einstellungen' }));
    const sheet = await until(() => screen.queryByRole('dialog', { name: 'Einstellungen' }), 'the sheet');
    expect(sheet.querySelector('p')!.textContent).toBe('Hinweis zur Aufzeichnung');
    await until(() => within(sheet).queryByText('Dieses Gerät'), "the module's section, told it is on the device");
    expect(within(sheet).queryByText('Nur im Dialog')).toBeNull();
    expect(within(sheet).queryByRole('tablist')).toBeNull();
    expect(within(sheet).getAllByRole('radio').map((b) => b.parentElement!.textContent)).toEqual(['Mobil', 'Kompakt', 'Voll']);
    within(sheet).getByRole('button', { name: 'Nach Update suchen' });
    fireEvent.keyDown(window, { key: 'Escape' });
    await until(() => !screen.queryByRole('dialog', { name: 'Einstellungen' }), 'the sheet closed');
    fireEvent.click(screen.getByRole('button', { name: 'Mehr' }));
    fireEvent.click(within(screen.getByRole('dialog', { name: 'Mehr' })).getByRole('button', { name: 'Einstellungen' }));
    fireEvent.click(within(await until(() => screen.queryByRole('dialog', { name: 'Einstellungen' }), 'the sheet again')).getByRole('radio', { name: 'Kompakt' }));
    expect(setViewMode).toHaveBeenCalledWith('compact');
    // The sheet is the phone layout's; in the compact layout it gives way.
    await until(() => container.querySelector('.main-screen[data-layout="compact"]'), 'the compact layout');
    expect(screen.queryByRole('dialog', { name: 'Einstellungen' })).toBeNull();
  });

  // jsdom lays nothing out, so axe cannot compute colour contrast: that rule is off here.
  it.each(['full', 'compact', 'mobile'])('axe finds no serious or critical violation in the %s layout, with the phone and the open "Mehr" list', async (viewMode) => {
    const { uas, softphone } = fakePhone();
    const state = createStore({ mode: 'normal', viewMode });
    const r = registry();
    const { container, session } = await renderApp(null, { 'GET /api/me': { body: ANNA_WITH_PHONE } }, softphone, { modules: r.modules }, { state });
    await session.start();
    await waitFor(() => expect(uas.agents).toHaveLength(1));
    act(() => uas.last().registererState('Registered'));
    act(() => r.missed.set(3));
    await until(() => container.querySelector(viewMode === 'full' ? '.rail-entry' : '.tab'), 'the navigation');
    if (viewMode === 'mobile') fireEvent.click(screen.getByRole('button', { name: 'Mehr' }));
    await act(async () => new Promise((res) => setTimeout(res, 50)));
    const result = await axe.run(document.body, { rules: { 'color-contrast': { enabled: false } } });
    const bad = result.violations.filter((v) => v.impact === 'serious' || v.impact === 'critical');
    expect(bad.map((v) => `${v.id}: ${v.nodes.map((n) => n.html).join(' | ')}`)).toEqual([]);
  });

  it('an entry that becomes unavailable falls back to "Telefon" in the tabs and stays there; the layout follows the view mode', async () => {
    const { container, chatAvailable, state } = await frameIn('compact');
    fireEvent.click(await until(() => screen.queryByRole('button', { name: 'Chat' }), 'the chat tab'));
    await until(() => screen.queryByRole('heading', { name: 'Ansicht chat' }), 'the chat view');
    act(() => chatAvailable.set(false));
    await until(() => screen.queryByText('Durchwahl 201'), 'the phone pane');
    expect(screen.getByRole('button', { name: 'Telefon' }).getAttribute('aria-current')).toBe('page');
    act(() => chatAvailable.set(true));
    await until(() => screen.queryByRole('button', { name: 'Chat' }), 'chat back');
    expect(screen.getByText('Durchwahl 201')).toBeTruthy();
    // "Kontakte" is a tab here and an entry of the rail there: it survives the switch; "Telefon" gives way to "Übersicht".
    fireEvent.click(screen.getByRole('button', { name: 'Kontakte' }));
    await until(() => screen.queryByRole('heading', { name: 'Ansicht cont' }), 'the contacts view');
    act(() => state.set({ mode: 'normal', viewMode: 'full' }));
    await until(() => container.querySelector('.rail'), 'the rail');
    expect(screen.getByRole('button', { name: 'Kontakte' }).getAttribute('aria-current')).toBe('page');
    act(() => state.set({ mode: 'normal', viewMode: 'compact' }));
    fireEvent.click(await until(() => screen.queryByRole('button', { name: 'Telefon' }), 'the tabs'));
    act(() => state.set({ mode: 'normal', viewMode: 'full' }));
    await until(() => screen.queryByRole('heading', { name: 'Ansicht dash' }), 'the dash view');
  });

  it('"Admin" for administrators only, once the panel exists', async () => {
    const panel = async () => ({ onClose }: { onClose(): void }) => (
      <div role="dialog" aria-label="Admin-Panel">
        <button type="button" onClick={onClose}>
          zu
        </button>
      </div>
    );
    const admin = await frameIn('full', { adminPanel: panel }, { ...ANNA, user: { ...ANNA.user, role: 'tenant_admin' } });
    fireEvent.click(await until(() => screen.queryByRole('button', { name: 'Admin' }), 'the admin button'));
    fireEvent.click(await until(() => screen.queryByRole('button', { name: 'zu' }), 'the panel'));
    expect(screen.queryByRole('dialog', { name: 'Admin-Panel' })).toBeNull();
    admin.unmount();
    await frameIn('full', { adminPanel: panel });
    await until(() => screen.queryByRole('button', { name: 'Einstellungen' }), 'the tools');
    expect(screen.queryByRole('button', { name: 'Admin' })).toBeNull();
  });
});

describe('banners', () => {
  it('a failed dial from a module view in the compact layout shows its banner over the page until "OK"', async () => {
    const { uas, softphone } = fakePhone();
    const dialer = (async () =>
      ({ ctx }: ModuleViewProps) => (
        <button type="button" onClick={() => ctx.dial({ number: '0301234567', name: 'Paul' })}>
          Paul anrufen
        </button>
      )) as ModuleDescriptor['view'];
    const modules: ModuleDescriptor[] = [{ name: 'contacts', nav: [{ id: 'cont', label: 'Kontakte', places: { tabs: 7 } }], view: dialer }];
    const state = createStore({ mode: 'normal', viewMode: 'compact' });
    const { container, session } = await renderApp(null, { 'GET /api/me': { body: ANNA_WITH_PHONE } }, softphone, { modules }, { state });
    await session.start();
    await waitFor(() => expect(uas.agents).toHaveLength(1));
    act(() => uas.last().registererState('Registered'));
    uas.last().createSession = () => {
      throw new Error('invalid target');
    };
    fireEvent.click(await until(() => screen.queryByRole('tab', { name: 'Kontakte' }) ?? screen.queryByRole('button', { name: 'Kontakte' }), 'the tab'));
    fireEvent.click(await until(() => screen.queryByRole('button', { name: 'Paul anrufen' }), 'the module view'));
    const banner = await until(() => container.querySelector<HTMLElement>('.banner-error'), 'the dial banner');
    expect(banner.textContent).toBe('Anruf zu Paul fehlgeschlagen: Ungültige Zielnummer: 0301234567OK');
    fireEvent.click(within(banner).getByRole('button', { name: 'OK' }));
    await until(() => !container.querySelector('.banner-error'), 'the banner gone');
  });

  it('"Offline" with "Neu laden" while the browser has no network', async () => {
    let online = false;
    const events = new EventTarget();
    const reloadPage = vi.fn();
    const { container, session } = await renderApp(null, { 'GET /api/me': { body: ANNA } }, undefined, { network: { online: () => online, events }, reloadPage });
    await session.start();
    const banner = await until(() => container.querySelector<HTMLElement>('.banner-offline'), 'the offline banner');
    expect(banner.textContent).toBe('OfflineNeu laden');
    expect(banner.previousElementSibling?.tagName).toBe('HEADER');
    fireEvent.click(within(banner).getByRole('button', { name: 'Neu laden' }));
    expect(reloadPage).toHaveBeenCalledTimes(1);
    online = true;
    act(() => void events.dispatchEvent(new Event('online')));
    await until(() => !container.querySelector('.banner-offline'), 'the banner gone online');
    online = false;
    act(() => void events.dispatchEvent(new Event('offline')));
    await until(() => container.querySelector('.banner-offline'), 'the banner back offline');
  });

  it('a failed contact list shows "API-Fehler: <message> · neu laden"; the link loads it again', async () => {
    let failing = true;
    const routes = {
      'GET /api/me': { body: ANNA },
      'GET /api/contacts': () => (failing ? { status: 500, body: { error: 'Datenbank nicht erreichbar' } } : { body: { contacts: [{ id: 1, display_name: 'Paul' }] } }),
      'GET /api/addresses': { body: { addresses: [] } },
    };
    const { container, session, f } = await renderApp(null, routes, undefined, { startContacts: () => contactsStore.start() });
    await session.start();
    const banner = await until(() => container.querySelector<HTMLElement>('.banner-api'), 'the API banner');
    expect(banner.textContent).toBe('API-Fehler: Datenbank nicht erreichbar · neu laden');
    failing = false;
    fireEvent.click(within(banner).getByRole('button', { name: 'neu laden' }));
    await until(() => !container.querySelector('.banner-api'), 'the banner gone');
    expect(contactsStore.get().contacts).toHaveLength(1);
    expect(f.seen.filter((r) => r.url === '/api/contacts')).toHaveLength(2);
  });
});
