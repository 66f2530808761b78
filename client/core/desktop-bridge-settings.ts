// The system settings the host manages for the program: start with the
// operating system (with a fallback for hosts that only know the plain
// switch) and the telephony settings page.
import type { Host } from './host';
import { invokeOk } from './desktop-bridge-host';

export interface StartupState {
  enabled: boolean;
  minimized: boolean;
  canChooseMode: boolean;
}

export interface SettingsBridge {
  getStartup(): Promise<StartupState>;
  setStartup(enabled: boolean, minimized: boolean): Promise<boolean>;
  openTelephonySettings(): Promise<boolean>;
}

export function createSettingsBridge(host: Host | null): SettingsBridge {
  return {
    async getStartup() {
      const none = { enabled: false, minimized: false, canChooseMode: false };
      if (!host) return none;
      try {
        const r = await host.invoke('autostart_get', {});
        if (r && typeof r === 'object') {
          const o = r as Record<string, unknown>;
          return { enabled: o['enabled'] === true, minimized: o['minimized'] === true, canChooseMode: true };
        }
      } catch {
        /* an older host: try the plain switch */
      }
      try {
        const enabled = await host.invoke('plugin:autostart|is_enabled', {});
        return { enabled: enabled === true, minimized: false, canChooseMode: false };
      } catch {
        return none;
      }
    },

    async setStartup(enabled, minimized) {
      if (!host) return false;
      // An older host does not know the command with the mode: the plain switch.
      if (await invokeOk(host, 'autostart_set', { enabled: Boolean(enabled), minimized: Boolean(minimized) })) return true;
      return invokeOk(host, enabled ? 'plugin:autostart|enable' : 'plugin:autostart|disable');
    },

    openTelephonySettings: () => invokeOk(host, 'open_telephony_settings'),
  };
}
