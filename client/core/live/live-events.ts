// Live events from the service and the handlers that act on them. The core
// knows the event types; the parts that act on them register here.

export interface PresenceSnapshotEvent {
  type: 'presence.snapshot';
  /** Extension → state. */
  entries: Record<string, string>;
}

export interface PresenceDeltaEvent {
  type: 'presence.delta';
  ext: string;
  state: string;
}

export interface CallboardEntry {
  state?: string;
  callId?: string;
  otherNumber?: string;
  otherName?: string;
  ringChannel?: string;
  since?: number | string;
}

export interface CallboardSnapshotEvent {
  type: 'callboard.snapshot';
  entries: Record<string, CallboardEntry>;
}

export interface CallboardDeltaEvent {
  type: 'callboard.delta';
  ext: string;
  /** Absent or null removes the entry. */
  entry?: CallboardEntry | null;
}

export interface CallIncomingEvent {
  type: 'call.incoming';
  contact?: { display_name?: string; id?: number; organization_name?: string } | null;
  phone_e164?: string | null;
  phone_raw?: string | null;
  subsystem_ref?: string | null;
}

export interface CallEndedEvent {
  type: 'call.ended';
}

export interface VoicemailNewEvent {
  type: 'voicemail.new';
}

/** A notice for the signed-in user was stored; the list has it on its next load. */
export interface NotificationNewEvent {
  type: 'notification.new';
}

export type ChatEventType = 'chat.message' | 'chat.read' | 'chat.reaction' | 'chat.poll';

export interface ChatEvent {
  type: ChatEventType;
  [key: string]: unknown;
}

/** Any type beginning with "task.". */
export interface TaskEvent {
  type: `task.${string}`;
  [key: string]: unknown;
}

export interface LiveEventMap {
  'presence.snapshot': PresenceSnapshotEvent;
  'presence.delta': PresenceDeltaEvent;
  'callboard.snapshot': CallboardSnapshotEvent;
  'callboard.delta': CallboardDeltaEvent;
  'call.incoming': CallIncomingEvent;
  'call.ended': CallEndedEvent;
  'voicemail.new': VoicemailNewEvent;
  'notification.new': NotificationNewEvent;
  'chat.message': ChatEvent;
  'chat.read': ChatEvent;
  'chat.reaction': ChatEvent;
  'chat.poll': ChatEvent;
}

export type LiveEventType = keyof LiveEventMap;

const CHAT_TYPES: readonly string[] = ['chat.message', 'chat.read', 'chat.reaction', 'chat.poll'] satisfies ChatEventType[];

type Handler = (event: never) => void;

/** One per page: the live channel feeds it, the parts of the client listen. */
export class LiveEventHub {
  private readonly byType = new Map<string, Set<Handler>>();
  private readonly taskHandlers = new Set<(event: TaskEvent) => void>();
  private readonly reopenHandlers = new Set<() => void>();

  constructor(private readonly log: Pick<Console, 'warn'> = console) {}

  on<T extends LiveEventType>(type: T, handler: (event: LiveEventMap[T]) => void): () => void {
    let set = this.byType.get(type);
    if (!set) {
      set = new Set();
      this.byType.set(type, set);
    }
    set.add(handler as Handler);
    return () => set.delete(handler as Handler);
  }

  /** Every event whose type begins with "task.". */
  onTask(handler: (event: TaskEvent) => void): () => void {
    this.taskHandlers.add(handler);
    return () => this.taskHandlers.delete(handler);
  }

  /** The channel is open again after a loss: reload what events would have changed (contacts, history). */
  onReopen(handler: () => void): () => void {
    this.reopenHandlers.add(handler);
    return () => this.reopenHandlers.delete(handler);
  }

  dispatch(event: Record<string, unknown>): void {
    const type = event['type'];
    if (typeof type !== 'string') return;
    const handlers: Handler[] = [...(this.byType.get(type) ?? [])];
    if (type.startsWith('task.')) handlers.push(...(this.taskHandlers as Set<Handler>));
    for (const h of handlers) this.guard(() => (h as (e: unknown) => void)(event), type);
  }

  reopened(): void {
    for (const h of [...this.reopenHandlers]) this.guard(h, 'reopen');
  }

  // One failing handler must not keep the others from their event.
  private guard(fn: () => void, what: string): void {
    try {
      fn();
    } catch (e) {
      this.log.warn(`[live] Handler für ${what} fehlgeschlagen`, e);
    }
  }
}

/** Chat and task events go on as page events "orvo:chat" and "orvo:task", the event as detail. */
export function redispatchToPage(hub: LiveEventHub, target: EventTarget): () => void {
  const toPage = (name: string) => (event: unknown) => target.dispatchEvent(new CustomEvent(name, { detail: event }));
  const chat = toPage('orvo:chat');
  const stops = CHAT_TYPES.map((t) => hub.on(t as ChatEventType, chat));
  stops.push(hub.onTask(toPage('orvo:task')));
  return () => stops.forEach((s) => s());
}

export const liveEvents = new LiveEventHub();
