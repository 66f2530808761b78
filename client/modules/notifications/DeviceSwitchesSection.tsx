// "Mitteilungen" in the settings: per push device, whether it announces
// WhatsApp messages and chat messages.
import { useEffect, useState } from 'preact/hooks';
import type { ModuleContext, ModuleRuntime } from '../../core/frame/module-descriptor';
import { useStore } from '../../core/store';
import { notificationsApi, type NotifyDeviceRecord } from './api';
import { announces, CHANNELS, createDeviceSwitches, type DeviceSwitches, type DeviceSwitchesDeps } from './device-switches';
import {
  CHANNEL_LABELS,
  CHAT_HINT,
  DEVICES_EMPTY_DESKTOP,
  DEVICES_EMPTY_MOBILE,
  DEVICES_FAILED,
  DEVICES_HEADING,
  DEVICES_LOADING,
  WHATSAPP_HINT,
} from './view-texts';
import './notifications.css';

export interface DeviceSwitchesSectionProps {
  ctx?: ModuleContext;
  runtime?: ModuleRuntime;
  /** Shown in the mobile layout's settings sheet, on the device itself. */
  mobile?: boolean;
  /** Replace the service (tests). */
  deps?: Partial<DeviceSwitchesDeps>;
}

export function DeviceSwitchesSection({ mobile = false, deps }: DeviceSwitchesSectionProps) {
  const [switches] = useState<DeviceSwitches>(() => createDeviceSwitches({ ...notificationsApi, ...deps }));
  useEffect(() => void switches.show(), [switches]);
  const s = useStore(switches.state);
  return (
    <section class="settings-section meld-devices" aria-labelledby="meld-devices-head">
      <h3 id="meld-devices-head">{DEVICES_HEADING}</h3>
      {s.status === 'idle' || s.status === 'loading' ? (
        <p class="meld-note">{DEVICES_LOADING}</p>
      ) : s.status === 'failed' ? (
        <p class="meld-error" role="alert">
          {DEVICES_FAILED}
        </p>
      ) : s.devices.length === 0 ? (
        <p class="meld-note">{mobile ? DEVICES_EMPTY_MOBILE : DEVICES_EMPTY_DESKTOP}</p>
      ) : (
        <ul class="meld-device-list">
          {s.devices.map((d) => (
            <Device key={String(d.id)} device={d} switches={switches} />
          ))}
        </ul>
      )}
      <p class="meld-note">{WHATSAPP_HINT}</p>
      <p class="meld-note">{CHAT_HINT}</p>
    </section>
  );
}

function Device({ device, switches }: { device: NotifyDeviceRecord; switches: DeviceSwitches }) {
  return (
    <li class="meld-device">
      <strong>{device.label || String(device.id)}</strong>
      {CHANNELS.map((c) => (
        <label key={c}>
          <input type="checkbox" checked={announces(device, c)} onChange={(e) => void switches.toggle(device.id, c, e.currentTarget.checked)} />
          {CHANNEL_LABELS[c]}
        </label>
      ))}
    </li>
  );
}
