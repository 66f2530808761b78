import { describe, expect, it, vi } from 'vitest';
import type { NotifyChannel, NotifyDeviceRecord } from './api';
import { announces, createDeviceSwitches } from './device-switches';

const PHONE: NotifyDeviceRecord = { id: 3, label: 'OrvoRelay (android)', notify_off: ['whatsapp'] };
const TABLET: NotifyDeviceRecord = { id: 4, label: 'Orvo Assist (ios)', notify_off: [] };

function fake(devices: NotifyDeviceRecord[] | Error) {
  const deps = {
    notifyDevices: vi.fn(async () => {
      if (devices instanceof Error) throw devices;
      return { devices };
    }),
    notifyDeviceSet: vi.fn(async (_id: number | string, _off: NotifyChannel[]) => undefined as unknown),
  };
  return { switches: createDeviceSwitches(deps), deps };
}

const offOf = (s: ReturnType<typeof createDeviceSwitches>, id: number) => s.state.get().devices.find((d) => d.id === id)!.notify_off;

describe('device switches', () => {
  it('loads the list once, when first shown', async () => {
    const { switches, deps } = fake([PHONE]);
    expect(switches.state.get().status).toBe('idle');
    const loading = switches.show();
    expect(switches.state.get().status).toBe('loading');
    await loading;
    await switches.show();
    expect(deps.notifyDevices).toHaveBeenCalledTimes(1);
    expect(switches.state.get()).toEqual({ status: 'ready', devices: [PHONE] });
    expect([announces(PHONE, 'whatsapp'), announces(PHONE, 'chat')]).toEqual([false, true]);
  });

  it('a list that cannot be loaded is a failure', async () => {
    const { switches } = fake(new Error('500'));
    await switches.show();
    expect(switches.state.get().status).toBe('failed');
  });

  it('switching chat off sends both channels when WhatsApp was off already, and touches no other device', async () => {
    const { switches, deps } = fake([PHONE, TABLET]);
    await switches.show();
    const sending = switches.toggle(3, 'chat', false);
    expect(offOf(switches, 3)).toEqual(['whatsapp', 'chat']); // at once, before the answer
    await sending;
    expect(deps.notifyDeviceSet).toHaveBeenCalledWith(3, ['whatsapp', 'chat']);
    expect(offOf(switches, 4)).toEqual([]);
    await switches.toggle(3, 'whatsapp', true);
    expect(deps.notifyDeviceSet).toHaveBeenLastCalledWith(3, ['chat']);
  });

  it('a refused switch is rolled back', async () => {
    const { switches, deps } = fake([PHONE]);
    await switches.show();
    deps.notifyDeviceSet.mockRejectedValueOnce(new Error('404'));
    await switches.toggle(3, 'whatsapp', true);
    expect(deps.notifyDeviceSet).toHaveBeenCalledWith(3, []);
    expect(offOf(switches, 3)).toEqual(['whatsapp']);
  });
});
