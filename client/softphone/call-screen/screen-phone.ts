// The softphone seen through the operations the main screen's call actions need.
import type { Softphone } from '../softphone';
import type { CallScreenPhone } from './call-screen';

/** The softphone's operations as the call displays use them. */
export function screenPhone(p: Softphone | null): CallScreenPhone | null {
  if (!p) return null;
  // The softphone's own primary operations: inside the companion app they
  // ask its native stack first.
  return {
    call: (n, name) => p.call(n, name),
    accept: () => p.accept(),
    reject: (o) => p.reject(o),
    hangup: () => p.hangup(),
    hold: () => p.hold(),
    unhold: () => p.unhold(),
    mute: () => p.mute(),
    unmute: () => p.unmute(),
    transfer: (target, id) => p.transfer(target, id),
    getCalls: () => p.getCalls(),
    registration: p.registration,
  };
}
