// Opening the door of a door station that calls. With the call standing, the
// station's own open code goes over the call as tones; otherwise the service
// is asked to open (it knows the stations' openers). Each step says what
// happened for a few seconds.
import { createStore, type ReadableStore } from '../../core/store';
import { DOOR_TEXTS as T } from './texts';

export interface DoorOpenRequest {
  callId: string;
  /** The other party's number. */
  number: string | null | undefined;
  /** Established and not held. */
  standing: boolean;
  openCode?: string | null;
}

export interface DoorOpenDeps {
  sendDtmfCall(callId: string, tones: string): void;
  intercomOpen(number: string): Promise<unknown>;
  say(text: string): void;
}

function statusOf(e: unknown): number | undefined {
  const s = (e as { status?: unknown } | null)?.status;
  return typeof s === 'number' ? s : undefined;
}

export async function openDoor(r: DoorOpenRequest, deps: DoorOpenDeps): Promise<void> {
  const number = (r.number ?? '').trim();
  if (!number) return;
  if (r.standing && r.openCode) {
    deps.sendDtmfCall(r.callId, r.openCode);
    deps.say(T.codeSent);
    return;
  }
  deps.say(T.opening);
  try {
    await deps.intercomOpen(number);
    deps.say(T.opened);
  } catch (e) {
    if (statusOf(e) === 404) deps.say(r.standing ? T.noOpener : T.notYet);
    else deps.say(T.noAnswer);
  }
}

export const MESSAGE_MS = 5_000;

/** The door opener's messages per call: each stays a while, a newer one replaces it and starts the while again. */
export interface DoorMessages {
  messages: ReadableStore<ReadonlyMap<string, string>>;
  say(callId: string, text: string): void;
}

export function createDoorMessages(holdMs = MESSAGE_MS): DoorMessages {
  const messages = createStore<ReadonlyMap<string, string>>(new Map());
  const timers = new Map<string, ReturnType<typeof setTimeout>>();
  return {
    messages,
    say(callId, text) {
      const old = timers.get(callId);
      if (old !== undefined) clearTimeout(old);
      messages.update((m) => new Map(m).set(callId, text));
      timers.set(
        callId,
        setTimeout(() => {
          timers.delete(callId);
          messages.update((m) => {
            const next = new Map(m);
            next.delete(callId);
            return next;
          });
        }, holdMs),
      );
    },
  };
}
