import { afterEach, expect, it, vi } from 'vitest';
import { LiveEventHub } from '../live/live-events';
import { createStore } from '../store';
import type { ColleagueRecord } from './api';
import { IDLE_MS, type ActivitySource } from './own-presence';
import { Presence } from './presence';

afterEach(() => vi.useRealTimers());

// The pieces together: what the host and the service hear from one page's life.
it('publishes the start, a minimised window, a call and its end, and follows the colleagues', () => {
  vi.useFakeTimers();
  let hide: (hidden: boolean) => void = () => undefined;
  let act: () => void = () => undefined;
  const activity: ActivitySource = {
    onActivity: (cb) => ((act = cb), () => (act = () => undefined)),
    onVisibilityChange: (cb) => ((hide = cb), () => (hide = () => undefined)),
  };
  const host: string[] = [];
  const service: string[] = [];
  const live = new LiveEventHub();
  const presence = new Presence({
    activity,
    live,
    colleagues: createStore<readonly ColleagueRecord[]>([{ id: 1, ext: '201', display_extension: '21', name: 'Anna' }]),
    sinks: { setMyPresence: async (s) => service.push(s), setHostPresence: (s) => void host.push(s) },
  });
  const stop = presence.start();
  hide(true);
  act();
  presence.setCalls({ incoming: true, active: false });
  presence.setCalls({ incoming: true, active: false });
  presence.setCalls({ incoming: false, active: true });
  presence.setCalls({ incoming: false, active: false });
  live.dispatch({ type: 'presence.delta', ext: '21', state: 'ringing' });
  live.dispatch({ type: 'presence.delta', ext: '999', state: 'ringing' });
  expect(host).toEqual(['available', 'away', 'available', 'ringing', 'in_call', 'available']);
  expect(service).toEqual(['free', 'away', 'free']);
  expect(presence.lines.get()).toEqual({ '21': 'ring' });
  stop();
  vi.advanceTimersByTime(IDLE_MS);
  live.dispatch({ type: 'presence.delta', ext: '201', state: 'in_call' });
  expect([presence.own.get().status, presence.lines.get()]).toEqual(['available', { '21': 'ring' }]);
});
