import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { browserActivity, IDLE_MS, OwnPresence, type ActivitySource } from './own-presence';
import type { OwnStatus } from './texts';

function fakeActivity() {
  const activity = new Set<() => void>();
  const visibility = new Set<(hidden: boolean) => void>();
  const source: ActivitySource = {
    onActivity: (cb) => (activity.add(cb), () => activity.delete(cb)),
    onVisibilityChange: (cb) => (visibility.add(cb), () => visibility.delete(cb)),
  };
  return {
    source,
    act: () => activity.forEach((cb) => cb()),
    setHidden: (hidden: boolean) => visibility.forEach((cb) => cb(hidden)),
    listeners: () => activity.size + visibility.size,
  };
}

type Step = `choose ${OwnStatus}` | `wait ${number}` | 'hide' | 'show' | 'activity';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('automatic away', () => {
  // Each step, then the status it must leave.
  const cases: [string, [Step, OwnStatus][]][] = [
    [
      'minimising sets away at once; the first activity after restoring returns to the status before',
      [
        ['choose busy', 'busy'],
        ['hide', 'away'],
        ['show', 'away'],
        ['activity', 'busy'],
      ],
    ],
    [
      'five idle minutes set away, not a millisecond earlier',
      [
        [`wait ${IDLE_MS - 1}`, 'available'],
        ['wait 1', 'away'],
        ['activity', 'available'],
      ],
    ],
    [
      'activity starts the five minutes again',
      [
        ['wait 200000', 'available'],
        ['activity', 'available'],
        ['wait 200000', 'available'],
        ['wait 100000', 'away'],
      ],
    ],
    [
      'the page becoming visible starts the five minutes again',
      [
        ['wait 200000', 'available'],
        ['show', 'available'],
        ['wait 200000', 'available'],
        ['wait 100000', 'away'],
      ],
    ],
    [
      'after returning from away the timer runs again',
      [
        ['hide', 'away'],
        ['activity', 'available'],
        [`wait ${IDLE_MS}`, 'away'],
      ],
    ],
    [
      '"Feierabend" stays offline through idleness, hiding and activity',
      [
        ['choose offline', 'offline'],
        [`wait ${IDLE_MS}`, 'offline'],
        ['hide', 'offline'],
        ['activity', 'offline'],
        [`wait ${IDLE_MS * 3}`, 'offline'],
      ],
    ],
    [
      'a hand-chosen "Abwesend" without an automatic one before returns to available',
      [
        ['choose busy', 'busy'],
        ['choose away', 'away'],
        ['activity', 'available'],
      ],
    ],
    [
      'a hand-chosen "Abwesend" returns to the last automatically remembered status',
      [
        ['choose busy', 'busy'],
        [`wait ${IDLE_MS}`, 'away'],
        ['activity', 'busy'],
        ['choose available', 'available'],
        ['choose away', 'away'],
        ['activity', 'busy'],
      ],
    ],
    [
      'going idle while already away keeps what was remembered',
      [
        ['choose busy', 'busy'],
        ['hide', 'away'],
        [`wait ${IDLE_MS}`, 'away'],
        ['hide', 'away'],
        ['activity', 'busy'],
      ],
    ],
  ];

  it.each(cases)('%s', (_name, steps) => {
    const env = fakeActivity();
    const own = new OwnPresence(env.source);
    const stop = own.start();
    steps.forEach(([step, expected], i) => {
      if (step.startsWith('choose ')) own.choose(step.slice(7) as OwnStatus);
      else if (step.startsWith('wait ')) vi.advanceTimersByTime(Number(step.slice(5)));
      else if (step === 'hide') env.setHidden(true);
      else if (step === 'show') env.setHidden(false);
      else env.act();
      expect([i, step, own.get().status]).toEqual([i, step, expected]);
    });
    stop();
  });

  it('starts available and, once stopped, neither listens nor goes away', () => {
    const env = fakeActivity();
    const own = new OwnPresence(env.source);
    expect(own.status.get()).toBe('available');
    const stop = own.start();
    stop();
    expect(env.listeners()).toBe(0);
    vi.advanceTimersByTime(IDLE_MS * 2);
    expect(own.get().status).toBe('available');
    expect(vi.getTimerCount()).toBe(0);
  });
});

describe('browserActivity', () => {
  it('hears the user on the window and the visibility of the document', () => {
    let visibility: DocumentVisibilityState = 'visible';
    const doc = Object.defineProperty(new EventTarget(), 'visibilityState', { get: () => visibility });
    const win = new EventTarget();
    const source = browserActivity(win as unknown as Window, doc as unknown as Document);
    const act = vi.fn();
    const seen: boolean[] = [];
    const offA = source.onActivity(act);
    const offV = source.onVisibilityChange((h) => seen.push(h));
    for (const type of ['mousemove', 'keydown', 'mousedown', 'touchstart', 'wheel']) win.dispatchEvent(new Event(type));
    win.dispatchEvent(new Event('scroll'));
    expect(act).toHaveBeenCalledTimes(5);
    visibility = 'hidden';
    doc.dispatchEvent(new Event('visibilitychange'));
    visibility = 'visible';
    doc.dispatchEvent(new Event('visibilitychange'));
    expect(seen).toEqual([true, false]);
    offA();
    offV();
    win.dispatchEvent(new Event('mousemove'));
    doc.dispatchEvent(new Event('visibilitychange'));
    expect(act).toHaveBeenCalledTimes(5);
    expect(seen).toHaveLength(2);
  });
});
