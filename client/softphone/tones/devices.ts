// The browser's audio devices for the settings. Names stay empty until the
// page was once allowed to use the microphone.

export interface DeviceInfoLike {
  readonly deviceId: string;
  readonly kind: string;
  readonly label: string;
}

/** What is used of navigator.mediaDevices. */
export interface MediaDevicesLike {
  enumerateDevices(): Promise<readonly DeviceInfoLike[]>;
  getUserMedia?(constraints: MediaStreamConstraints): Promise<{ getTracks(): readonly { stop(): void }[] }>;
  addEventListener?(type: 'devicechange', listener: () => void): void;
  removeEventListener?(type: 'devicechange', listener: () => void): void;
}

export interface AudioDevice {
  id: string;
  label: string;
}

export interface AudioDeviceLists {
  outputs: AudioDevice[];
  inputs: AudioDevice[];
}

export const NO_DEVICES: AudioDeviceLists = { outputs: [], inputs: [] };

export function pageMediaDevices(): MediaDevicesLike | null {
  try {
    return (globalThis.navigator?.mediaDevices as MediaDevicesLike | undefined) ?? null;
  } catch {
    return null;
  }
}

export async function listAudioDevices(media: MediaDevicesLike | null): Promise<AudioDeviceLists> {
  try {
    const all = (await media?.enumerateDevices()) ?? [];
    const of = (kind: string) => all.filter((d) => d.kind === kind).map((d) => ({ id: d.deviceId, label: d.label }));
    return { outputs: of('audiooutput'), inputs: of('audioinput') };
  } catch {
    return NO_DEVICES;
  }
}

/** Whether the lists cannot be used to choose yet: missing, or without names. */
export function namesWithheld(lists: AudioDeviceLists): boolean {
  return lists.outputs.length === 0 || lists.inputs.length === 0 || lists.outputs.every((d) => !d.label);
}

/** Asks for the microphone once so that the browser names the devices; the microphone is released at once. */
export async function grantDeviceAccess(media: MediaDevicesLike | null): Promise<void> {
  try {
    const stream = await media?.getUserMedia?.({ audio: true });
    stream?.getTracks().forEach((t) => t.stop());
  } catch {
    // Refused or no microphone: the lists stay as they are.
  }
}
