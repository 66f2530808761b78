// "Nach Update suchen": the page fetches itself afresh. The service worker
// would otherwise answer the reload from its precache with the old build, so
// every registration goes, then every cache, then the page reloads. The
// desktop program is not touched; it has its own updater.

export interface ClientRefreshEnv {
  /** Absent where the page has no service workers (the host's origin, insecure pages). */
  serviceWorker?: { getRegistrations(): Promise<readonly { unregister(): Promise<boolean> }[]> } | null;
  caches?: { keys(): Promise<string[]>; delete(name: string): Promise<boolean> } | null;
  reload(): void;
}

/**
 * A step that fails (a registration already gone, a cache in use) does not
 * stop the reload: the user asked for a fresh page, and a reload still
 * fetches whatever the remaining worker does not intercept.
 */
export async function refreshClient(env: ClientRefreshEnv): Promise<void> {
  const registrations = await (env.serviceWorker?.getRegistrations() ?? Promise.resolve([])).catch(() => []);
  await Promise.allSettled(registrations.map((r) => r.unregister()));
  const caches = env.caches;
  const names = caches ? await caches.keys().catch(() => [] as string[]) : [];
  await Promise.allSettled(names.map((name) => caches!.delete(name)));
  env.reload();
}

export function pageRefreshEnv(win: Window): ClientRefreshEnv {
  return {
    serviceWorker: 'serviceWorker' in win.navigator ? win.navigator.serviceWorker : null,
    caches: 'caches' in win ? win.caches : null,
    reload: () => win.location.reload(),
  };
}
