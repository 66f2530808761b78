// Presence for the signed-in page, put together: the own status with its
// automatic away and publishing, the call displays that outrank it on the
// host's tray, and the colleagues' line states. It lives as long as the main
// screen: the line states must be listening before the live channel's first
// snapshot arrives, whether or not a panel shows them.
import type { LiveEventHub } from '../live/live-events';
import { createStore, type ReadableStore, type Store } from '../store';
import type { ColleagueRecord } from './api';
import { createLineStates, type LineStateStore } from './line-states';
import { OwnPresence, type ActivitySource, type Timers } from './own-presence';
import type { CallDisplays } from './own-status';
import { publishPresence, type PresenceSinks } from './presence-publisher';

export interface PresenceDeps {
  activity: ActivitySource;
  live: Pick<LiveEventHub, 'on'>;
  colleagues: ReadableStore<readonly ColleagueRecord[]>;
  sinks: PresenceSinks;
  timers?: Timers;
}

export class Presence {
  readonly own: OwnPresence;
  /** The page's call displays; whoever shows the calls keeps it current. */
  readonly calls: Store<CallDisplays> = createStore<CallDisplays>({ incoming: false, active: false });
  readonly lines: LineStateStore;

  constructor(private readonly deps: PresenceDeps) {
    this.own = new OwnPresence(deps.activity, deps.timers);
    this.lines = createLineStates(deps.live, (ext) => deps.colleagues.get().some((c) => c.ext === ext || c.display_extension === ext));
  }

  /** Tells the call displays; only a change reaches the host. */
  setCalls(calls: CallDisplays): void {
    const now = this.calls.get();
    if (now.incoming !== calls.incoming || now.active !== calls.active) this.calls.set({ incoming: calls.incoming, active: calls.active });
  }

  start(): () => void {
    const stops = [this.lines.start(), this.own.start(), publishPresence(this.own.status, this.calls, this.deps.sinks)];
    return () => stops.forEach((s) => s());
  }
}
