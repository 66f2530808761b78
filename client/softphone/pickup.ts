// Call pickup as the phone sees it. The telephone system cannot bridge a
// call, so dialling the pickup code makes it add this phone as one more
// branch of the ringing call: an INVITE marked "X-Orvo-Pickup" with the
// extension it rang at, while our own INVITE ends "487 Picked Up". Only an
// INVITE the user asked for by dialling the code moments before is answered
// without ringing; the system strips the header from what phones send, and
// this check keeps a stray marked INVITE from answering itself.
import { DEFAULT_PICKUP_CODE } from '../core/presence/extension-panel';
import { stripNumber } from './dial-number';

export { DEFAULT_PICKUP_CODE };
export const PICKUP_HEADER = 'X-Orvo-Pickup';
/** Any call ringing in the user's ring groups. */
export const GROUP_PICKUP = '*8';
/**
 * How long after the dial a marked INVITE is still answered at once. The
 * system sends it before it answers the dial itself, within milliseconds;
 * ten seconds cover a slow link without leaving the door open for long.
 */
export const PICKUP_WINDOW_MS = 10_000;

/**
 * The extension a dialled number picks a call up from, "" for the group
 * pickup "*8", or null when the number is no pickup.
 */
export function pickupTarget(number: string, code: string = DEFAULT_PICKUP_CODE): string | null {
  const dialled = stripNumber(number);
  if (dialled === GROUP_PICKUP) return '';
  const prefix = stripNumber(code) || DEFAULT_PICKUP_CODE;
  const rest = dialled.startsWith(prefix) ? dialled.slice(prefix.length) : '';
  return /^[0-9]+$/.test(rest) ? rest : null;
}

/** The final answer to an outgoing INVITE that refused it. */
export interface Refusal {
  code: number;
  reason: string;
  /** The "X-Orvo-Pickup" header: the Call-ID of the call taken over. */
  pickup: string;
}

/** Our pickup dial did its job: the picked call now comes to us as a new INVITE. */
export function isPickedUp(r: Refusal): boolean {
  return r.code === 487 && (r.reason.trim().toLowerCase() === 'picked up' || r.pickup !== '');
}

/** One pickup the user dialled, waiting for its INVITE. */
export class PickupExpectation {
  private expected: { ext: string; until: number; callId: string | null } | null = null;

  constructor(private readonly now: () => number = Date.now) {}

  /** `ext` "" takes a call from any extension (group pickup). */
  arm(ext: string, callId: string | null = null): void {
    this.expected = { ext, until: this.now() + PICKUP_WINDOW_MS, callId };
  }

  /** The dial's own call, once it has an id. */
  bind(callId: string): void {
    if (this.expected && this.expected.callId === null) this.expected.callId = callId;
  }

  /** The dial failed or was refused for another reason than the pickup: nothing is coming. */
  disarm(callId?: string): void {
    if (!this.expected) return;
    if (callId === undefined || this.expected.callId === callId) this.expected = null;
  }

  /**
   * Whether an INVITE with this "X-Orvo-Pickup" value is the one the user
   * asked for. A match uses up the expectation: one dial, one answer.
   */
  take(header: string | null | undefined): boolean {
    const e = this.expected;
    const rang = (header ?? '').trim();
    if (!e || !rang) return false;
    if (this.now() > e.until) {
      this.expected = null;
      return false;
    }
    if (e.ext !== '' && e.ext !== rang) return false;
    this.expected = null;
    return true;
  }
}
