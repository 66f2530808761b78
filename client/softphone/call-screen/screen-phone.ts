// The softphone seen through the operations the main screen's call actions need.
import type { Softphone } from '../softphone';
import type { CallScreenPhone } from './call-screen';

/** The softphone's operations as the call displays use them. */
export function screenPhone(p: Softphone | null): CallScreenPhone | null {
  if (!p) return null;
  const c = p.calls;
  return {
    call: (n, name) => p.call(n, name),
    accept: () => c.accept(),
    reject: (o) => c.reject(o),
    hangup: () => c.hangup(),
    hold: () => c.hold(),
    unhold: () => c.unhold(),
    mute: () => c.mute(),
    unmute: () => c.unmute(),
    transfer: (target, id) => p.transfer(target, id),
    getCalls: () => p.getCalls(),
  };
}
