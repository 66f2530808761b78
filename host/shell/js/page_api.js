// The host's script interface in the page's own world. It holds no secret: it
// only exchanges JSON text with the bootstrap in the private world, which alone
// can reach the host. Pages from other origins and subframes never get it.
(function () {
  'use strict';
  if (window.top !== window || window.__TAVRIN__) return;
  var allowed = __TAVRIN_ALLOWED__;
  if (allowed.indexOf(location.origin) < 0) return;

  var nextId = 1;
  var pending = new Map();
  var listeners = new Map(); // event name -> Map(listener id -> callback)

  function parse(detail) {
    if (typeof detail !== 'string') return null;
    try { return JSON.parse(detail); } catch (e) { return null; }
  }

  document.addEventListener('__tavrin_reply', function (e) {
    var msg = parse(e.detail);
    if (!msg) return;
    var p = pending.get(msg.id);
    if (!p) return;
    pending.delete(msg.id);
    if (msg.ok) p.resolve(msg.value); else p.reject(msg.value);
  });

  document.addEventListener('__tavrin_event', function (e) {
    var msg = parse(e.detail);
    if (!msg) return;
    var callbacks = listeners.get(msg.event);
    if (!callbacks) return;
    Array.from(callbacks.values()).forEach(function (cb) {
      try { cb({ event: msg.event, payload: msg.payload }); } catch (err) { console.error(err); }
    });
  });

  function invoke(cmd, args) {
    return new Promise(function (resolve, reject) {
      var id = nextId++;
      var text;
      try {
        text = JSON.stringify({ id: id, cmd: String(cmd), args: args === undefined || args === null ? {} : args });
      } catch (err) {
        reject(String(err));
        return;
      }
      pending.set(id, { resolve: resolve, reject: reject });
      document.dispatchEvent(new CustomEvent('__tavrin_call', { detail: text }));
    });
  }

  function listen(event, callback) {
    return invoke('plugin:event|listen', { event: event }).then(function (id) {
      var callbacks = listeners.get(event);
      if (!callbacks) { callbacks = new Map(); listeners.set(event, callbacks); }
      callbacks.set(id, callback);
      return function unlisten() {
        callbacks.delete(id);
        invoke('plugin:event|unlisten', { event: event, eventId: id }).catch(function () {});
      };
    });
  }

  function emit(event, payload) {
    return invoke('plugin:event|emit', { event: event, payload: payload === undefined ? null : payload });
  }

  // The current window: one method per window command, camel-cased
  // (set_always_on_top -> setAlwaysOnTop), taking the command's argument object.
  var windowCommands = __TAVRIN_WINDOW_COMMANDS__;
  var currentWindow = { label: 'main' };
  windowCommands.forEach(function (name) {
    var camel = name.replace(/_([a-z])/g, function (m, c) { return c.toUpperCase(); });
    currentWindow[camel] = function (args) { return invoke('plugin:window|' + name, args); };
  });
  currentWindow.onResized = function (cb) { return listen('window://resized', cb); };
  currentWindow.onMoved = function (cb) { return listen('window://moved', cb); };

  var api = Object.freeze({ invoke: invoke, listen: listen, emit: emit, window: Object.freeze(currentWindow) });
  var internals = Object.freeze({
    invoke: invoke,
    metadata: Object.freeze({ currentWindow: { label: 'main' }, currentWebview: { label: 'main', windowLabel: 'main' } })
  });
  Object.defineProperty(window, '__TAVRIN__', { value: api, enumerable: false, configurable: false, writable: false });
  Object.defineProperty(window, '__TAVRIN_INTERNALS__', { value: internals, enumerable: false, configurable: false, writable: false });
})();
