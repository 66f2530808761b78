import { act, fireEvent, render, screen, within } from '@testing-library/preact';
import axe from 'axe-core';
import { describe, expect, it, vi } from 'vitest';
import { ApiError } from '../../core/api';
import type { SmartBoard, SmartCommand } from './api';
import { SmartHomeView } from './SmartHomeView';

// axe's first run in jsdom takes seconds on a busy machine.
vi.setConfig({ testTimeout: 20_000 });

const BOARD: SmartBoard = {
  rooms: [
    {
      id: 1,
      name: 'Büro 10',
      sort_order: 20,
      devices: [{ id: 'dim', name: 'Pendelleuchte', device_class: 'light', object_type: 'dimmer', source_id: 1, state: { switch: { on: true, brightness: 60 } } }],
    },
    {
      id: 2,
      name: 'Büro 2',
      sort_order: 20,
      devices: [
        { id: 'heat', name: 'Heizkörper', device_class: 'climate', source_id: 1, state: { climate: { mode: 'heat', target: 28, current: 21 } } },
        { id: 'door', name: 'Eingangstür', device_class: 'lock', source_id: 1 },
      ],
    },
    { id: 3, name: 'Keller', devices: [] },
    {
      id: 4,
      name: 'Außen',
      sort_order: 90,
      devices: [
        {
          id: 'gate',
          name: 'Einfahrtstor',
          device_class: 'cover:gate',
          source_id: 2,
          adapter: 'loxone',
          state: { cover: { state: 'closed' } },
          actions: [{ key: 'walk', label: 'Personendurchgang' }],
        },
      ],
    },
  ],
  unassigned: [{ id: 'garage', name: 'Garagentor', device_class: 'cover:garage_door', source_id: 1, state: {}, actions: [{ key: 'vent', label: null }] }],
  sources: [
    { id: 1, label: 'KNX Gebäude', status: 'ok' },
    { id: 2, label: 'Außenanlage', status: 'unreachable' },
  ],
};

async function show(board: SmartBoard | Error = BOARD) {
  const smartAction = vi.fn(async (_id: number | string, _c: SmartCommand) => ({ ok: true }));
  const deps = {
    smartBoard: vi.fn(async () => {
      if (board instanceof Error) throw board;
      return structuredClone(board);
    }),
    smartStates: vi.fn(async () => ({ states: {} })),
    smartAction,
  };
  const view = render(<SmartHomeView deps={deps} />);
  await act(async () => undefined);
  const tile = (name: string) => screen.getByText(name).closest('li')!;
  return { view, deps, tile };
}

describe('SmartHomeView', () => {
  it('shows rooms in order with their counts, the bar with source chips, offline devices and the state texts', async () => {
    const { view, tile } = await show();
    expect([...view.container.querySelectorAll('h3')].map((h) => h.textContent)).toEqual(['Büro 2 2 Geräte', 'Büro 10 1 Gerät', 'Außen 1 Gerät', 'Ohne Raum 1 Gerät']);
    expect(view.container.querySelector('.sh-count')!.textContent).toBe('5 Geräte in 4 Bereichen');
    const chips = within(screen.getByRole('list', { name: 'Quellen' })).getAllByRole('listitem');
    expect(chips.map((c) => [c.textContent, c.classList.contains('sh-source-bad')])).toEqual([
      ['KNX Gebäude', false],
      ['Außenanlage', true],
    ]);
    expect(within(tile('Einfahrtstor')).getByText('Quelle „Außenanlage" nicht erreichbar')).toBeTruthy();
    expect(within(tile('Einfahrtstor')).getByText('offline')).toBeTruthy();
    expect(within(tile('Einfahrtstor')).getAllByRole('button').every((b) => (b as HTMLButtonElement).disabled)).toBe(true);
    expect(within(tile('Garagentor')).getByText('Geschlossen')).toBeTruthy();
    expect(within(tile('Garagentor')).getAllByRole('button').map((b) => b.textContent)).toEqual(['Auf', 'Stopp', 'Zu', 'vent']);
    expect(within(tile('Heizkörper')).getByText('Heizt · Soll 28,0 °C · Ist 21,0 °C')).toBeTruthy();
    expect(within(tile('Pendelleuchte')).getByText('An · 60 %')).toBeTruthy();
    expect(screen.queryByText('Lädt …')).toBeNull();
    const results = await axe.run(view.container, { runOnly: ['wcag2a', 'wcag2aa'], rules: { 'color-contrast': { enabled: false } } });
    expect(results.violations.filter((v) => v.impact === 'serious' || v.impact === 'critical').map((v) => v.id)).toEqual([]);
  });

  it('the dimmer sends once when released and only when the value changed', async () => {
    const { deps, tile } = await show();
    const slider = within(tile('Pendelleuchte')).getByRole('slider', { name: 'Helligkeit' }) as HTMLInputElement;
    for (const v of ['65', '72', '80']) fireEvent.input(slider, { target: { value: v } });
    expect(deps.smartAction).not.toHaveBeenCalled();
    fireEvent.pointerUp(slider);
    fireEvent.blur(slider);
    await act(async () => undefined);
    expect(deps.smartAction.mock.calls).toEqual([['dim', { capKey: 'light', value: 80 }]]);
    expect(within(tile('Pendelleuchte')).getByText('An · 80 %')).toBeTruthy();
    expect(tile('Pendelleuchte').classList.contains('sh-pending')).toBe(true);
    fireEvent.input(slider, { target: { value: '80' } });
    fireEvent.keyUp(slider, { key: 'ArrowRight' });
    expect(deps.smartAction).toHaveBeenCalledTimes(1);
  });

  it('climate "+" at 28.0 sends 28.0; the door says "Einen Moment …", then "✓ Geöffnet" for 1.6 s', async () => {
    const { deps, tile } = await show();
    fireEvent.click(within(tile('Heizkörper')).getByRole('button', { name: 'Wärmer' }));
    expect(deps.smartAction).toHaveBeenLastCalledWith('heat', { capKey: 'climate', value: 28 });

    vi.useFakeTimers();
    try {
      let answer!: () => void;
      deps.smartAction.mockImplementationOnce(() => new Promise((r) => (answer = () => r({ ok: true }))));
      const door = within(tile('Eingangstür')).getByRole('button');
      fireEvent.click(door);
      await act(async () => undefined);
      expect([door.textContent, (door as HTMLButtonElement).disabled]).toEqual(['Einen Moment …', true]);
      expect(deps.smartAction).toHaveBeenLastCalledWith('door', { action: 'open' });
      await act(async () => answer());
      expect(door.textContent).toBe('✓ Geöffnet');
      await act(async () => {
        await vi.advanceTimersByTimeAsync(1600);
      });
      expect(door.textContent).toBe('Öffnen (Impuls)');
    } finally {
      vi.useRealTimers();
    }
  });

  it('buttons send the commands of their kind', async () => {
    const { deps, tile } = await show({
      ...BOARD,
      unassigned: [
        ...BOARD.unassigned!,
        { id: 'lamp', name: 'Deckenlicht', device_class: 'light', source_id: 1, state: { switch: { on: false } } },
        { id: 'blind', name: 'Jalousie', device_class: 'cover:blind', source_id: 1, state: { cover: { state: 'closing', position: 40 } } },
        { id: 'scene', name: 'Feierabend', device_class: 'scene', source_id: 1 },
      ],
    });
    expect(within(tile('Jalousie')).getByRole('button', { name: 'Zu' }).getAttribute('aria-pressed')).toBe('true');
    expect((within(tile('Jalousie')).getByRole('slider', { name: 'Position' }) as HTMLInputElement).value).toBe('40');
    const cases: [string, string, SmartCommand][] = [
      ['Deckenlicht', 'Einschalten', { action: 'on' }],
      ['Jalousie', 'Auf', { action: 'open' }],
      ['Jalousie', 'Stopp', { action: 'stop' }],
      ['Garagentor', 'vent', { preset_key: 'vent' }],
      ['Heizkörper', 'Kälter', { capKey: 'climate', value: 27.5 }],
      ['Feierabend', 'Szene starten', { action: 'on' }],
    ];
    for (const [name, button, command] of cases) {
      fireEvent.click(within(tile(name)).getByRole('button', { name: button }));
      await act(async () => undefined);
      expect(deps.smartAction).toHaveBeenLastCalledWith(expect.anything(), command);
    }
    expect(within(tile('Deckenlicht')).getByRole('button', { name: 'Ausschalten' })).toBeTruthy();
  });

  it('a failed command reverts the tile and says why', async () => {
    const { deps, tile } = await show();
    deps.smartAction.mockRejectedValueOnce(new ApiError('Das Gerät „Garagentor“ nimmt diesen Befehl nicht an.', 400));
    fireEvent.click(within(tile('Garagentor')).getByRole('button', { name: 'Auf' }));
    await act(async () => undefined);
    expect(screen.getByRole('alert').textContent).toBe('Aktion fehlgeschlagen: Das Gerät „Garagentor“ nimmt diesen Befehl nicht an.');
    expect(within(tile('Garagentor')).getByText('Geschlossen')).toBeTruthy();
  });

  it('"Aktualisieren" loads the board again and says "Lädt …" meanwhile', async () => {
    const { deps, tile } = await show();
    let answer!: (b: SmartBoard) => void;
    deps.smartBoard.mockImplementationOnce(() => new Promise((r) => (answer = r)));
    fireEvent.click(screen.getByRole('button', { name: 'Aktualisieren' }));
    await act(async () => undefined);
    expect(screen.getByText('Lädt …')).toBeTruthy();
    expect((screen.getByRole('button', { name: 'Aktualisieren' }) as HTMLButtonElement).disabled).toBe(true);
    const moved = structuredClone(BOARD);
    moved.rooms![0]!.devices![0]!.state = { switch: { on: false, brightness: 60 } };
    await act(async () => answer(moved));
    expect(screen.queryByText('Lädt …')).toBeNull();
    expect(within(tile('Pendelleuchte')).getByText('Aus')).toBeTruthy();
  });

  it.each([
    ['403', new ApiError('nein', 403), ['Smart Home nicht verfügbar', 'Das Modul „Smart Home" ist für diese Firma nicht freigeschaltet.']],
    ['other errors', new ApiError('kaputt', 500), ['Die Geräte konnten nicht geladen werden.']],
    ['an empty board', { rooms: [{ id: 1, name: 'Leer', devices: [] }], unassigned: [], sources: [] }, ['Noch keine Geräte auf dem Board. Die Einrichtung passiert im Hub.']],
  ] as const)('%s', async (_name, board, texts) => {
    const { view } = await show(board as SmartBoard | Error);
    for (const t of texts) expect(screen.getByText(t)).toBeTruthy();
    expect(view.container.querySelectorAll('h3')).toHaveLength(0);
  });
});
