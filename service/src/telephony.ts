/**
 * The calls and registrations of one company as the registrar reports them,
 * and the line state of each extension derived from them.
 *
 * Reports may come late, twice or out of order (Kamailio's workers report
 * independently), and the service may start in the middle of a call. So each
 * report carries the whole call identity, a leg only ever moves forward
 * (ringing → talking → gone), and an ended call stays ended.
 */

/** What the registrar saw happen. `ext` of ring/answer is the extension of the branch that rang or answered. */
export type CallReport =
  | { ev: 'start'; call: string; from: string; to: string; fromName?: string; shown?: string; line?: string; at: number }
  | { ev: 'ring'; call: string; from: string; to: string; ext: string; at: number }
  | { ev: 'answer'; call: string; from: string; to: string; ext: string; at: number }
  | { ev: 'end'; call: string; at: number }
  /** A phone stopped ringing while the call goes on elsewhere (forwarded on no answer or busy). */
  | { ev: 'unring'; call: string; ext: string; at: number };

/** Line states as the service sends them in presence events. */
export type LineState = 'free' | 'ringing' | 'in_call' | 'offline';

export type LegPhase = 'ringing' | 'talking';

/** What colleagues' call boards show of one extension's call. */
export interface BoardEntry {
  state: LegPhase;
  callId: string;
  otherNumber: string;
  otherName: string | null;
  /** One ringing of the call at this extension: a later ringing of another call differs. */
  ringChannel: string;
  since: number;
}

export interface Leg {
  ext: string;
  /** The caller's leg or one of the extensions the call rings at. */
  side: 'caller' | 'callee';
  phase: LegPhase;
  /** Where this leg rings or talks to: the callee's number for the caller, the caller's for a callee. */
  otherNumber: string;
  otherName: string | null;
  since: number;
}

export interface Call {
  id: string;
  from: string;
  fromName: string | null;
  /**
   * The caller's number as the called side sees it: "anonymous" when the
   * caller hides it, a presented number of the company, or null for the
   * caller's own extension. Whoever is called learns no more than that.
   */
  shown: string | null;
  /** The number dialled (an extension, or a group that rings several). */
  to: string;
  startedAt: number;
  answeredBy: string | null;
  legs: Map<string, Leg>;
  /** The outgoing line's label when the caller dialled through one. */
  line?: string | null;
}

// Ended calls are remembered for late reports about them; a few minutes are
// far more than any report is late.
const ENDED_KEPT_MS = 5 * 60_000;

export class CompanyLines {
  readonly calls = new Map<string, Call>();
  readonly #ended = new Map<string, number>();
  /** Extensions with at least one registered device; null while the registrar has told nothing. */
  #registered: Set<string> | null = null;
  /**
   * When the registrar saw what is known of each extension's registration: a
   * whole list taken before a REGISTER may arrive after it, and two REGISTERs
   * handled by different workers may arrive in either order.
   */
  readonly #registeredAt = new Map<string, number>();

  /** Applies a call report; returns the extensions whose legs changed. */
  apply(r: CallReport): Set<string> {
    const touched = new Set<string>();
    if (this.#ended.has(r.call)) return touched;
    if (r.ev === 'end') {
      const call = this.calls.get(r.call);
      this.#ended.set(r.call, r.at);
      this.#forgetOldEnded(r.at);
      if (!call) return touched;
      this.calls.delete(r.call);
      for (const ext of call.legs.keys()) touched.add(ext);
      return touched;
    }
    if (r.ev === 'unring') {
      const call = this.calls.get(r.call);
      const leg = call?.legs.get(r.ext);
      if (call && leg?.side === 'callee' && leg.phase === 'ringing') {
        call.legs.delete(r.ext);
        touched.add(r.ext);
      }
      return touched;
    }
    let call = this.calls.get(r.call);
    if (!call) {
      call = {
        id: r.call,
        from: r.from,
        fromName: r.ev === 'start' ? (r.fromName ?? null) : null,
        shown: r.ev === 'start' ? (r.shown ?? null) : null,
        line: r.ev === 'start' ? (r.line ?? null) : null,
        to: r.to,
        startedAt: r.at,
        answeredBy: null,
        legs: new Map(),
      };
      this.calls.set(r.call, call);
      // The caller is on the line from the moment the call is placed.
      call.legs.set(r.from, this.#leg(call, r.from, 'caller', r.at));
      touched.add(r.from);
    } else if (r.ev === 'start') {
      if (r.fromName && !call.fromName) call.fromName = r.fromName;
      if (r.shown && !call.shown) call.shown = r.shown;
      if (r.line && !call.line) call.line = r.line;
    }
    if (r.ev === 'ring' && call.answeredBy === null && !call.legs.has(r.ext)) {
      call.legs.set(r.ext, this.#leg(call, r.ext, 'callee', r.at));
      touched.add(r.ext);
    }
    if (r.ev === 'answer' && call.answeredBy === null) {
      call.answeredBy = r.ext;
      // The other branches of a group call stop ringing: the registrar
      // cancels them.
      for (const leg of [...call.legs.values()]) {
        if (leg.side === 'callee' && leg.ext !== r.ext) {
          call.legs.delete(leg.ext);
          touched.add(leg.ext);
        }
      }
      if (!call.legs.has(r.ext)) call.legs.set(r.ext, this.#leg(call, r.ext, 'callee', r.at));
      for (const leg of call.legs.values()) {
        leg.phase = 'talking';
        leg.since = r.at;
        if (leg.side === 'caller') leg.otherNumber = r.ext;
        touched.add(leg.ext);
      }
    }
    return touched;
  }

  /**
   * The registered extensions, as the registrar's whole list taken at `at`;
   * what it learnt later of an extension stays. Returns the extensions whose
   * registration changed (all listed ones when nothing was known).
   */
  setRegistered(exts: Iterable<string>, at: number): Set<string> {
    const listed = new Set(exts);
    const changed = new Set<string>();
    if (!this.#registered) {
      this.#registered = new Set();
      for (const e of listed) changed.add(e);
    }
    for (const e of new Set([...listed, ...this.#registered])) {
      if (this.#set(e, listed.has(e), at)) changed.add(e);
    }
    return changed;
  }

  /** One extension registered or gone at `at`; returns whether that changed anything. */
  setOneRegistered(ext: string, registered: boolean, at: number): boolean {
    this.#registered ??= new Set();
    return this.#set(ext, registered, at);
  }

  #set(ext: string, registered: boolean, at: number): boolean {
    const set = this.#registered!;
    if ((this.#registeredAt.get(ext) ?? -Infinity) > at) return false;
    this.#registeredAt.set(ext, at);
    if (set.has(ext) === registered) return false;
    if (registered) set.add(ext);
    else set.delete(ext);
    return true;
  }

  /** The registrar is out of reach: nothing it said is known to hold any more. */
  clear(): Set<string> {
    const touched = new Set<string>();
    for (const call of this.calls.values()) for (const ext of call.legs.keys()) touched.add(ext);
    for (const ext of this.#registered ?? []) touched.add(ext);
    this.calls.clear();
    this.#registered = null;
    this.#registeredAt.clear();
    return touched;
  }

  /** The legs of an extension, talking ones first, then the oldest first. */
  legsOf(ext: string): Leg[] {
    const legs: Leg[] = [];
    for (const call of this.calls.values()) {
      const leg = call.legs.get(ext);
      if (leg) legs.push(leg);
    }
    return legs.sort((a, b) => (a.phase === b.phase ? a.since - b.since : a.phase === 'talking' ? -1 : 1));
  }

  /**
   * The line state of an extension, or null when the calls and registrations
   * say nothing and the user's own status decides (registered and idle, or
   * the registrar has not reported yet).
   */
  lineState(ext: string): Exclude<LineState, 'free'> | null {
    const legs = this.legsOf(ext);
    // A caller is busy on the line while the far end rings, not ringing
    // himself: "ringing" offers colleagues to pick the call up at his phone,
    // where nothing rings. The call board leaves him out until the answer.
    if (legs.some((l) => l.phase === 'talking' || l.side === 'caller')) return 'in_call';
    if (legs.length > 0) return 'ringing';
    if (this.#registered && !this.#registered.has(ext)) return 'offline';
    return null;
  }

  /**
   * The call a colleague's call board shows for an extension: the one it
   * talks in, else the oldest ringing at it; null without one. A caller
   * whose call still rings at the far end has no entry: he is neither
   * ringing (there is nothing to pick up at his phone) nor talking yet.
   */
  boardEntry(ext: string): BoardEntry | null {
    let best: { call: Call; leg: Leg } | null = null;
    for (const call of this.calls.values()) {
      const leg = call.legs.get(ext);
      if (!leg || (leg.side === 'caller' && leg.phase === 'ringing')) continue;
      if (!best || (leg.phase === best.leg.phase ? leg.since < best.leg.since : leg.phase === 'talking')) best = { call, leg };
    }
    if (!best) return null;
    const { call, leg } = best;
    return {
      state: leg.phase,
      callId: call.id,
      otherNumber: leg.otherNumber,
      otherName: leg.otherName,
      ringChannel: `${call.id}/${ext}`,
      since: leg.since,
    };
  }

  #leg(call: Call, ext: string, side: Leg['side'], at: number): Leg {
    return side === 'caller'
      ? { ext, side, phase: 'ringing', otherNumber: call.to, otherName: null, since: at }
      : { ext, side, phase: 'ringing', otherNumber: callerNumberShown(call), otherName: callerNameShown(call), since: at };
  }

  #forgetOldEnded(now: number): void {
    for (const [id, at] of this.#ended) {
      if (now - at <= ENDED_KEPT_MS) break;
      this.#ended.delete(id);
    }
  }
}

/** The caller's number as the called side may see it. */
export function callerNumberShown(call: Pick<Call, 'from' | 'shown'>): string {
  return call.shown ?? call.from;
}

/** The caller's name as the called side may see it: none for a hidden number. */
export function callerNameShown(call: Pick<Call, 'fromName' | 'shown'>): string | null {
  return call.shown === 'anonymous' ? null : call.fromName;
}
