// What every part of the desktop bridge shares: a host command whose failure
// becomes a plain false, and event listeners that are released however late
// the host confirms them.
import type { Host, HostEvent, Unlisten } from './host';

export function noop(): void {
  /* neutral */
}

/** Runs a host command; true when it succeeded, false on any failure or without a host. */
export async function invokeOk(host: Host | null, cmd: string, args: Record<string, unknown> = {}): Promise<boolean> {
  if (!host) return false;
  try {
    await host.invoke(cmd, args);
    return true;
  } catch {
    return false;
  }
}

/**
 * Subscribes to a host event and hands back a synchronous unsubscribe. An
 * unsubscribe that comes before the host confirmed the listener releases it
 * as soon as the confirmation arrives.
 */
export function subscribe<T>(host: Host, event: string, cb: (e: HostEvent<T>) => void): Unlisten {
  let released = false;
  let unlisten: Unlisten | null = null;
  host.listen<T>(event, (e) => {
    if (!released) cb(e);
  }).then(
    (u) => {
      if (released) safeCall(u);
      else unlisten = u;
    },
    noop,
  );
  return () => {
    if (released) return;
    released = true;
    if (unlisten) safeCall(unlisten);
  };
}

function safeCall(fn: () => void): void {
  try {
    fn();
  } catch {
    /* releasing is best effort */
  }
}
