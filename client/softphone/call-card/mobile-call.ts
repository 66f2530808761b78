// What the mobile layout's call screen shows: a consultation pair, or the one
// call of the displays with its status line. The displays also carry calls
// the companion app's native stack handles, which the call table never sees.
import { primaryCall, type CallInfo } from '../call-table';
import type { CallScreenState } from '../call-screen/call-screen';
import { heldPartner, minutesSeconds } from './call-card';
import { CARD_TEXTS as T } from './texts';

export interface ConsultationPair {
  held: CallInfo;
  active: CallInfo;
}

/** A call established or being dialled while another is held. */
export function consultationPair(calls: readonly CallInfo[]): ConsultationPair | null {
  for (const c of calls) {
    const held = heldPartner(c, calls);
    if (held) return { held, active: c };
  }
  return null;
}

export function consultationStatus(pair: ConsultationPair): string {
  return pair.active.state === 'established' ? T.mobile.consultConnected : T.status.dialling;
}

/** The status under the caller on the single-call screen. */
export function mobileStatus(screen: CallScreenState, calls: readonly CallInfo[]): string {
  if (screen.notice) return screen.notice;
  if (screen.incoming) return T.status.ringingOut;
  const p = primaryCall(calls);
  if (p?.held) return T.status.held;
  if (p?.state === 'establishing') return T.status.dialling;
  if (p?.state === 'ringing') return T.status.ringingOut;
  return minutesSeconds(screen.timer);
}

/**
 * The call that rings while another call goes on. The screen's own answer and
 * refusal act on the primary call, which is then the other one, so the
 * buttons must name the ringing call.
 */
export function waitingCall(calls: readonly CallInfo[]): CallInfo | null {
  if (calls.length < 2) return null;
  return calls.find((c) => c.direction === 'in' && c.state === 'ringing') ?? null;
}
