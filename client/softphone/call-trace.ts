// The page's call trace `__orvoCall`: the last 200 notable steps, for support.
export const CALL_TRACE_LIMIT = 200;

export type CallTraceEntry = { t: number; ev: string } & Record<string, unknown>;

export class CallTrace {
  constructor(
    private readonly target: Record<string, unknown> = window as unknown as Record<string, unknown>,
    private readonly now: () => number = Date.now,
  ) {}

  add(ev: string, data: Record<string, unknown> = {}): void {
    let list = this.target.__orvoCall;
    if (!Array.isArray(list)) {
      list = [];
      this.target.__orvoCall = list;
    }
    const entries = list as CallTraceEntry[];
    entries.push({ ...data, t: this.now(), ev });
    if (entries.length > CALL_TRACE_LIMIT) entries.splice(0, entries.length - CALL_TRACE_LIMIT);
  }
}
