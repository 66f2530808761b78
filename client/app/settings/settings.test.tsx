import { act, fireEvent, render, screen, waitFor } from '@testing-library/preact';
import axe from 'axe-core';
import { describe, expect, it, vi } from 'vitest';
import type { SessionRecord } from '../../core/api/session';
import { SettingsDialog } from '../../core/components/SettingsDialog';
import type { DesktopBridge, StartupState } from '../../core/desktop-bridge';
import type { ModuleContext } from '../../core/frame/module-descriptor';
import { WindowModes } from '../../core/window-modes';
import { settingsRubrics } from '../frame/settings';
import { frameSettingsSections, placeContributions } from './sections';

const ANNA: SessionRecord = { user: { id: 1, name: 'Anna Berger', email: 'anna@demo.test', role: 'user', display_extension: '201' } } as SessionRecord;

function fakeBridge(isDesktop: boolean, startup: StartupState = { enabled: false, minimized: false, canChooseMode: true }) {
  let state = { ...startup };
  return {
    isDesktop,
    appVersion: isDesktop ? '0.1.5' : null,
    setWindowSize: vi.fn(async () => isDesktop),
    getWindowSize: vi.fn(async () => (isDesktop ? { width: 1333, height: 777 } : null)),
    getStartup: vi.fn(async () => ({ ...state })),
    // An older host takes the switch but not the mode.
    setStartup: vi.fn(async (enabled: boolean, minimized: boolean) => {
      state = { ...state, enabled, minimized: state.canChooseMode ? minimized : false };
      return true;
    }),
    openTelephonySettings: vi.fn(async () => true),
    openExternal: vi.fn(async () => undefined),
  };
}

function setup({ isDesktop = true, initial = 'ansicht', startup }: { isDesktop?: boolean; initial?: string; startup?: StartupState } = {}) {
  const bridge = fakeBridge(isDesktop, startup);
  const modes = new WindowModes({
    bridge: bridge as unknown as DesktopBridge,
    screenArea: () => ({ left: 0, top: 0, width: 1920, height: 1040 }),
    devicePixelRatio: () => 1,
    isPageHidden: () => false,
    innerWidth: () => 1400,
    coarsePointer: () => false,
    isCompanion: false,
  });
  const sections = frameSettingsSections({ me: ANNA, bridge: bridge as unknown as DesktopBridge, modes, createPairingQr: vi.fn() });
  const contributed = placeContributions(
    [
      { rubric: 'ueber', order: 250, key: 'probe', render: (ctx) => <p>Beitrag für {ctx.me.user.name}</p> },
      { rubric: 'umleitungen', order: 100, key: 'fwd', render: () => <p>Umleitung</p> },
    ],
    { me: ANNA } as ModuleContext,
  );
  const onClose = vi.fn();
  const view = render(<SettingsDialog rubrics={settingsRubrics([...sections, ...contributed])} initial={initial} onClose={onClose} />);
  return { ...view, bridge, modes, onClose };
}

const field = (label: string) => screen.getByLabelText(label) as HTMLInputElement;
const type = (label: string, value: string) => fireEvent.input(field(label), { target: { value } });

describe('the settings dialog with the frame\'s sections', () => {
  it('has the seven rubrics in order; contributions sit by rank between the frame\'s sections', () => {
    const { container } = setup({ initial: 'ueber' });
    expect(screen.getAllByRole('tab').map((t) => t.textContent)).toEqual([
      'Einrichtung',
      'Ton & Geräte',
      'Mitteilungen',
      'Umleitungen',
      'Ausgehende Rufnummer',
      'Fenster & Ansicht',
      'Version & Konto',
    ]);
    const pane = container.querySelector('[role="tabpanel"]:not([hidden])')!;
    expect([...pane.querySelectorAll('h3, p:not(.settings-hint)')].map((e) => e.textContent).filter((t) => /^(Orvo Tavrin|Meine Nebenstelle|Beitrag|Herausgeber)/.test(t!))).toEqual([
      'Orvo Tavrin',
      'Meine Nebenstelle',
      'Beitrag für Anna Berger',
      'Herausgeber',
    ]);
  });

  it('"Fertig" stores the sizes rounded and at least 280 and applies the current mode\'s size; Escape stores nothing', async () => {
    const first = setup();
    type('Voll: Breite', '1200.6');
    type('Kompakt: Höhe', '100');
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(first.onClose).toHaveBeenCalled();
    expect(localStorage.getItem('tavrin:winsizes')).toBeNull();
    first.unmount();

    const { bridge, modes, onClose } = setup();
    expect([field('Voll: Breite').value, field('Kompakt: Höhe').value]).toEqual(['1180', '820']);
    type('Voll: Breite', '1200.6');
    type('Voll: Höhe', '');
    type('Kompakt: Breite', '-3');
    type('Kompakt: Höhe', '279.4');
    fireEvent.click(screen.getByRole('button', { name: 'Fertig' }));
    expect(onClose).toHaveBeenCalled();
    expect(JSON.parse(localStorage.getItem('tavrin:winsizes')!)).toEqual({ fullW: 1201, fullH: 820, compactW: 280, compactH: 280 });
    await modes.whenIdle();
    expect(bridge.setWindowSize).toHaveBeenLastCalledWith(1201, 820);
  });

  it('"aktuelle" takes the window\'s size; a field shows what will be stored once left; the view mode applies at once', async () => {
    const { bridge, modes } = setup();
    fireEvent.click(screen.getAllByRole('button', { name: 'aktuelle' })[1]!);
    await waitFor(() => expect([field('Kompakt: Breite').value, field('Kompakt: Höhe').value]).toEqual(['1333', '777']));
    type('Voll: Höhe', '12');
    fireEvent.blur(field('Voll: Höhe'));
    expect(field('Voll: Höhe').value).toBe('280');
    expect(screen.getByText(/^Wird mit „Fertig" übernommen/)).toBeTruthy();

    fireEvent.click(screen.getByRole('radio', { name: 'Kompakt' }));
    await act(() => modes.whenIdle());
    expect([localStorage.getItem('tavrin:viewmode'), (screen.getByRole('radio', { name: 'Kompakt' }) as HTMLInputElement).checked]).toEqual(['compact', true]);
    expect(bridge.setWindowSize).toHaveBeenLastCalledWith(440, 820);

    fireEvent.click(screen.getByRole('button', { name: 'Einrichtung' }));
    expect(screen.getByRole('tab', { selected: true }).textContent).toBe('Einrichtung');
  });

  it('in a browser the sizes have no "aktuelle", say they do nothing here, and "Einrichtung" has only its introduction', () => {
    setup({ isDesktop: false });
    expect(screen.queryByRole('button', { name: 'aktuelle' })).toBeNull();
    expect(screen.getByText('Im Browser wirkungslos — nur in der Desktop-App.')).toBeTruthy();
    fireEvent.click(screen.getByRole('tab', { name: 'Einrichtung' }));
    expect(screen.getByRole('heading', { name: 'Einmal einrichten' })).toBeTruthy();
    expect(screen.queryByRole('heading', { name: 'Mit Windows starten' })).toBeNull();
    expect(screen.queryByRole('button', { name: 'Windows-Einstellungen öffnen' })).toBeNull();
  });

  it('start with Windows: the mode switch with its hint, read back from the host after each change', async () => {
    const { bridge } = setup({ initial: 'einrichtung' });
    const box = await screen.findByRole('checkbox', { name: 'Orvo Tavrin beim Anmelden automatisch starten' });
    await waitFor(() => expect((box as HTMLInputElement).disabled).toBe(false));
    expect(screen.queryByRole('radio', { name: 'Nur im Infobereich' })).toBeNull();
    fireEvent.click(box);
    fireEvent.click(await screen.findByRole('radio', { name: 'Nur im Infobereich' }));
    await screen.findByText(/^Startet still neben der Uhr\./);
    expect(bridge.setStartup.mock.calls).toEqual([
      [true, false],
      [true, true],
    ]);
    expect(bridge.getStartup).toHaveBeenCalledTimes(3);
    fireEvent.click(screen.getByRole('button', { name: 'Windows-Einstellungen öffnen' }));
    expect(bridge.openTelephonySettings).toHaveBeenCalled();
  });

  it('a host that cannot choose the start mode shows the version hint instead of the switch', async () => {
    setup({ initial: 'einrichtung', startup: { enabled: true, minimized: false, canChooseMode: false } });
    await screen.findByText(/^Ob das Fenster dabei aufgeht oder das Tavrin still im Infobereich wartet, lässt sich ab Version 0\.1\.4 wählen/);
    expect(screen.queryByRole('radio', { name: 'Fenster öffnen' })).toBeNull();
  });

  // jsdom lays nothing out, so axe cannot compute colour contrast: that rule is off here.
  it.each(['einrichtung', 'ansicht', 'ueber'])('axe finds no serious or critical violation with "%s" open', async (initial) => {
    const { container } = setup({ initial });
    await waitFor(() => expect(container.querySelector('input[type="checkbox"]:disabled')).toBeNull());
    const result = await axe.run(container, { rules: { 'color-contrast': { enabled: false } } });
    const bad = result.violations.filter((v) => v.impact === 'serious' || v.impact === 'critical');
    expect(bad.map((v) => `${v.id}: ${v.nodes.map((n) => n.html).join(' | ')}`)).toEqual([]);
  });
});
