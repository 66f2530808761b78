// What the page does around a ringing or running call besides the call
// itself: the ringtone, the window, and the summary the window modes need.
import type { CallSummary as WindowCallSummary } from '../../core/window-modes';
import type { CallsSnapshot } from '../call-engine';
import { primaryCall, type CallInfo } from '../call-table';
import type { CallScreenState } from './call-screen';

export interface RingingTones {
  startRinging(o: { internal: boolean }): void;
  stopRinging(): void;
}

const ringsHere = (c: CallInfo) => c.direction === 'in' && c.state === 'ringing';

/** The first inbound call that rings, or null. */
export function ringingCall(snapshot: CallsSnapshot) {
  return snapshot.calls.find(ringsHere) ?? null;
}

/**
 * The call the bubble's card shows. A call that rings for the user comes
 * before the primary call: the bubble opens for it, and while another call
 * goes on it could not be answered there otherwise.
 */
export function bubbleCall(calls: readonly CallInfo[]): CallInfo | null {
  return calls.find(ringsHere) ?? primaryCall(calls);
}

/** Internal callers are extensions: one to three digits. */
export function isInternalNumber(number: string): boolean {
  return /^[0-9]{1,3}$/.test(number);
}

export function windowSummary(snapshot: CallsSnapshot, screen: CallScreenState): WindowCallSummary {
  const ringing = ringingCall(snapshot) !== null;
  return {
    ringing,
    incoming: ringing || screen.incoming !== null,
    active: snapshot.calls.some((c) => c.state === 'established') || screen.active !== null,
    any: snapshot.calls.length > 0 || screen.active !== null || screen.incoming !== null,
  };
}

/**
 * Rings while an inbound call rings and stops as soon as none does. The
 * melody is picked when ringing starts; a second caller during the ring does
 * not change it.
 */
export class RingtoneFollower {
  private ringing = false;

  constructor(private readonly tones: RingingTones) {}

  update(snapshot: CallsSnapshot): void {
    const call = ringingCall(snapshot);
    try {
      if (call && !this.ringing) {
        this.ringing = true;
        this.tones.startRinging({ internal: isInternalNumber(call.peer.user) });
      } else if (!call && this.ringing) {
        this.ringing = false;
        this.tones.stopRinging();
      }
    } catch {
      // A phone without sound still shows the call.
    }
  }

  stop(): void {
    if (!this.ringing) return;
    this.ringing = false;
    try {
      this.tones.stopRinging();
    } catch {
      // As above.
    }
  }
}
