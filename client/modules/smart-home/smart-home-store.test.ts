import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from '../../core/api';
import type { SmartBoard, SmartCommand, SmartDeviceState } from './api';
import { createSmartHomeStore, shownDevice, type SmartHomeDeps } from './smart-home-store';

const BOARD: SmartBoard = {
  rooms: [
    {
      id: 1,
      name: 'Büro',
      devices: [
        { id: 7, name: 'Jalousie', device_class: 'cover:blind', state: { cover: { state: 'open', position: 20 } } },
        { id: 8, name: 'Licht', device_class: 'light', state: { switch: { on: false } } },
      ],
    },
  ],
  unassigned: [{ id: 9, name: 'Tür', device_class: 'lock', state: {} }],
  sources: [],
};

function fakeHub(board: SmartBoard | Error = BOARD) {
  const states: Record<string, { state: SmartDeviceState }> = {};
  let actionResult: Promise<unknown> = Promise.resolve({ ok: true });
  const deps = {
    smartBoard: vi.fn(async () => {
      if (board instanceof Error) throw board;
      return structuredClone(board);
    }),
    smartStates: vi.fn(async () => ({ states: structuredClone(states) })),
    smartAction: vi.fn((_id: number | string, _c: SmartCommand) => actionResult),
  } satisfies SmartHomeDeps;
  const store = createSmartHomeStore(deps);
  return {
    deps,
    store,
    states,
    failNextAction: (e: Error) => {
      actionResult = Promise.reject(e);
    },
    shown: (id: number) => {
      const s = store.state.get();
      const d = [...(s.board?.rooms ?? []).flatMap((r) => r.devices ?? []), ...(s.board?.unassigned ?? [])].find((x) => x.id === id)!;
      return shownDevice(s, d).state;
    },
  };
}

const settle = () => vi.advanceTimersByTimeAsync(0);

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

describe('loading', () => {
  it('loads the board at once and polls the states 20 s after opening and after each poll, until stopped', async () => {
    const hub = fakeHub();
    const stop = hub.store.start();
    expect(hub.store.state.get().phase).toBe('loading');
    await settle();
    expect(hub.store.state.get().phase).toBe('ready');
    hub.states['7'] = { state: { cover: { state: 'closing', position: 10 } } };
    await vi.advanceTimersByTimeAsync(19_999);
    expect(hub.deps.smartStates).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(hub.deps.smartStates).toHaveBeenCalledTimes(1);
    expect(hub.shown(7)).toEqual({ cover: { state: 'closing', position: 10 } });
    await vi.advanceTimersByTimeAsync(20_000);
    expect(hub.deps.smartStates).toHaveBeenCalledTimes(2);
    stop();
    await vi.advanceTimersByTimeAsync(60_000);
    expect(hub.deps.smartStates).toHaveBeenCalledTimes(2);
  });

  it('a poll that fails changes nothing and polling goes on; states of unknown devices are passed over', async () => {
    const hub = fakeHub();
    const stop = hub.store.start();
    await settle();
    hub.deps.smartStates.mockRejectedValueOnce(new Error('weg'));
    await vi.advanceTimersByTimeAsync(20_000);
    expect(hub.store.state.get()).toMatchObject({ phase: 'ready', error: null, overrides: {} });
    hub.states['999'] = { state: { switch: { on: true } } };
    await vi.advanceTimersByTimeAsync(20_000);
    expect(hub.deps.smartStates).toHaveBeenCalledTimes(2);
    expect(hub.store.state.get().overrides).toEqual({});
    stop();
  });

  it('a new board drops every override', async () => {
    const hub = fakeHub();
    hub.store.start();
    await settle();
    await hub.store.send(8, { action: 'on' });
    expect(hub.shown(8)).toEqual({ switch: { on: true } });
    await hub.store.load();
    expect(hub.store.state.get().overrides).toEqual({});
    expect(hub.shown(8)).toEqual({ switch: { on: false } });
  });

  it.each([
    ['403 means the company lacks the module', new ApiError('nein', 403), 'refused'],
    ['anything else is a failure', new ApiError('kaputt', 500), 'failed'],
    ['so is a network error', new TypeError('Failed to fetch'), 'failed'],
  ] as const)('%s', async (_name, error, phase) => {
    const hub = fakeHub(error);
    hub.store.start();
    await settle();
    expect(hub.store.state.get().phase).toBe(phase);
  });
});

describe('commands', () => {
  it('shows the expected state at once; a poll 1 s after success does not overwrite it, one after 1.5 s does', async () => {
    const hub = fakeHub();
    hub.store.start();
    await settle();
    hub.states['7'] = { state: { cover: { state: 'open', position: 20 } } };
    await hub.store.send(7, { capKey: 'cover', value: 50 });
    expect(hub.deps.smartAction).toHaveBeenCalledWith(7, { capKey: 'cover', value: 50 });
    expect(hub.shown(7)).toEqual({ cover: { state: 'opening', position: 50 } });
    expect(hub.store.state.get().pending.has('7')).toBe(true);

    await vi.advanceTimersByTimeAsync(1000);
    await hub.store.poll();
    expect(hub.shown(7)).toEqual({ cover: { state: 'opening', position: 50 } });

    await vi.advanceTimersByTimeAsync(500);
    expect(hub.store.state.get().pending.has('7')).toBe(false);
    hub.states['7'] = { state: { cover: { state: 'opening', position: 25 } } };
    await hub.store.poll();
    expect(hub.shown(7)).toEqual({ cover: { state: 'opening', position: 25 } });
  });

  it('while the hub has not answered the device is pending and polls leave it alone', async () => {
    const hub = fakeHub();
    hub.store.start();
    await settle();
    let answer!: () => void;
    hub.deps.smartAction.mockImplementationOnce(() => new Promise<void>((r) => (answer = r)));
    const sent = hub.store.send(8, { action: 'on' });
    expect(hub.store.state.get().sending.has('8')).toBe(true);
    hub.states['8'] = { state: { switch: { on: false } } };
    await vi.advanceTimersByTimeAsync(5000);
    await hub.store.poll();
    expect(hub.shown(8)).toEqual({ switch: { on: true } });
    answer();
    await sent;
    expect(hub.store.state.get().sending.has('8')).toBe(false);
    expect(hub.store.state.get().pending.has('8')).toBe(true);
  });

  it('a second command keeps the device pending for 1.5 s after its own success', async () => {
    const hub = fakeHub();
    hub.store.start();
    await settle();
    await hub.store.send(8, { action: 'on' });
    await vi.advanceTimersByTimeAsync(1000);
    await hub.store.send(8, { action: 'off' });
    await vi.advanceTimersByTimeAsync(1000);
    expect(hub.store.state.get().pending.has('8')).toBe(true);
    await vi.advanceTimersByTimeAsync(500);
    expect(hub.store.state.get().pending.has('8')).toBe(false);
  });

  it('a failure reverts to the board state and tells the message; the next success clears it', async () => {
    const hub = fakeHub();
    hub.store.start();
    await settle();
    hub.failNextAction(new ApiError('Quelle „Außenanlage“ nicht erreichbar.', 409));
    await hub.store.send(8, { action: 'on' });
    expect(hub.store.state.get()).toMatchObject({ error: 'Aktion fehlgeschlagen: Quelle „Außenanlage“ nicht erreichbar.', overrides: {} });
    expect(hub.store.state.get().pending.size + hub.store.state.get().sending.size).toBe(0);
    expect(hub.shown(8)).toEqual({ switch: { on: false } });
    hub.deps.smartAction.mockResolvedValueOnce({ ok: true });
    await hub.store.send(8, { action: 'on' });
    expect(hub.store.state.get().error).toBeNull();
  });

  it('a door confirms its impulse for 1.6 s', async () => {
    const hub = fakeHub();
    hub.store.start();
    await settle();
    await hub.store.send(9, { action: 'open' }, true);
    expect(hub.store.state.get().confirmed.has('9')).toBe(true);
    await vi.advanceTimersByTimeAsync(1599);
    expect(hub.store.state.get().confirmed.has('9')).toBe(true);
    await vi.advanceTimersByTimeAsync(1);
    expect(hub.store.state.get().confirmed.has('9')).toBe(false);
  });
});
