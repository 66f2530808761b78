// The frame's own one-line banners: the browser without network, and the
// address book that failed to load. The update, phone and call banners come
// from their own parts and sit beside these.
import { useEffect, useState } from 'preact/hooks';
import { useStore } from '../../core/store';
import type { AddressBookStatus } from '../../core/frame/phone-surface';
import { FRAME_TEXTS as T } from '../texts';

/** Where the page learns about the network; tests hand in a fake. */
export interface NetworkStatus {
  online(): boolean;
  /** Fires "online" and "offline". */
  events: Pick<EventTarget, 'addEventListener' | 'removeEventListener'>;
}

export function useOnline(network: NetworkStatus): boolean {
  const [online, setOnline] = useState(() => network.online());
  useEffect(() => {
    const check = () => setOnline(network.online());
    check();
    network.events.addEventListener('online', check);
    network.events.addEventListener('offline', check);
    return () => {
      network.events.removeEventListener('online', check);
      network.events.removeEventListener('offline', check);
    };
  }, [network]);
  return online;
}

export function OfflineBanner({ network, reloadPage }: { network: NetworkStatus; reloadPage(): void }) {
  if (useOnline(network)) return null;
  return (
    <div class="banner banner-offline" role="alert">
      <span class="banner-text">{T.offline}</span>
      <button type="button" class="banner-action" onClick={reloadPage}>
        {T.reloadPage}
      </button>
    </div>
  );
}

/** The contact list's load state; `reload` also reloads the call history once that joins the store. */

export function ApiErrorBanner({ contacts }: { contacts: AddressBookStatus }) {
  const { error } = useStore(contacts);
  if (!error) return null;
  return (
    <div class="banner banner-api" role="alert">
      <span class="banner-text">
        {T.apiError(error)} ·{' '}
        <button type="button" class="link" onClick={() => void contacts.reload()}>
          {T.apiReload}
        </button>
      </span>
    </div>
  );
}
