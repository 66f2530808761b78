import { act, fireEvent, render, screen, waitFor } from '@testing-library/preact';
import { describe, expect, it, vi } from 'vitest';
import { refreshClient, type ClientRefreshEnv } from './client-refresh';
import { PublisherSection, VersionSection } from './VersionSection';

/** Service workers and caches that write what happens to them into one log. */
function fakePage(log: string[], { failing = '' } = {}): ClientRefreshEnv {
  const step = (name: string) => async () => {
    log.push(name);
    if (name === failing) throw new Error(`${name} failed`);
    return true;
  };
  return {
    serviceWorker: { getRegistrations: async () => [{ unregister: step('unregister sw1') }, { unregister: step('unregister sw2') }] },
    caches: { keys: async () => ['workbox-precache', 'hub-api'], delete: (name) => step(`delete ${name}`)() },
    reload: () => log.push('reload'),
  };
}

describe('"Nach Update suchen"', () => {
  it.each([
    ['everything works', ''],
    ['a registration refuses to go', 'unregister sw1'],
    ['a cache refuses to go', 'delete hub-api'],
  ])('%s: service workers, then caches, then the reload', async (_name, failing) => {
    const log: string[] = [];
    await refreshClient(fakePage(log, { failing }));
    expect(log).toEqual(['unregister sw1', 'unregister sw2', 'delete workbox-precache', 'delete hub-api', 'reload']);
  });

  it('a page without service workers or caches just reloads', async () => {
    const reload = vi.fn();
    await refreshClient({ serviceWorker: null, caches: null, reload });
    expect(reload).toHaveBeenCalledTimes(1);
  });

  it('the button reads "…" while busy', async () => {
    const log: string[] = [];
    let release!: () => void;
    const env = fakePage(log);
    const slow: ClientRefreshEnv = { ...env, serviceWorker: { getRegistrations: () => new Promise((r) => (release = () => r([]))) } };
    render(<VersionSection bridge={{ isDesktop: false, appVersion: null }} refreshEnv={() => slow} />);
    fireEvent.click(screen.getByRole('button', { name: 'Nach Update suchen' }));
    expect((screen.getByRole('button', { name: '…' }) as HTMLButtonElement).disabled).toBe(true);
    await act(async () => release());
    await waitFor(() => expect(log.at(-1)).toBe('reload'));
  });
});

describe('"Version & Konto"', () => {
  it.each([
    ['a host with its version', { isDesktop: true, appVersion: '0.1.5' }, 'Desktop-App für Windows 0.1.5'],
    ['a host without `v`', { isDesktop: true, appVersion: null }, 'Desktop-App für Windows älter als 0.1.3'],
    ['a browser', { isDesktop: false, appVersion: null }, 'Im Browser geöffnet — ohne Desktop-App'],
  ])('%s', (_name, bridge, hostLine) => {
    const { container } = render(<VersionSection bridge={bridge} />);
    expect(container.querySelector('.version-ui')!.textContent).toBe('Oberfläche 0.27.0 (Stand 2026-09-14)');
    expect([...container.querySelectorAll('.version-ui b')].map((b) => b.textContent)).toEqual(['0.27.0', '2026-09-14']);
    expect(container.querySelector('.version-host')!.textContent).toBe(hostLine);
  });

  it('the publisher\'s imprint and its four links from configuration', () => {
    const openExternal = vi.fn(async (_url: string) => undefined);
    const links = { imprint: 'https://x.test/i', terms: 'https://x.test/t', usagePolicy: 'https://x.test/u', privacy: 'https://x.test/p' };
    const publisher = { company: 'Muster GmbH', address: 'Weg 2, 12345 Ort', register: 'HRB 1', contact: 'info@x.test' };
    const { container } = render(<PublisherSection bridge={{ openExternal }} publisher={publisher} links={links} />);
    expect(container.querySelector('address')!.textContent).toBe('Muster GmbHWeg 2, 12345 OrtHRB 1info@x.test');
    for (const name of ['Impressum', 'Nutzungsbedingungen', 'Nutzungsrichtlinien', 'Datenschutz']) fireEvent.click(screen.getByRole('button', { name }));
    expect(openExternal.mock.calls.map((c) => c[0])).toEqual(Object.values(links));
  });
});
