// The calls of one engine start, and which of them the primary controls act on.
import type { CallState } from './call-state';

export interface CallPeer {
  user: string;
  name: string;
}

export interface CallMedia {
  rxRate: number;
  txRate: number;
  farLoss: number | null;
  warn: string | null;
}

export interface CallInfo {
  id: string;
  direction: 'in' | 'out';
  state: CallState;
  peer: CallPeer;
  line: string;
  held: boolean;
  muted: boolean;
  startedAt: number | null;
  media: CallMedia | null;
}

export interface CallRecord<S> extends CallInfo {
  session: S;
}

export type SessionSummaryState = CallState | 'held';

export interface CallSummary {
  sessionState: SessionSummaryState;
  held: boolean;
  muted: boolean;
}

/**
 * First established call that is not held; else the first ringing; else the
 * first establishing; else the first (held) established call.
 */
export function primaryCall<T extends CallInfo>(calls: readonly T[]): T | null {
  return (
    calls.find((c) => c.state === 'established' && !c.held) ??
    calls.find((c) => c.state === 'ringing') ??
    calls.find((c) => c.state === 'establishing') ??
    calls.find((c) => c.state === 'established') ??
    null
  );
}

export function callSummary(calls: readonly CallInfo[]): CallSummary {
  const p = primaryCall(calls);
  if (!p) return { sessionState: 'idle', held: false, muted: false };
  return { sessionState: p.held ? 'held' : p.state, held: p.held, muted: p.muted };
}

export class CallTable<S> {
  private readonly records = new Map<string, CallRecord<S>>();
  private next = 1;

  add(session: S, direction: 'in' | 'out', peer: Partial<CallPeer>, line = ''): CallRecord<S> {
    const id = `c${this.next++}`;
    const record: CallRecord<S> = {
      id,
      session,
      direction,
      state: direction === 'in' ? 'ringing' : 'establishing',
      peer: { user: peer.user ?? '', name: peer.name ?? '' },
      line,
      held: false,
      muted: false,
      startedAt: null,
      media: null,
    };
    this.records.set(id, record);
    return record;
  }

  get(id: string): CallRecord<S> | undefined {
    return this.records.get(id);
  }

  /** Replaces fields of a record; a vanished call is ignored. */
  update(id: string, patch: Partial<Omit<CallInfo, 'id'>>): CallRecord<S> | undefined {
    const current = this.records.get(id);
    if (!current) return undefined;
    const updated = { ...current, ...patch };
    this.records.set(id, updated);
    return updated;
  }

  /** Another SIP session carries this call from now on (a replacing INVITE). */
  swapSession(id: string, session: S, peer: CallPeer): void {
    const current = this.records.get(id);
    if (current) this.records.set(id, { ...current, session, peer: { ...peer } });
  }

  remove(id: string): void {
    this.records.delete(id);
  }

  /** Forgets all calls; ids keep counting. */
  clear(): void {
    this.records.clear();
  }

  get size(): number {
    return this.records.size;
  }

  all(): CallRecord<S>[] {
    return [...this.records.values()];
  }

  /** The published list: fresh copies in table order, without the library's sessions. */
  list(): CallInfo[] {
    return this.all().map(({ session: _session, ...info }) => ({ ...info, peer: { ...info.peer }, media: info.media && { ...info.media } }));
  }

  primary(): CallRecord<S> | null {
    return primaryCall(this.all());
  }

  summary(): CallSummary {
    return callSummary(this.all());
  }
}
