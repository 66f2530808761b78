// Registration of the service worker for the browser setting. The desktop
// host never registers it: its files come from the program or the service.

export interface WorkerContainer {
  readonly controller: unknown;
  register(url: string, options: RegistrationOptions): Promise<unknown>;
  addEventListener(type: 'controllerchange', listener: () => void): void;
}

/**
 * Registers "/sw.js" at once; errors are ignored (an old browser, a private
 * window). When a new worker takes over a page that already had one (an
 * update, possibly activated from another tab), the page reloads once so
 * that it runs the files that worker serves.
 */
export function registerServiceWorker(container: WorkerContainer | undefined, reload: () => void): void {
  if (!container) return;
  let hadController = !!container.controller;
  let reloading = false;
  container.addEventListener('controllerchange', () => {
    // The first worker claiming a fresh page is no update: nothing to reload.
    if (!hadController) {
      hadController = true;
      return;
    }
    if (reloading) return;
    reloading = true;
    reload();
  });
  try {
    container.register('/sw.js', { scope: '/', type: 'classic' }).catch(() => undefined);
  } catch {
    /* registration refused synchronously: the same as a failed one */
  }
}
