// Settings, "Version & Konto": both version numbers side by side (support asks
// for both: the page comes fresh from the service, the program is installed),
// the client refresh, the own extension and the publisher.
import { useEffect, useRef, useState } from 'preact/hooks';
import type { SessionRecord } from '../../core/api/session';
import { config } from '../../core/config';
import type { DesktopBridge } from '../../core/desktop-bridge';
import { ownExtension } from '../../core/session/own-extension';
import { FRAME_TEXTS } from '../texts';
import { pageRefreshEnv, refreshClient, type ClientRefreshEnv } from './client-refresh';
import { VERSION_TEXTS as T } from './texts';

export interface VersionSectionProps {
  bridge: Pick<DesktopBridge, 'isDesktop' | 'appVersion'>;
  uiVersion?: string;
  buildDate?: string;
  /** Tests hand in fakes of the page's service workers, caches and reload. */
  refreshEnv?: () => ClientRefreshEnv;
}

export function VersionSection({ bridge, uiVersion = config.uiVersion, buildDate = config.buildDate, refreshEnv = () => pageRefreshEnv(window) }: VersionSectionProps) {
  const [busy, setBusy] = useState(false);
  const mounted = useRef(true);
  useEffect(
    () => () => {
      mounted.current = false;
    },
    [],
  );
  const refresh = async () => {
    setBusy(true);
    try {
      await refreshClient(refreshEnv());
    } finally {
      if (mounted.current) setBusy(false);
    }
  };
  return (
    <section class="settings-section version" aria-labelledby="settings-version">
      <h3 id="settings-version">{T.heading}</h3>
      <p class="version-ui">
        {T.uiBefore}
        <b>{uiVersion}</b>
        {T.uiDateBefore}
        <b>{buildDate}</b>
        {T.uiDateAfter}
      </p>
      <p class="version-host">
        {bridge.isDesktop ? (
          <>
            {T.hostBefore}
            <b>{bridge.appVersion || T.hostUnknown}</b>
          </>
        ) : (
          T.browser
        )}
      </p>
      <button type="button" disabled={busy} onClick={() => void refresh()}>
        {busy ? T.refreshBusy : T.refresh}
      </button>
      <p class="settings-hint">{T.hint}</p>
    </section>
  );
}

export function ExtensionSection({ me }: { me: SessionRecord }) {
  const ext = ownExtension(me);
  return (
    <section class="settings-section own-extension" aria-labelledby="settings-own-extension">
      <h3 id="settings-own-extension">{T.extensionHeading}</h3>
      <p>{ext ? FRAME_TEXTS.extension(ext) : FRAME_TEXTS.noExtension}</p>
    </section>
  );
}

export interface PublisherSectionProps {
  bridge: Pick<DesktopBridge, 'openExternal'>;
  publisher?: { company: string; address: string; register: string; contact: string };
  links?: { imprint: string; terms: string; usagePolicy: string; privacy: string };
}

export function PublisherSection({ bridge, publisher = config.publisher, links = config.links }: PublisherSectionProps) {
  const buttons = [
    { label: T.imprint, url: links.imprint },
    { label: T.terms, url: links.terms },
    { label: T.usagePolicy, url: links.usagePolicy },
    { label: T.privacy, url: links.privacy },
  ];
  return (
    <section class="settings-section publisher" aria-labelledby="settings-publisher">
      <h3 id="settings-publisher">{T.publisherHeading}</h3>
      <address class="publisher-imprint">
        {[publisher.company, publisher.address, publisher.register, publisher.contact].filter(Boolean).map((line) => (
          <div key={line}>{line}</div>
        ))}
      </address>
      <div class="publisher-links">
        {buttons.map((b) => (
          <button type="button" key={b.label} class="link" onClick={() => void bridge.openExternal(b.url)}>
            {b.label}
          </button>
        ))}
      </div>
    </section>
  );
}
