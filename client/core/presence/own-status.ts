// The user's own status and the values it becomes: for the service, for the
// host's tray icon (where calls outrank the status) and for the status dot.
import type { OwnStatus } from './texts';

export const OWN_STATUSES: readonly OwnStatus[] = ['available', 'busy', 'away', 'offline'];

export function isOwnStatus(value: unknown): value is OwnStatus {
  return typeof value === 'string' && (OWN_STATUSES as readonly string[]).includes(value);
}

const SERVICE_VALUES: Record<OwnStatus, string> = { available: 'free', busy: 'busy', away: 'away', offline: 'offline' };

/** What POST /api/me/presence gets; anything unknown is "free". */
export function serviceValue(status: string): string {
  return isOwnStatus(status) ? SERVICE_VALUES[status] : 'free';
}

/** Which call displays the page shows; the host's presence follows them. */
export interface CallDisplays {
  incoming: boolean;
  active: boolean;
}

export type HostPresence = OwnStatus | 'ringing' | 'in_call';

/** What the host's tray shows: a running call before a ringing one before the own status. */
export function hostValue(status: OwnStatus, calls: CallDisplays): HostPresence {
  if (calls.active) return 'in_call';
  if (calls.incoming) return 'ringing';
  return status;
}

const DOT_CLASSES: Record<string, string> = {
  available: 'pres-free',
  busy: 'pres-ring',
  away: 'pres-away',
  offline: 'pres-offline',
  dnd: 'pres-busy',
  forward: 'pres-wrap',
};

export function statusDotClass(status: string): string {
  return Object.hasOwn(DOT_CLASSES, status) ? DOT_CLASSES[status]! : 'pres-offline';
}
