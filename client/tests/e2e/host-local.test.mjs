// The client as the host embeds it, served from the host's local origin (no
// service address): it must boot there without fetch() of its own files,
// and load its lazy chunks from that origin.
import { before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { LOCAL_ORIGIN, NO_HOST } from '../../../tests/e2e/lib/host.mjs';
import { Session } from '../../../tests/e2e/lib/session.mjs';
import { launchClientHost } from './lib/client-host.mjs';

describe('embedded in the host', { skip: NO_HOST }, () => {
  const s = Session.forSuite({ server: false });
  let host;
  before(async () => {
    host = await launchClientHost(s, { name: 'embedded' });
  });

  it('boots at the local origin with the host version and its title bar', s.guard(async () => {
    const page = await host.evaluate(`({
      origin: location.origin,
      title: document.title,
      desktop: window.__orvodebug.isDesktop,
      version: window.__orvodebug.appVersion,
      bar: document.querySelector('[data-tavrin-drag-region]')?.textContent ?? null,
    })`);
    assert.deepEqual(page, { origin: LOCAL_ORIGIN, title: 'Tavrin · ORV', desktop: true, version: '0.1.5', bar: 'Orvo Tavrin' });
  }));

  it('loads a lazily loaded chunk from the local origin', s.guard(async () => {
    // The update check imports the updater chunk first; a failed import would
    // reach the log as an Error, a refusal by the host as its text.
    const outcome = await host.evaluate(`(async () => {
      const seen = [];
      const warn = console.warn;
      const info = console.info;
      console.warn = (...a) => { seen.push(['warn', a[0], a[1] instanceof Error ? 'Error: ' + a[1].message : typeof a[1]]); };
      console.info = (...a) => { seen.push(['info', a[0]]); };
      try {
        await window.__orvodebug.checkForUpdate();
      } finally {
        console.warn = warn;
        console.info = info;
      }
      return seen;
    })()`);
    const importErrors = outcome.filter((e) => e[0] === 'warn' && String(e[2]).startsWith('Error'));
    assert.deepEqual(importErrors, [], JSON.stringify(outcome));
    assert.ok(outcome.some((e) => e[1] === 'checkForUpdate: Ergebnis' || e[1] === 'checkForUpdate fehlgeschlagen'), JSON.stringify(outcome));
  }));
});
