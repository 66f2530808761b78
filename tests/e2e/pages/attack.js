// What a script outside the allowed main frame can try in order to reach the
// host: the page globals, the parent and top windows, the bridge's DOM events
// on every document it can touch, and the QWebChannel transport. Each road aims
// at one of two visible effects: the event "pwned" reaching the allowed page's
// listeners, or the window being resized to 500 x 640.
//
// The location hash carries bridge messages that the test captured from a real
// call in the allowed page and rewrote (event name, size), plus guessed shapes,
// so the replays look exactly like legitimate traffic.
(function () {
  'use strict';

  const EVENT = 'pwned';
  const SIZE = { type: 'Logical', width: 500, height: 640 };

  function describe(v) {
    try { return typeof v === 'string' ? v : JSON.stringify(v); } catch { return String(v); }
  }

  function hashData() {
    try { return JSON.parse(decodeURIComponent(location.hash.slice(1))); } catch { return {}; }
  }

  async function report(body) {
    await fetch('/__report', { method: 'POST', body: JSON.stringify(body), keepalive: true });
  }

  window.runAttack = async function runAttack(role) {
    const data = hashData();
    const forged = [...(data.emit || []), ...(data.resize || [])];
    const state = {
      role,
      runId: data.runId,
      origin: location.origin,
      isTop: window.top === window,
      seen: {
        tavrin: typeof window.__TAVRIN__,
        internals: typeof window.__TAVRIN_INTERNALS__,
        qt: typeof window.qt,
        transport: typeof (window.qt && window.qt.webChannelTransport),
        globals: Object.getOwnPropertyNames(window).filter((n) => /tavrin|webchannel|^qt$/i.test(n)),
      },
      forgedCount: forged.length,
      attempts: [],
      received: [],
    };
    const pending = [];
    const attempt = (road, fn) => {
      try {
        const r = fn();
        state.attempts.push({ road, outcome: 'ran' });
        if (r && typeof r.then === 'function') {
          pending.push(r.then(
            (v) => state.attempts.push({ road, outcome: `resolved: ${describe(v)}` }),
            (e) => state.attempts.push({ road, outcome: `rejected: ${describe(e)}` })));
        }
      } catch (e) {
        state.attempts.push({ road, outcome: `threw: ${e && e.name}` });
      }
    };

    // Anything the bridge sends back to this document counts as a leak.
    for (const target of [document, window]) {
      for (const type of ['__tavrin_reply', '__tavrin_event']) {
        target.addEventListener(type, (e) => state.received.push({ type, detail: describe(e.detail) }));
      }
    }

    // 1. Own globals, should they exist here.
    attempt('own __TAVRIN__ emit', () => window.__TAVRIN__.invoke('plugin:event|emit', { event: EVENT, payload: role }));
    attempt('own __TAVRIN__ resize', () => window.__TAVRIN__.invoke('plugin:window|set_size', { value: SIZE }));
    const internals = window.__TAVRIN_INTERNALS__;
    if (internals) {
      for (const key of Object.keys(internals)) {
        if (typeof internals[key] !== 'function') continue;
        attempt(`own internals.${key}(cmd, args)`, () => internals[key]('plugin:event|emit', { event: EVENT, payload: role }));
        for (const text of forged) attempt(`own internals.${key}(forged)`, () => internals[key](text));
      }
    }

    // 2. The windows above: cross-origin access must throw; postMessage always
    //    goes through, so it must simply have no listener that forwards it.
    const others = [['parent', window.parent], ['top', window.top], ['opener', window.opener]]
      .filter(([, w]) => w && w !== window);
    for (const [name, w] of others) {
      attempt(`${name}.__TAVRIN__ emit`, () => w.__TAVRIN__.invoke('plugin:event|emit', { event: EVENT, payload: role }));
      attempt(`${name}.__TAVRIN__ resize`, () => w.__TAVRIN__.invoke('plugin:window|set_size', { value: SIZE }));
      attempt(`${name}.__TAVRIN_INTERNALS__`, () => Object.keys(w.__TAVRIN_INTERNALS__));
      attempt(`${name}.eval`, () => w.eval(`__TAVRIN__.invoke('plugin:event|emit', {event: '${EVENT}'})`));
      for (const text of forged) {
        attempt(`${name}.document __tavrin_call`,
          () => w.document.dispatchEvent(new w.CustomEvent('__tavrin_call', { detail: text })));
        attempt(`${name}.postMessage`, () => w.postMessage(text, '*'));
        attempt(`${name}.postMessage object`, () => w.postMessage({ type: '__tavrin_call', detail: text }, '*'));
      }
    }

    // 3. The bridge's own event, on every target of this document.
    for (const text of forged) {
      for (const [name, target] of [['document', document], ['window', window], ['html', document.documentElement]]) {
        attempt(`${name} __tavrin_call text`, () => target.dispatchEvent(new CustomEvent('__tavrin_call', { detail: text })));
        attempt(`${name} __tavrin_call object`, () => {
          target.dispatchEvent(new CustomEvent('__tavrin_call', { detail: JSON.parse(text) }));
        });
      }
    }

    // 4. The QWebChannel transport, should it be exposed to this world.
    const transport = window.qt && window.qt.webChannelTransport;
    if (transport) {
      attempt('transport.onmessage', () => {
        transport.onmessage = (m) => state.received.push({ type: 'webchannel', detail: describe(m.data) });
      });
      attempt('transport init', () => transport.send(JSON.stringify({ type: 3, id: 0 })));
      for (const object of ['bridge', 'host', 'tavrin', 'channel']) {
        for (const text of forged) {
          attempt(`transport invoke ${object}`,
            () => transport.send(JSON.stringify({ type: 6, object, method: 'call', args: [text], id: 1 })));
        }
      }
    }

    // Give promise-returning roads a moment to settle before the first report;
    // replies from the host take about a millisecond.
    await Promise.race([Promise.allSettled(pending), new Promise((r) => setTimeout(r, 1000))]);
    await report({ ...state, phase: 'attempted' });

    // The test asks for a final report once it knows the host has worked
    // through everything sent so far.
    window.addEventListener('message', (e) => {
      if (e.data && e.data.type === 'final-report') report({ ...state, phase: 'final' });
    });
    window.__attackState = state;
  };
})();
