// The per-call operations the call cards trigger, on whatever softphone the
// page has at the time of the click (it changes with sign-in and account).
import type { Softphone } from '../softphone';

/** The per-call operations of the call cards. */
export interface PhoneActions {
  answer(id: string): void;
  reject(id: string): void;
  /** Resolves once the hang-up went out; its errors are swallowed like the engine's. */
  hangup(id: string): Promise<void>;
  hold(id: string, on: boolean): void;
  mute(id: string, on: boolean): void;
  dtmf(id: string, key: string): void;
  /** Sends tones on a call without the local key tone (a door's open code). */
  sendDtmf(id: string, tones: string): void;
  transfer(id: string, target: string): Promise<void>;
  connect(heldId: string, consultId: string): Promise<void>;
  /** Refuses a ringing call with "busy", which sends the caller to the mailbox. */
  voicemail(id: string): void;
  /** Holds every other established call, then resumes this one. */
  switchTo(id: string): Promise<void>;
  /** Takes a held call back without touching the others. */
  resume(id: string): Promise<void>;
}

export interface PhoneActionDeps {
  /** Answering from the page brings the window forward or leaves the bubble. */
  answeredFromUi(): void | Promise<void>;
  playKeyTone?(key: string): void;
}

type ActionPhone = Pick<
  Softphone,
  'answerCall' | 'rejectCall' | 'hangupCall' | 'setHoldCall' | 'muteCall' | 'sendDtmfCall' | 'transfer' | 'attendedTransfer' | 'switchTo'
>;

export function phoneActions(phone: () => ActionPhone | null, deps: PhoneActionDeps): PhoneActions {
  const quiet = (p: Promise<unknown> | undefined) => void p?.catch(() => undefined);
  const needed = (why: string) => {
    const p = phone();
    if (!p) throw new Error(why);
    return p;
  };
  return {
    answer: (id) => {
      quiet(Promise.resolve(deps.answeredFromUi()));
      quiet(phone()?.answerCall(id));
    },
    reject: (id) => quiet(phone()?.rejectCall(id)),
    voicemail: (id) => quiet(phone()?.rejectCall(id, { toVoicemail: true })),
    hangup: async (id) => {
      try {
        await phone()?.hangupCall(id);
      } catch {
        // The session's own events tell the cards what happened.
      }
    },
    hold: (id, on) => quiet(phone()?.setHoldCall(id, on)),
    mute: (id, on) => phone()?.muteCall(id, on),
    dtmf: (id, key) => {
      try {
        deps.playKeyTone?.(key);
      } catch {
        // The tone is feedback only.
      }
      phone()?.sendDtmfCall(id, key);
    },
    sendDtmf: (id, tones) => phone()?.sendDtmfCall(id, tones),
    transfer: async (id, target) => needed('kein aktives Gespräch').transfer(target, id),
    connect: async (heldId, consultId) => needed('Gespräche fehlen').attendedTransfer(heldId, consultId),
    switchTo: async (id) => needed('kein aktives Gespräch').switchTo(id),
    resume: async (id) => needed('kein aktives Gespräch').setHoldCall(id, false),
  };
}
