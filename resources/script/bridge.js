// Bridge script of the service page: window._____sendMsgToNW sends to the
// app shell (the parent frame); window.__qvBridge__.onMessage subscribes to
// what the shell sends.
(function () {
  'use strict';

  // A host scheme without an origin of its own ("null") can only be posted
  // to with "*"; the receiver still checks that the message comes from its parent.
  const targetOrigin = window.location.origin && window.location.origin !== 'null' ? window.location.origin : '*';
  const handlers = [];
  const inbox = [];

  window._____sendMsgToNW = function (message) {
    window.parent.postMessage(message, targetOrigin);
  };

  window.addEventListener('message', function (event) {
    if (event.source !== window.parent) return;
    if (handlers.length === 0) inbox.push(event.data);
    else handlers.forEach(function (h) { h(event.data); });
  });

  window.__qvBridge__ = {
    send: window._____sendMsgToNW,
    onMessage: function (handler) {
      handlers.push(handler);
      inbox.splice(0).forEach(function (m) { handler(m); });
    }
  };
})();
