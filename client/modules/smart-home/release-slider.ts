// A slider that tells the hub only where it was let go: dragging sends
// nothing, releasing (pointer up, key up, leaving the control) sends once,
// and only when the value differs from the device's.
export interface ReleaseSlider {
  /** The value to draw: the one under the user's hand while dragging, else the device's. */
  shown(device: number): number;
  input(value: number): void;
  release(device: number): void;
}

export function createReleaseSlider(send: (value: number) => void): ReleaseSlider {
  let moving: number | null = null;
  return {
    shown: (device) => moving ?? device,
    input(value) {
      moving = value;
    },
    release(device) {
      const value = moving;
      moving = null;
      if (value !== null && value !== device) send(value);
    },
  };
}
