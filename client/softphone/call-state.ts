// The life of one call record, as one transition function.

export type CallState = 'idle' | 'establishing' | 'ringing' | 'established' | 'terminated';

/** The library's session states, as the call engine hears them. */
export type SessionPhase = 'Initial' | 'Establishing' | 'Established' | 'Terminating' | 'Terminated';

export type CallEvent =
  | { type: 'session'; phase: SessionPhase }
  /** A provisional response to our INVITE (100–199). */
  | { type: 'progress'; code: number };

/** The next state, or "removed" when the record leaves the table. */
export function callTransition(state: CallState, event: CallEvent): CallState | 'removed' {
  if (event.type === 'progress') {
    return state === 'establishing' && event.code >= 180 && event.code <= 189 ? 'ringing' : state;
  }
  switch (event.phase) {
    case 'Terminated':
      return 'removed';
    case 'Terminating':
      return 'terminated';
    case 'Established':
      return state === 'terminated' ? state : 'established';
    case 'Establishing':
      // An answered incoming call passes "Establishing" on its way up; a call
      // already up or ending does not go back.
      return state === 'established' || state === 'terminated' ? state : 'establishing';
    case 'Initial':
      return state === 'terminated' ? state : 'idle';
  }
}

/** A provisional response without a status code counts as ringing. */
export function progressCode(code: number | null | undefined): number {
  return typeof code === 'number' && code > 0 ? code : 180;
}
