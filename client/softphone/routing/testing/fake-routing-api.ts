// A service for the reachability state that tests steer: every read answers
// from `answers` (an Error fails it), every write records its arguments and
// waits for the test to settle it, so a test can look at the state while the
// request runs.
import { vi } from 'vitest';
import type { ReachApi } from '../reachability';

export interface PendingWrite {
  op: string;
  args: unknown[];
  resolve(): void;
  reject(): void;
}

export type ReadAnswers = Partial<Record<'dnd' | 'pr' | 'ab' | 'mob' | 'clip' | 'always' | 'busy' | 'noanswer' | 'targets' | 'groups', unknown>>;

export const DEFAULT_READS: ReadAnswers = {
  dnd: { enabled: false },
  pr: { enabled: true },
  ab: { enabled: true },
  mob: { enabled: false, configured: true, mobile_masked: '0171 ••• 89' },
  clip: { clip: null },
  always: { target: null },
  busy: { target: null },
  noanswer: { target: null },
  targets: [
    { number: '201', label: 'Anna Berger', kind: 'extension' },
    { number: '202', label: 'Ben Krause', kind: 'extension' },
    { number: '300', label: 'Vertrieb', kind: 'ring_group' },
  ],
  groups: [
    { number: '300', name: 'Vertrieb', logged_in: true },
    { number: '301', name: 'Support', logged_in: false },
  ],
};

export function fakeRoutingApi(reads: ReadAnswers = {}, opts: { autoSettle?: boolean } = {}) {
  const answers: ReadAnswers = { ...DEFAULT_READS, ...reads };
  const writes: PendingWrite[] = [];
  const read = (key: keyof ReadAnswers, wrap?: (v: unknown) => unknown) =>
    vi.fn(async () => {
      const v = answers[key];
      if (v instanceof Error) throw v;
      return (wrap ? wrap(v) : v) as never;
    });
  const write = (op: string) =>
    vi.fn(
      (...args: unknown[]) =>
        new Promise<never>((resolve, reject) => {
          const w: PendingWrite = { op, args, resolve: () => resolve(undefined as never), reject: () => reject(new Error('failed')) };
          writes.push(w);
          if (opts.autoSettle) w.resolve();
        }),
    );
  const api = {
    dndGet: read('dnd'),
    prGet: read('pr'),
    vmToggleGet: read('ab'),
    mobRingGet: read('mob'),
    clipGet: read('clip'),
    fwdGet: vi.fn(async (type: 'always' | 'busy' | 'noanswer' = 'always') => {
      const v = answers[type];
      if (v instanceof Error) throw v;
      return v as never;
    }),
    fwdTargets: read('targets', (v) => ({ targets: v })),
    groupLogins: read('groups', (v) => ({ groups: v })),
    dndSet: write('dndSet'),
    prSet: write('prSet'),
    vmToggleSet: write('vmToggleSet'),
    mobRingSet: write('mobRingSet'),
    clipSet: write('clipSet'),
    clipClear: write('clipClear'),
    fwdSet: write('fwdSet'),
    fwdClear: write('fwdClear'),
    groupLoginSet: write('groupLoginSet'),
  } satisfies ReachApi;
  /** The oldest write not yet settled. */
  const next = () => {
    const w = writes.shift();
    if (!w) throw new Error('no pending write');
    return w;
  };
  return { api, writes, next, answers };
}
