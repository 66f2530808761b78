// The optional system notification for an incoming call, and the permission
// check that both the notification and its setting use. Everything here is
// best effort: a notification that cannot be shown must never disturb the call.
import { readText } from '../../core/storage';

export const NOTIFY_CALLS_KEY = 'tavrin:notifyCalls';
export const NOTIFY_GUARD_MS = 1500;

export type PermissionOutcome = 'ok' | 'denied' | 'dismissed' | 'unsupported';

export interface NotificationLike {
  onclick: ((ev: Event) => unknown) | null;
  close(): void;
}

export interface IncomingNotificationOptions {
  body: string;
  tag: string;
  renotify: boolean;
  requireInteraction: boolean;
}

/** The browser's `Notification` as far as used here; tests hand in a stand-in. */
export interface NotificationFacility {
  readonly permission: string;
  requestPermission(callback?: (permission: string) => void): Promise<string> | void;
  new (title: string, options: IncomingNotificationOptions): NotificationLike;
}

export type NotificationSource = () => NotificationFacility | null | undefined;

export const browserNotifications: NotificationSource = () => {
  const n = (globalThis as { Notification?: unknown }).Notification;
  return typeof n === 'function' ? (n as NotificationFacility) : null;
};

/** Asks for the permission only when the user has not decided yet. */
export async function checkNotificationPermission(source: NotificationSource = browserNotifications): Promise<PermissionOutcome> {
  try {
    const facility = source();
    if (!facility) return 'unsupported';
    if (facility.permission === 'granted') return 'ok';
    if (facility.permission === 'denied') return 'denied';
    // Older engines answer through the callback only, newer ones through the promise.
    const answer = await new Promise<unknown>((resolve, reject) => {
      const p = facility.requestPermission(resolve);
      if (p && typeof p.then === 'function') p.then(resolve, reject);
    });
    return answer === 'granted' ? 'ok' : answer === 'denied' ? 'denied' : 'dismissed';
  } catch {
    return 'unsupported';
  }
}

/** What is known of the ringing call. */
export interface RingingCall {
  name?: string | null;
  number?: string | null;
  /** The caller's SIP user, when it differs from a shown number. */
  peerUser?: string | null;
}

/** Tells one ringing call from the next. */
export function ringingCallKey(call: RingingCall): string {
  return call.number || call.peerUser || call.name || '1';
}

export function incomingCallBody(call: RingingCall): string {
  const name = call.name || 'Unbekannt';
  return call.number ? `${name} · ${call.number}` : name;
}

export interface IncomingCallNotifierOptions {
  /** Brings the window forward; a click on the notification calls it. */
  focus: () => unknown;
  notifications?: NotificationSource;
  /** Whether the user switched the notification on; by default the stored setting. */
  enabled?: () => boolean;
  now?: () => number;
}

/**
 * Shows one notification per ringing call. The main screen hands over the
 * ringing call (or null) whenever its calls change; the same call handed
 * over again does nothing. Inside the companion app the native call screen
 * announces calls, so the main screen does not use this there.
 */
export class IncomingCallNotifier {
  private key: string | null = null;
  private lastShownAt: number | null = null;
  private checking = false;
  private readonly source: NotificationSource;
  private readonly enabled: () => boolean;
  private readonly now: () => number;

  constructor(private readonly options: IncomingCallNotifierOptions) {
    this.source = options.notifications ?? browserNotifications;
    this.enabled = options.enabled ?? (() => readText(NOTIFY_CALLS_KEY) === 'on');
    this.now = options.now ?? (() => Date.now());
  }

  /** Resolves once a notification for this call was shown or skipped. */
  ringing(call: RingingCall | null): Promise<void> {
    if (!call) {
      this.key = null;
      return Promise.resolve();
    }
    const key = ringingCallKey(call);
    if (key === this.key) return Promise.resolve();
    this.key = key;
    return this.notify(key, call);
  }

  private async notify(key: string, call: RingingCall): Promise<void> {
    try {
      if (!this.enabled() || this.checking) return;
      if (this.lastShownAt !== null && this.now() - this.lastShownAt < NOTIFY_GUARD_MS) return;
      this.checking = true;
      let outcome: PermissionOutcome;
      try {
        outcome = await checkNotificationPermission(this.source);
      } finally {
        this.checking = false;
      }
      // While the user answered the question, the call may have stopped ringing.
      if (outcome !== 'ok' || this.key !== key) return;
      const facility = this.source();
      if (!facility) return;
      const n = new facility('Eingehender Anruf', {
        body: incomingCallBody(call),
        tag: 'orv-incoming',
        renotify: true,
        requireInteraction: false,
      });
      this.lastShownAt = this.now();
      n.onclick = () => {
        try {
          const r = this.options.focus();
          if (r && typeof (r as PromiseLike<unknown>).then === 'function') (r as PromiseLike<unknown>).then(undefined, () => undefined);
        } catch {
          /* the window stays where it is */
        }
        try {
          n.close();
        } catch {
          /* already gone */
        }
      };
    } catch {
      /* no notification this time */
    }
  }
}
