import { fireEvent, render, screen } from '@testing-library/preact';
import { describe, expect, it, vi } from 'vitest';
import { createDesktopBridge } from '../../core/desktop-bridge';
import { createStore } from '../../core/store';
import type { CallInfo } from '../../softphone/call-table';
import { createDoorCamera } from './door-camera';
import { callInfo } from '../../softphone/testing/call-info';

const STATION = { url: 'http://door/1.jpg', name: 'Haustür', stream_type: 'snapshot', openCode: '#9' };

const call = (more: Partial<CallInfo> = {}): CallInfo => callInfo({ state: 'ringing', peer: { user: '120', name: '' }, ...more });

function setup() {
  const tweaks = createStore({ doorcamAutoBig: false });
  const sendDtmfCall = vi.fn();
  const intercomOpen = vi.fn(async () => ({}));
  const door = createDoorCamera({
    bridge: createDesktopBridge({ host: null, appVersion: null, isIOSNative: false, pageUrl: () => 'http://app/', openWindow: () => null }),
    sendDtmfCall,
    intercomOpen,
    tweaks,
    findDoorStation: (n) => (n === '120' ? STATION : null),
  });
  return { door, tweaks, sendDtmfCall, intercomOpen };
}

describe('the call card door camera', () => {
  it('has a picture for door stations only and opens large as the setting says at the time', () => {
    const { door, tweaks } = setup();
    expect([door.hasPicture(call()), door.hasPicture(call({ peer: { user: '555', name: '' } }))]).toEqual([true, false]);
    expect(door.autoBig).toBe(false);
    tweaks.set({ doorcamAutoBig: true });
    expect(door.autoBig).toBe(true);
  });

  it('opens the door by the open code on a standing call and through the service while it rings, saying so', async () => {
    const { door, sendDtmfCall, intercomOpen } = setup();
    const view = render(<>{door.render(call({ state: 'established' }), { large: false })}</>);
    fireEvent.click(await screen.findByRole('button', { name: 'Tür öffnen' }));
    expect(sendDtmfCall).toHaveBeenCalledWith('c1', '#9');
    expect(intercomOpen).not.toHaveBeenCalled();
    expect((await screen.findByRole('status')).textContent).toBe('Türcode gesendet');
    view.rerender(<>{door.render(call({ state: 'established', held: true }), { large: true })}</>);
    fireEvent.click(screen.getByRole('button', { name: 'Tür öffnen' }));
    expect(intercomOpen).toHaveBeenCalledWith('120');
    expect((await screen.findByText('Tür geöffnet')).getAttribute('role')).toBe('status');
  });

  it('renders nothing for a call that is no door call', () => {
    const { door } = setup();
    expect(door.render(call({ peer: { user: '555', name: '' } }), { large: false })).toBeNull();
  });
});
