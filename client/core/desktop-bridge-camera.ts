// Camera pictures through the host: single snapshots and relayed streams
// whose frames arrive as host events. Errors give null or nothing.
import type { Host, Unlisten } from './host';
import { noop, subscribe } from './desktop-bridge-host';

export interface CameraBridge {
  fetchSnapshot(url: string): Promise<string | null>;
  startCameraStream(url: string): Promise<string | null>;
  stopCameraStream(id: string): Promise<void>;
  onCameraFrame(id: string, cb: (dataUrl: string) => void): Unlisten;
}

export function createCameraBridge(host: Host | null): CameraBridge {
  return {
    async fetchSnapshot(url) {
      if (!host) return null;
      try {
        const r = await host.invoke('fetch_snapshot', { url });
        return typeof r === 'string' ? r : null;
      } catch {
        return null;
      }
    },

    async startCameraStream(url) {
      if (!host) return null;
      try {
        const id = await host.invoke('start_camera_stream', { url });
        return typeof id === 'string' && id ? id : null;
      } catch {
        return null;
      }
    },

    async stopCameraStream(id) {
      if (!host) return;
      await host.invoke('stop_camera_stream', { streamId: id }).catch(noop);
    },

    onCameraFrame(id, cb) {
      if (!host) return noop;
      return subscribe<unknown>(host, 'camera-frame', (e) => {
        const p = e.payload as { stream_id?: unknown; data_url?: unknown } | null;
        if (p && p.stream_id === id && typeof p.data_url === 'string') cb(p.data_url);
      });
    },
  };
}
