// The companion app's native SIP plug-in. Inside the app its stack carries
// the calls, so the primary call controls ask it first.
import { isCompanionApp, nativeShell, type NativePlugin, type NativeShell } from '../core/companion';

export const NATIVE_SIP_PLUGIN = 'OrvoRelaySip';
export const NATIVE_DTMF_INTERVAL_MS = 150;

export type NativeSipPlugin = NativePlugin;

/** Null when the plug-in does not offer the method; otherwise whether it did the job. */
export type NativeAnswer = { ok: true } | { ok: false; reason: unknown } | null;

/**
 * Calls a plug-in method. Plug-ins answer with a promise; an answer that
 * rejects, is `false` or carries `ok: false` counts as failed, anything else
 * as done (most methods resolve with nothing).
 */
export async function callNative(plugin: NativeSipPlugin | null, method: string, arg?: unknown): Promise<NativeAnswer> {
  const fn = plugin?.[method];
  if (typeof fn !== 'function') return null;
  try {
    const f = fn as (a?: unknown) => unknown;
    // Methods without an argument get none: some plug-ins check the count.
    const answer: unknown = await (arg === undefined ? f.call(plugin) : f.call(plugin, arg));
    const refused = answer === false || (typeof answer === 'object' && answer !== null && (answer as { ok?: unknown }).ok === false);
    return refused ? { ok: false, reason: answer } : { ok: true };
  } catch (e) {
    return { ok: false, reason: e };
  }
}

/** The keys a telephone keypad sends. */
export function dtmfKeys(digits: string): string[] {
  return [...digits.toUpperCase()].filter((d) => /^[0-9*#A-D]$/.test(d));
}

interface ShellWindow {
  OrvoRelayShell?: NativeShell;
}

/** The native SIP plug-in, but only while the page runs inside the companion app. */
export function companionSipPlugin(
  win: ShellWindow = window as unknown as ShellWindow,
  userAgent: () => string = () => navigator.userAgent,
): () => NativeSipPlugin | null {
  return () => {
    const shell = nativeShell(win);
    if (!isCompanionApp(userAgent(), shell)) return null;
    return shell?.Plugins?.[NATIVE_SIP_PLUGIN] ?? null;
  };
}

/** The native stack's call events and the caller update of its call screen. */
export interface NativeCallChannel {
  /** Hears "callState" events; returns the unsubscribe. */
  listen(cb: (e: { state?: string; name?: string; number?: string }) => void): () => void;
  updateCaller(caller: { name: string; company: string }): unknown;
}

export function nativeCallChannel(plugin: () => NativeSipPlugin | null): NativeCallChannel {
  return {
    listen(cb) {
      const p = plugin();
      if (!p || typeof p.addListener !== 'function') return () => undefined;
      let removed = false;
      const handle: unknown = p.addListener('callState', (data) => {
        if (removed || !data || typeof data !== 'object') return;
        const d = data as Record<string, unknown>;
        const text = (k: string) => (typeof d[k] === 'string' ? (d[k] as string) : undefined);
        cb({ state: text('state'), name: text('name') ?? text('displayName'), number: text('number') });
      });
      return () => {
        removed = true;
        // Plug-in listeners hand back a handle (or a promise of one) with `remove`.
        void Promise.resolve(handle)
          .then((h) => (h as { remove?: () => unknown } | null)?.remove?.())
          .catch(() => undefined);
      };
    },
    updateCaller: (caller) => callNative(plugin(), 'updateCaller', caller),
  };
}
