// The caller's dossier for the call card. A ringing call renders its card
// several times (large window, bubble, after every call change), so answers
// are kept for two minutes and one request serves all who ask meanwhile.
import { contactsApi, type CallerContext } from './api';
import { CONTEXT_TEXTS } from './texts';

export const CONTEXT_MAX_AGE_MS = 120_000;

export interface CallerContextLoader {
  load(phone: string, force?: boolean): Promise<CallerContext>;
}

export function createCallerContextLoader(
  fetchContext: (phone: string) => Promise<CallerContext>,
  now: () => number = () => Date.now(),
): CallerContextLoader {
  const answers = new Map<string, { at: number; value: CallerContext }>();
  const underWay = new Map<string, Promise<CallerContext>>();
  /** The newest request per number: an older one that answers late must not replace its answer. */
  const newest = new Map<string, number>();
  let requests = 0;
  return {
    load(phone, force = false) {
      const key = (phone ?? '').trim();
      if (!key) return Promise.reject(new Error(CONTEXT_TEXTS.noNumber));
      if (!force) {
        const kept = answers.get(key);
        if (kept && now() - kept.at < CONTEXT_MAX_AGE_MS) return Promise.resolve(kept.value);
        const running = underWay.get(key);
        if (running) return running;
      }
      const mine = ++requests;
      newest.set(key, mine);
      const request = fetchContext(key)
        .then((value) => {
          if (newest.get(key) === mine) answers.set(key, { at: now(), value });
          return value;
        })
        .finally(() => {
          if (underWay.get(key) === request) underWay.delete(key);
        });
      underWay.set(key, request);
      return request;
    },
  };
}

const pageLoader = createCallerContextLoader((phone) => contactsApi.callContext(phone, 10));

/** The caller's dossier; `force` asks the service even when a fresh answer is kept. */
export function loadCallerContext(phone: string, force = false): Promise<CallerContext> {
  return pageLoader.load(phone, force);
}

/** The call card asks only for numbers of at least 5 digits. */
export function wantsCallerContext(phone: string | null | undefined): boolean {
  return (phone ?? '').replace(/\D/g, '').length >= 5;
}

/** What a failed load shows. */
export function contextError(e: unknown): string {
  return e instanceof Error && e.message ? e.message : CONTEXT_TEXTS.loadFailed;
}

// "Im großen Fenster öffnen": the compact window remembers the number, the
// large window's call card opens the dossier when it shows that number, once.
let toOpen: string | null = null;

export function rememberDossierToOpen(phone: string): void {
  toOpen = (phone ?? '').trim() || null;
}

/** True once for the remembered number; the memory is cleared by that use. */
export function takeDossierToOpen(phone: string | null | undefined): boolean {
  const key = (phone ?? '').trim();
  if (!toOpen || key !== toOpen) return false;
  toOpen = null;
  return true;
}
