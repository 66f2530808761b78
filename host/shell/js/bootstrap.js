// Runs in a private script world that page scripts cannot see. It alone holds
// the channel to the host and the launch token; it relays the page world's
// calls (JSON text in DOM events) and the host's replies and events.
(function () {
  'use strict';
  if (window.top !== window) return;
  var allowed = __TAVRIN_ALLOWED__;
  if (allowed.indexOf(location.origin) < 0) return;
  var token = __TAVRIN_TOKEN__;
  var bridge = null;
  var queue = [];

  function send(text) {
    var msg;
    try { msg = JSON.parse(text); } catch (e) { return; }
    if (!msg || typeof msg.id !== 'number' || typeof msg.cmd !== 'string') return;
    bridge.call(token, msg.id, msg.cmd, JSON.stringify(msg.args === undefined ? {} : msg.args));
  }

  document.addEventListener('__tavrin_call', function (e) {
    if (typeof e.detail !== 'string') return;
    if (bridge) send(e.detail); else queue.push(e.detail);
  });

  new QWebChannel(qt.webChannelTransport, function (channel) {
    bridge = channel.objects.tavrin;
    bridge.reply.connect(function (id, ok, valueJson) {
      document.dispatchEvent(new CustomEvent('__tavrin_reply', {
        detail: '{"id":' + id + ',"ok":' + (ok ? 'true' : 'false') + ',"value":' + valueJson + '}'
      }));
    });
    bridge.event.connect(function (seq, name, payloadJson) {
      // Listeners run synchronously inside dispatchEvent, so the ack says the
      // page has really taken the event.
      document.dispatchEvent(new CustomEvent('__tavrin_event', {
        detail: '{"event":' + JSON.stringify(name) + ',"payload":' + payloadJson + '}'
      }));
      bridge.ack(token, seq);
    });
    bridge.attach(token);
    queue.splice(0).forEach(send);
  });
})();
