// The dictation library is a stand-alone script the page loads only when
// someone dictates. Everyone who asks meanwhile shares one load; a failed
// load is forgotten, so the next attempt tries again instead of failing for
// the rest of the session.
import type { ORVDictateApi } from '../../vendor/orv-dictate/dictate';

export type { ORVDictateApi, SessionOptions } from '../../vendor/orv-dictate/dictate';

export const DICTATE_SCRIPT = '/vendor/orv-dictate.js';
export const DICTATE_LOAD_FAILED = 'orv-dictate nicht ladbar';

interface DictateGlobals {
  ORVDictate?: ORVDictateApi;
}

/** Adds a script tag and settles when it has run or failed. */
export type ScriptInjector = (src: string) => Promise<void>;

export const injectScript: ScriptInjector = (src) =>
  new Promise((resolve, reject) => {
    const script = document.createElement('script');
    script.src = src;
    script.async = true;
    script.onload = () => resolve();
    script.onerror = () => {
      script.remove();
      reject(new Error(DICTATE_LOAD_FAILED));
    };
    document.head.appendChild(script);
  });

export function createDictateLoader(win: DictateGlobals, inject: ScriptInjector): () => Promise<ORVDictateApi> {
  let pending: Promise<ORVDictateApi> | null = null;
  return () => {
    if (win.ORVDictate) return Promise.resolve(win.ORVDictate);
    pending ??= inject(DICTATE_SCRIPT).then(
      () => {
        if (!win.ORVDictate) throw new Error(DICTATE_LOAD_FAILED);
        return win.ORVDictate;
      },
      () => {
        throw new Error(DICTATE_LOAD_FAILED);
      },
    );
    const mine = pending;
    mine.catch(() => {
      if (pending === mine) pending = null;
    });
    return mine;
  };
}

/** The page's library, loaded on first use. */
export const loadDictate = createDictateLoader(window as DictateGlobals, injectScript);
