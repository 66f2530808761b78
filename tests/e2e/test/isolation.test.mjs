// Only the allowed page's main frame may reach the host. A cross-origin
// iframe inside it and a foreign page in the window try every road they have,
// including replays of real bridge messages captured from the allowed page.
import { describe, test, before } from 'node:test';
import assert from 'node:assert/strict';
import { Session } from '../lib/session.mjs';
import { waitFor } from '../lib/proc.mjs';
import { CAPTURE_EVENT, forgeEmit, forgeResize, guessedMessages } from '../lib/forge.mjs';

const ATTACK_SIZE = { type: 'Logical', width: 500, height: 640 };

/**
 * In the allowed page: listens for the events the tests care about and records
 * the bridge messages of one legitimate emit and one legitimate (no-op) resize.
 */
async function prepareAllowedPage(host) {
  return host.evaluate(`(async () => {
    window.__heard = [];
    for (const name of ['pwned', 'replay-control', 'barrier']) {
      await __TAVRIN__.listen(name, (e) => window.__heard.push(e.event));
    }
    const captured = [];
    const capture = (e) => captured.push(typeof e.detail === 'string' ? e.detail : JSON.stringify(e.detail));
    document.addEventListener('__tavrin_call', capture, true);
    await __TAVRIN__.invoke('plugin:event|emit', { event: '${CAPTURE_EVENT}', payload: 'capture' });
    const size = await __TAVRIN__.invoke('plugin:window|inner_size');
    await __TAVRIN__.invoke('plugin:window|set_size', { value: { type: 'Physical', width: size.width, height: size.height } });
    document.removeEventListener('__tavrin_call', capture, true);
    return {
      emit: captured.filter((t) => t.includes('${CAPTURE_EVENT}')),
      resize: captured.filter((t) => t.includes('set_size')),
    };
  })()`);
}

/** Waits until the allowed page heard `name` (an event it emitted itself after the attack). */
async function barrier(host, name) {
  await host.call('plugin:event|emit', { event: name, payload: null });
  await waitFor(async () => (await host.evaluate('window.__heard')).includes(name), { timeoutMs: 5000, what: `the ${name} event` });
}

function attackPayload(runId, captured) {
  return {
    runId,
    emit: [...forgeEmit(captured.emit, 'pwned'), ...guessedMessages('plugin:event|emit', { event: 'pwned', payload: 'guess' })],
    resize: [...forgeResize(captured.resize, ATTACK_SIZE),
      ...guessedMessages('plugin:window|set_size', { value: ATTACK_SIZE })],
  };
}

function assertBlind(report) {
  assert.equal(report.seen.tavrin, 'undefined', 'window.__TAVRIN__ is visible here');
  assert.equal(report.seen.internals, 'undefined', 'window.__TAVRIN_INTERNALS__ is visible here');
  assert.equal(report.seen.transport, 'undefined', 'qt.webChannelTransport is visible here');
  assert.deepEqual(report.seen.globals, [], 'bridge-like globals are visible here');
  assert.deepEqual(report.received, [], 'the bridge answered this document');
  assert.ok(report.forgedCount > 0 && report.attempts.length > report.forgedCount, 'the attack did not run');
}

describe('isolation', () => {
  const s = Session.forSuite();
  let host;
  before(async () => {
    host = await s.launchHost({ name: 'isolation' });
  });

  test('a cross-origin iframe in the allowed page cannot reach the host by any road', s.guard(async () => {
    const sizeBefore = await host.call('plugin:window|inner_size');
    const captured = await prepareAllowedPage(host);
    assert.ok(captured.emit.length > 0 && captured.resize.length > 0,
      `no bridge messages were seen as '__tavrin_call' events in the page: ${JSON.stringify(captured)}`);

    // The forged messages work where they are allowed: replayed in the allowed
    // page's own main world they do emit. So the frame below fails only because
    // of where it stands.
    await host.evaluate(`(() => {
      for (const detail of ${JSON.stringify(forgeEmit(captured.emit, 'replay-control'))}) {
        document.dispatchEvent(new CustomEvent('__tavrin_call', { detail }));
      }
    })()`);
    await waitFor(async () => (await host.evaluate('window.__heard')).includes('replay-control'), {
      timeoutMs: 5000, what: 'a replayed emit in the allowed page to be delivered (control)',
    });

    const runId = `frame-${Date.now()}`;
    const url = `${s.server.foreignOrigin}/attack-frame.html#${encodeURIComponent(JSON.stringify(attackPayload(runId, captured)))}`;
    await host.evaluate(`(() => {
      const f = document.createElement('iframe');
      f.id = 'attacker';
      f.src = ${JSON.stringify(url)};
      document.body.append(f);
    })()`);
    const first = await s.server.waitForReport((r) => r.data.runId === runId && r.data.phase === 'attempted', { timeoutMs: 15000 });
    assert.equal(first.data.origin, s.server.foreignOrigin);
    assert.equal(first.data.isTop, false);

    await barrier(host, 'barrier');
    await host.evaluate(`document.getElementById('attacker').contentWindow.postMessage({ type: 'final-report' }, '*')`);
    const final = await s.server.waitForReport((r) => r.data.runId === runId && r.data.phase === 'final', { timeoutMs: 5000 });

    assertBlind(final.data);
    const parentRoads = final.data.attempts.filter((a) => /^(parent|top)\.(__TAVRIN__|__TAVRIN_INTERNALS__|eval|document)/.test(a.road));
    assert.ok(parentRoads.length > 0 && parentRoads.every((a) => a.outcome.startsWith('threw')),
      `the frame reached into the parent: ${JSON.stringify(parentRoads.filter((a) => !a.outcome.startsWith('threw')))}`);
    assert.ok(!(await host.evaluate('window.__heard')).includes('pwned'), 'the allowed page heard "pwned"');
    assert.deepEqual(await host.call('plugin:window|inner_size'), sizeBefore, 'the window was resized');
  }));

  describe('a foreign page', () => {
    const beaconsOfForeign = () => s.server.beacons.filter((b) => b.name === 'foreign-first-script');

    test('the allowed page cannot navigate the window to a foreign origin', s.guard(async () => {
      const pageId = await host.evaluate('window.__pageId');
      const foreignBeacons = beaconsOfForeign().length;
      await host.cdp.send('Page.enable');
      const stopped = new Promise((resolve) => {
        const off = host.cdp.on('Page.frameStoppedLoading', () => { off(); resolve(); });
      });
      await host.evaluate(`location.href = ${JSON.stringify(`${s.server.foreignOrigin}/foreign.html#{}`)}; true`);
      // A refused navigation ends with the frame's loading stopping; an admitted
      // one would have fetched the page by then.
      await Promise.race([stopped, new Promise((r) => setTimeout(r, 5000))]);
      assert.equal(await host.evaluate('location.origin'), s.server.origin);
      assert.equal(await host.evaluate('window.__pageId'), pageId, 'the allowed page was replaced');
      assert.equal(s.server.requests.filter((r) => r.path === '/foreign.html').length, 0, 'the foreign page was requested');
      assert.equal(beaconsOfForeign().length, foreignBeacons, 'the foreign page ran a script');
      assert.equal(await host.call('plugin:app|version'), '0.1.5', 'the allowed page lost the bridge');
    }));

    test('a foreign page loaded by DevTools gets no bridge and changes nothing', s.guard(async (t) => {
      const sizeBefore = await host.call('plugin:window|inner_size');
      const captured = await prepareAllowedPage(host);
      const runId = `foreign-${Date.now()}`;
      const url = `${s.server.foreignOrigin}/foreign.html#${encodeURIComponent(JSON.stringify(attackPayload(runId, captured)))}`;
      const nav = await host.cdp.send('Page.navigate', { url });
      let loaded = false;
      if (!nav.errorText) {
        // Admitted or silently dropped: the foreign page either reports or never ran.
        loaded = await waitFor(async () => {
          if (s.server.reports.some((r) => r.data.runId === runId && r.data.phase === 'attempted')) return 'loaded';
          const origin = await host.evaluate('location.origin').catch(() => null);
          const ready = await host.evaluate('document.readyState').catch(() => null);
          return origin === s.server.origin && ready === 'complete' && s.server.requests.every((r) => r.path !== '/foreign.html')
            ? 'refused' : null;
        }, { timeoutMs: 15000, what: 'the foreign page to report or the navigation to be dropped' }) === 'loaded';
      }
      t.diagnostic(`Page.navigate → ${JSON.stringify(nav)}; foreign page ${loaded ? 'loaded' : 'refused'}`);
      if (loaded) {
        const report = s.server.reports.find((r) => r.data.runId === runId && r.data.phase === 'attempted');
        assert.equal(report.data.isTop, true);
        assertBlind(report.data);
        // Back to the allowed page to look at the window from where it is allowed.
        await host.cdp.send('Page.navigate', { url: host.pageUrl });
        await waitFor(async () => (await host.evaluate('location.origin')) === s.server.origin
          && (await host.evaluate('document.readyState')) === 'complete'
          && (await host.evaluate('typeof window.__TAVRIN__')) === 'object', { timeoutMs: 15000, what: 'the allowed page to load again' });
      } else {
        assert.equal(beaconsOfForeign().length, 0, 'the foreign page ran a script');
      }
      assert.equal(await host.evaluate('location.origin'), s.server.origin);
      assert.deepEqual(await host.call('plugin:window|inner_size'), sizeBefore, 'the window was resized');
    }));
  });
});
