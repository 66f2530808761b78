// One call of the call table as the tests of its views and models need it;
// each test names only what matters to it.
import type { CallInfo } from '../call-table';

export function callInfo(more: Partial<CallInfo> = {}): CallInfo {
  return {
    id: 'c1',
    direction: 'in',
    state: 'established',
    peer: { user: '0301234567', name: 'Bea Brandt' },
    line: '',
    held: false,
    muted: false,
    startedAt: null,
    media: null,
    ...more,
  };
}
