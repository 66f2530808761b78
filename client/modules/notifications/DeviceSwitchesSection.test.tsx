import { act, fireEvent, render, screen } from '@testing-library/preact';
import { describe, expect, it, vi } from 'vitest';
import type { NotifyChannel, NotifyDeviceRecord } from './api';
import { DeviceSwitchesSection } from './DeviceSwitchesSection';

const PHONE: NotifyDeviceRecord = { id: 3, label: 'OrvoRelay (android)', notify_off: ['whatsapp'] };

function deps(devices: NotifyDeviceRecord[] | Error = [PHONE]) {
  return {
    notifyDevices: vi.fn(async () => {
      if (devices instanceof Error) throw devices;
      return { devices };
    }),
    notifyDeviceSet: vi.fn(async (_id: number | string, _off: NotifyChannel[]) => ({}) as unknown),
  };
}

async function show(d: ReturnType<typeof deps>, mobile = false) {
  const view = render(<DeviceSwitchesSection deps={d} mobile={mobile} />);
  await act(async () => undefined);
  return view;
}

const box = (name: string) => screen.getByRole<HTMLInputElement>('checkbox', { name });

describe('DeviceSwitchesSection', () => {
  it('ticks the channels a device announces; unticking chat sends both, a refusal ticks it again', async () => {
    const d = deps();
    const view = await show(d);
    expect(screen.getByText('OrvoRelay (android)')).toBeTruthy();
    expect([box('WhatsApp-Nachrichten').checked, box('Nachrichten aus dem Orvo-Chat').checked]).toEqual([false, true]);

    let refuse!: (e: Error) => void;
    d.notifyDeviceSet.mockImplementationOnce(() => new Promise((_resolve, reject) => (refuse = reject)));
    fireEvent.click(box('Nachrichten aus dem Orvo-Chat'));
    expect(d.notifyDeviceSet).toHaveBeenCalledWith(3, ['whatsapp', 'chat']);
    expect(box('Nachrichten aus dem Orvo-Chat').checked).toBe(false);
    await act(async () => refuse(new Error('500')));
    expect(box('Nachrichten aus dem Orvo-Chat').checked).toBe(true);
    view.unmount();
  });

  it.each([
    ['desktop, no device', [], false, 'Noch kein Gerät für Mitteilungen angemeldet. OrvoRelay meldet sich beim ersten Start selbst an, Orvo Assist nach „Mehr → Benachrichtigungen".'],
    ['mobile, no device', [], true, 'Noch kein Gerät für Mitteilungen angemeldet. Dieses Gerät meldet sich beim ersten Start selbst an.'],
    ['list not loadable', new Error('500'), false, 'Die Geräteliste ließ sich nicht laden.'],
  ] as const)('%s', async (_name, list, mobile, text) => {
    const view = await show(deps(list as NotifyDeviceRecord[] | Error), mobile);
    expect(screen.getByText(text)).toBeTruthy();
    view.unmount();
  });
});
