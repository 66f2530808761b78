// The push devices' channel switches ("Mitteilungen" in the settings): a
// change shows at once, sends the device's whole new list of switched-off
// channels, and is taken back when the service refuses it.
import { createStore, type ReadableStore } from '../../core/store';
import type { NotifyChannel, NotifyDeviceRecord } from './api';

export const CHANNELS: readonly NotifyChannel[] = ['whatsapp', 'chat'];

export interface DeviceSwitchesState {
  status: 'idle' | 'loading' | 'failed' | 'ready';
  devices: NotifyDeviceRecord[];
}

export interface DeviceSwitchesDeps {
  notifyDevices(): Promise<{ devices?: NotifyDeviceRecord[] }>;
  notifyDeviceSet(id: number | string, off: NotifyChannel[]): Promise<unknown>;
}

export interface DeviceSwitches {
  readonly state: ReadableStore<DeviceSwitchesState>;
  /** Loads the list the first time it is asked to; later calls do nothing. */
  show(): Promise<void>;
  /** Turns a channel's announcements on (`on`) or off for one device. */
  toggle(id: number | string, channel: NotifyChannel, on: boolean): Promise<void>;
}

/** Whether a device announces a channel: ticked unless switched off. */
export const announces = (d: NotifyDeviceRecord, channel: NotifyChannel) => !(d.notify_off ?? []).includes(channel);

export function createDeviceSwitches(deps: DeviceSwitchesDeps): DeviceSwitches {
  const state = createStore<DeviceSwitchesState>({ status: 'idle', devices: [] });
  const setOff = (id: string, off: NotifyChannel[]) =>
    state.update((s) => ({ ...s, devices: s.devices.map((d) => (String(d.id) === id ? { ...d, notify_off: off } : d)) }));

  return {
    state,
    async show() {
      if (state.get().status !== 'idle') return;
      state.set({ status: 'loading', devices: [] });
      try {
        const devices = (await deps.notifyDevices()).devices ?? [];
        state.set({ status: 'ready', devices });
      } catch {
        state.set({ status: 'failed', devices: [] });
      }
    },
    async toggle(id, channel, on) {
      const key = String(id);
      const device = state.get().devices.find((d) => String(d.id) === key);
      if (!device) return;
      const before = device.notify_off ?? [];
      const off = CHANNELS.filter((c) => (c === channel ? !on : before.includes(c)));
      setOff(key, off);
      try {
        await deps.notifyDeviceSet(id, off);
      } catch {
        setOff(key, before);
      }
    },
  };
}
