// The anonymous-call switch: withholds the own number ("*31") on every call
// until the user turns it off again, across reloads.
import { readText, remove, writeText } from '../../core/storage';
import { createStore, type Store } from '../../core/store';
import { DIALING_TEXTS as T } from './texts';

export const CLIR_NEXT_KEY = 'tavrin:clirNext';

export interface AnonSwitch {
  readonly on: Store<boolean>;
  set(on: boolean): void;
  toggle(): void;
}

export function createAnonSwitch(): AnonSwitch {
  const on = createStore(readText(CLIR_NEXT_KEY) === '1');
  const set = (next: boolean) => {
    if (next) writeText(CLIR_NEXT_KEY, '1');
    else remove(CLIR_NEXT_KEY);
    on.set(next);
  };
  return { on, set, toggle: () => set(!on.get()) };
}

/** One switch for the page: the dial field and the dial pad show the same state. */
export const anonSwitch = createAnonSwitch();

export function anonTitle(on: boolean): string {
  return on ? T.anonOn : T.anonOff;
}
