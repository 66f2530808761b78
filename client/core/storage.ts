// Local storage behind wrappers: private windows, full quotas and disabled
// storage throw on access, and a setting that cannot be read or written must
// never take the client down. Every failure yields the caller's default.

export interface KeyValueStore {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  removeItem(key: string): void;
}

function defaultStore(): KeyValueStore | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null; // the getter itself throws where storage is disabled
  }
}

let override: KeyValueStore | null | undefined;

/** Tests swap the store; `undefined` restores the browser's own. */
export function replaceStore(store: KeyValueStore | null | undefined): void {
  override = store;
}

function store(): KeyValueStore | null {
  return override === undefined ? defaultStore() : override;
}

export function readText(key: string): string | null {
  try {
    return store()?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

/** Returns whether the value was stored. */
export function writeText(key: string, value: string): boolean {
  try {
    const s = store();
    if (!s) return false;
    s.setItem(key, value);
    return true;
  } catch {
    return false;
  }
}

export function remove(key: string): void {
  try {
    store()?.removeItem(key);
  } catch {
    /* nothing to undo */
  }
}

/** Parsed JSON, or undefined when absent, unreadable or not JSON. */
export function readJson(key: string): unknown {
  const text = readText(key);
  if (text === null) return undefined;
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return undefined;
  }
}

export function writeJson(key: string, value: unknown): boolean {
  let text: string;
  try {
    text = JSON.stringify(value);
  } catch {
    return false;
  }
  return writeText(key, text);
}
